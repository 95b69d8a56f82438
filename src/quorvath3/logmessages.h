// The client's message catalogue: the indexed log texts of LogMessage.
#pragma once

#include <cstdint>

constexpr uint32_t kClientLogMessageCount = 337;
// Every entry is a format text; entries the client has no text for are "".
extern const char* const* const kClientLogMessages;
