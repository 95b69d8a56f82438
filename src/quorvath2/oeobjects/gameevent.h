// The common frame of the game events that world objects and add-ons send,
// and the one process-wide sender they all go through.
//
// Frame of every event (EncodeBuffer fields, Huffman context in brackets):
//
//   code          PutUInt8 [2]                    always first
//   node id       PutUInt16 [7]
//   object id     PutUInt16 [8]
//   type id       PutUInt16 [10]
//   time (ms)     PutUInt32 [16]
//   position      PutVector3f [22 exponents, 23 mantissas]
//   orientation   PutUnitQuat4f [19, 20] or PutUnitQuatQ4f [19]
//   velocity      PutVector3f [24, 25] or PutVectorQ3f [24 length, 18 direction]
//   angular vel.  PutVector3f [26, 27]
//   plain number  PutUInt32 [0]                   (cause, amount)
//
// Each event's own class writes its fields in its own order through the
// helpers of GameEvent; the frame only fixes which context a kind of value
// takes.
//
// Targets as the client engine treats them:
//   the own node id            local game-event handler only, not sent
//   top four bits 0xC or 0xA   sent to the server and handled locally at once
//   anything else              sent to the server only
#pragma once

#include <cstdint>
#include <optional>

#include "nq/utils/gvector.h"
#include "quorvath2/wgafnet/eventbuf.h"

class EventBaseClient;

// First byte of every game event.
enum GameEventCode : uint8_t {
    kGameEventChat = 2,
    kGameEventWeaponFired = 4,
    kGameEventShipDamage = 7,
    kGameEventBeam = 9,  // beam, lightning and trigger add-ons
    kGameEventObjectDestroyed = 17,
    kGameEventWeaponHit = 23,
    kGameEventMine = 133,
};

// Context of each kind of event field.
enum GameEventContext : int {
    kEventCtxNumber = 0,
    kEventCtxCode = 2,
    kEventCtxNode = 7,
    kEventCtxObjectId = 8,
    kEventCtxTypeId = 10,
    kEventCtxTime = 16,
    kEventCtxVelocityDir = 18,
    kEventCtxOrientation = 19,
    kEventCtxPosition = 22,
    kEventCtxVelocity = 24,
    kEventCtxAngVelocity = 26,
};

// Targets used by the object and add-on classes.
constexpr uint32_t kEventTargetServer = 0x80000000u;          // server only
constexpr uint32_t kEventTargetServerAndLocal = 0xc0000000u;  // server and own handler

// The process-wide sender. The client engine installs itself after it has
// made its network client and passes null when it goes. Game thread only;
// set while no object is being stepped.
void SetEventBaseClient(EventBaseClient* sender);
EventBaseClient* GetEventBaseClient();

// One game event under construction. Without a sender nothing is built (no
// buffer, the Put helpers do nothing) and Send reports 0.
//
//   GameEvent ev(kGameEventObjectDestroyed);
//   ev.PutNode(node); ev.PutObjectId(id); ...
//   ev.Send(kEventTargetServerAndLocal, 0);
class GameEvent {
public:
    // Reads the sender and, when there is one, starts the buffer with the
    // code in context 2.
    explicit GameEvent(uint8_t code);
    GameEvent(const GameEvent&) = delete;
    GameEvent& operator=(const GameEvent&) = delete;

    // A sender existed at construction: the event is being built.
    bool IsOpen() const { return buffer_.has_value(); }
    // The buffer for fields the helpers do not cover; null when not open.
    EncodeBuffer* Buffer() { return buffer_ ? &*buffer_ : nullptr; }

    void PutNode(uint16_t node);
    void PutObjectId(uint16_t id);
    void PutTypeId(uint16_t type);
    void PutTime(uint32_t ms);
    void PutPosition(const GVector& position);
    void PutOrientation(const Quaternion& q);                 // PutUnitQuat4f
    void PutOrientationQ(const Quaternion& q, int bits);      // PutUnitQuatQ4f
    void PutVelocity(const GVector& v);                       // PutVector3f
    void PutVelocityQ(const GVector& v, int lengthBits, int directionBits);  // PutVectorQ3f
    void PutAngVelocity(const GVector& w);
    void PutNumber(uint32_t value);

    // Ends the buffer and hands it to the sender with the target and the
    // sender node (the sending object's node id, or 0). 1 when handed over,
    // 0 when there was no sender or the event was already sent.
    int Send(uint32_t target, uint32_t senderNode);

private:
    EventBaseClient* sender_;
    std::optional<EventBuf> buffer_;
};
