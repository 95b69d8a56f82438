// The `VoiceChat` Lua table and the event layer of a voice-chat library.
//
// The system carries no voice-chat library: every function of the table
// answers as a voice layer whose library is not loaded, with fixed values.
// Beside it lies the event layer such a library would feed: a ring of 128
// event records (one slot always free, so at most 127 wait) that the push
// functions fill and the dispatcher empties into calls of the Lua globals
// "VoiceChaton...". Nothing in the system pushes or dispatches today.
//
// The ring takes no lock: a push writes only the write index and the record
// at it, the dispatcher only the read index, so one producer thread and the
// game thread may share it. Lua is touched by the dispatcher only, on the
// game thread.
#pragma once

#include <cstdint>

struct lua_State;

// Registers the 37 functions into the global table "VoiceChat" in their
// fixed order; leaves the stack as found.
void RegisterVoiceChatFunctions(lua_State* L);
// How many functions RegisterVoiceChatFunctions registers.
int GetVoiceChatFunctionCount();

// Event kinds, the Lua global each is dispatched to, and its arguments:
//   0 server error     VoiceChatonServerErrorEvent             (error)
//   1 server stop      VoiceChatonServerStopEvent              ()
//   2 connect status   VoiceChatonConnectStatusChangeEvent     (status, error)
//   3 new channel      VoiceChatonNewChannelEvent              (channel, parent)
//   4 channel created  VoiceChatonNewChannelCreatedEvent       (channel, parent, client)
//   5 channel deleted  VoiceChatonDelChannelEvent              (channel, client)
//   6 client move      VoiceChatonClientMoveEvent              (client, old, new, visibility)
//   7 move (subscr.)   VoiceChatonClientMoveSubscriptionEvent  as 6
//   8 move (time-out)  VoiceChatonClientMoveTimeoutEvent       as 6
//   9 talk status      VoiceChatonTalkStatusChangeEvent        (status, client)
// A push into a full ring is dropped; kinds 7, 8 and 9 are dropped for
// client id 0. Every push takes the library's connection handle first.
void VoiceChatPushServerError(uint64_t connection, uint32_t error);
void VoiceChatPushServerStop(uint64_t connection);
// Also sets the connected flag (status 2) or clears it (status 0), even when
// the event itself is dropped.
void VoiceChatPushConnectStatusChange(uint64_t connection, uint32_t status, uint32_t error);
void VoiceChatPushNewChannel(uint64_t connection, uint64_t channel, uint64_t parent);
void VoiceChatPushNewChannelCreated(uint64_t connection, uint64_t channel, uint64_t parent, uint16_t client);
void VoiceChatPushDelChannel(uint64_t connection, uint64_t channel, uint16_t client);
void VoiceChatPushClientMove(uint64_t connection, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                             uint32_t visibility);
void VoiceChatPushClientMoveSubscription(uint64_t connection, uint16_t client, uint64_t oldChannel,
                                         uint64_t newChannel, uint32_t visibility);
void VoiceChatPushClientMoveTimeout(uint64_t connection, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                                    uint32_t visibility);
void VoiceChatPushTalkStatusChange(uint64_t connection, uint32_t status, uint16_t client);

// Takes every waiting record in order and calls its Lua global on L (the
// client's main state) through CallWithTraceback; a global that is not a
// function is skipped. Returns the number of records taken.
int VoiceChatDispatchEvents(lua_State* L);

// The connected flag (initially clear).
bool VoiceChatIsConnected();
// Empties the ring and clears the flag (tests).
void VoiceChatReset();
