// Chat with flood control. A chat line is a game event:
//
//   u8 2 (GETYPE) | u8 chat type (CHATSCOPE) | text (ASCII) | tail
//
//   tail: type 1 with a second text          -> that text (ASCII)
//         type 9 sent to target 0xC0000000    -> v, u32 (NONE)
//         type 4 sent to target 0             -> v, u32 (NONE)
//         type 10                             -> v, u32 (NONE)
//         otherwise                           -> nothing
//
// Flood control, process-wide:
//
//   not armed --first line--> armed (every time set one hour back; the line
//       ^                     is sent without a check or a time update)
//       +---ResetChatTimes----+
//
// While armed, a line whose slot (its type's, or its channel's for channel
// chat) was used less than the interval ago is dropped with a notice in the
// game log; otherwise the slot takes the current game time and the line goes.
#include "quorvath2/wgafnet/chat.h"

#include <cstdint>
#include <mutex>

#include "nq/encode/encbuf.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

const int kTypeIntervalMs[kChatTypeCount] = {0, 333, 333, 333, 333, 333, 333, 30000, 60000, 333, 333};

// Slots 0..10 for the chat types, slot 11 shared by every other type.
constexpr int kTypeSlots = 12;
constexpr int kOtherTypeSlot = 11;
constexpr int kChannelSlots = 10;  // channels 1..10
constexpr int32_t kOneHourMs = 3600000;
constexpr uint32_t kType9Target = 0xC0000000u;

struct ChatFloodState {
    std::mutex mutex;
    bool armed = false;
    int32_t typeTimes[kTypeSlots] = {};
    int32_t channelTimes[kChannelSlots] = {};
};

ChatFloodState& State()
{
    static ChatFloodState state;
    return state;
}

bool IsChannelChat(int chatType, int channel)
{
    return chatType == kChatTypeChannel && channel >= kChatFirstChannel && channel <= kChatLastChannel;
}

// The game clock's time as of its last update; engine time before a game
// clock exists.
int32_t ChatNow()
{
    const GameClock* clock = GetCurrentGameClock();
    return clock ? clock->GetElapsed() : int32_t(EngineNowMs());
}

int32_t& SlotOf(ChatFloodState& s, int chatType, int channel)
{
    if (IsChannelChat(chatType, channel))
        return s.channelTimes[channel - 1];
    if (chatType >= 0 && chatType < kChatTypeCount)
        return s.typeTimes[chatType];
    return s.typeTimes[kOtherTypeSlot];
}

// True when the line may go; logs the notice when it may not.
bool MaySend(int chatType, int channel)
{
    ChatFloodState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int32_t now = ChatNow();
    if (!s.armed) {
        for (int32_t& t : s.typeTimes)
            t = int32_t(uint32_t(now) - uint32_t(kOneHourMs));
        for (int32_t& t : s.channelTimes)
            t = int32_t(uint32_t(now) - uint32_t(kOneHourMs));
        s.armed = true;
        return true;
    }
    int32_t& slot = SlotOf(s, chatType, channel);
    const int32_t elapsed = int32_t(uint32_t(now) - uint32_t(slot));
    const int64_t wait = int64_t(GetChatIntervalMs(chatType, channel)) - elapsed;
    if (wait > 0) {
        if (GameLog* log = GetGameLog())
            LogPrintf(log, "\x7f" "ffffffYou must wait %1.2g seconds before sending this type of message.",
                      double(wait) / 1000.0);
        return false;
    }
    slot = now;
    return true;
}

}  // namespace

int GetChatIntervalMs(int chatType, int channel)
{
    if (IsChannelChat(chatType, channel))
        return kChatChannelIntervalMs;
    if (chatType >= 0 && chatType < kChatTypeCount)
        return kTypeIntervalMs[chatType];
    return kChatOtherTypeIntervalMs;
}

void EventBaseClient::SendChat(uint32_t target, int chatType, const char* text, const char* text2, int v)
{
    if (!MaySend(chatType, v))
        return;
    EventBuf event;
    event.PutUInt8(kChatEventCode, EncodeContext::GETYPE);
    event.PutUInt8(uint32_t(chatType), EncodeContext::CHATSCOPE);
    event.PutString(text, EncodeContext::ASCII);
    if (chatType == 1 && text2)
        event.PutString(text2, EncodeContext::ASCII);
    else if ((chatType == 9 && target == kType9Target) || (chatType == kChatTypeChannel && target == 0) ||
             chatType == 10)
        event.PutUInt32(uint32_t(v), EncodeContext::NONE);
    event.EndWrite();
    SendGameEvent(&event, target, 0);
}

void EventBaseClient::ResetChatTimes()
{
    ChatFloodState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed = false;
}
