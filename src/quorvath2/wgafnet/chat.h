// Chat lines of the game-server link: a chat line is game event 2, sent
// through EventBaseClient::SendChat (declared in networkif.h), which holds a
// line back when its chat type (or, for channel chat, its channel) spoke
// too recently. The flood-control state is process-wide.
#pragma once

#include <cstdint>

#include "quorvath2/wgafnet/networkif.h"

// Game-event code of a chat line (context GETYPE).
constexpr int kChatEventCode = 2;
// Chat types with an interval of their own, 0..10.
constexpr int kChatTypeCount = 11;
// Chat type of channel chat, and its channels with their own interval.
constexpr int kChatTypeChannel = 4;
constexpr int kChatFirstChannel = 2;
constexpr int kChatLastChannel = 10;
constexpr int kChatChannelIntervalMs = 30000;
// Interval of chat types outside 0..10, which share one slot.
constexpr int kChatOtherTypeIntervalMs = 333;

// The waiting period SendChat applies to a line of this type and channel
// (v of SendChat), in ms.
int GetChatIntervalMs(int chatType, int channel);
