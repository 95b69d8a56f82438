// The game-event frame and the process-wide sender (frame drawn in
// gameevent.h).
#include "quorvath2/oeobjects/gameevent.h"

#include "quorvath2/wgafnet/networkif.h"

namespace {

// Captured by each GameEvent at construction, so changing it later does not redirect events
// already being built.
EventBaseClient* gEventSender = nullptr;

}  // namespace

void SetEventBaseClient(EventBaseClient* sender)
{
    gEventSender = sender;
}

EventBaseClient* GetEventBaseClient()
{
    return gEventSender;
}

// Without a sender no buffer is made, so every Put call and Send do nothing. Otherwise the event
// code is written first, ahead of any field.
GameEvent::GameEvent(uint8_t code) : sender_(gEventSender)
{
    if (!sender_)
        return;
    buffer_.emplace();  // starts ready for writing
    buffer_->PutUInt8(code, kEventCtxCode);
}

void GameEvent::PutNode(uint16_t node)
{
    if (buffer_)
        buffer_->PutUInt16(node, kEventCtxNode);
}

void GameEvent::PutObjectId(uint16_t id)
{
    if (buffer_)
        buffer_->PutUInt16(id, kEventCtxObjectId);
}

void GameEvent::PutTypeId(uint16_t type)
{
    if (buffer_)
        buffer_->PutUInt16(type, kEventCtxTypeId);
}

void GameEvent::PutTime(uint32_t ms)
{
    if (buffer_)
        buffer_->PutUInt32(ms, kEventCtxTime);
}

void GameEvent::PutPosition(const GVector& p)
{
    if (buffer_)
        buffer_->PutVector3f(kEventCtxPosition, p.x, p.y, p.z);
}

void GameEvent::PutOrientation(const Quaternion& q)
{
    if (buffer_)
        buffer_->PutUnitQuat4f(kEventCtxOrientation, q.x, q.y, q.z, q.w);
}

// Quantised form of the orientation under the same context. `bits` sets the precision the buffer
// uses.
void GameEvent::PutOrientationQ(const Quaternion& q, int bits)
{
    if (buffer_)
        buffer_->PutUnitQuatQ4f(kEventCtxOrientation, bits, q.x, q.y, q.z, q.w);
}

void GameEvent::PutVelocity(const GVector& v)
{
    if (buffer_)
        buffer_->PutVector3f(kEventCtxVelocity, v.x, v.y, v.z);
}

// Quantised velocity. Length and direction go under separate contexts with their own bit counts.
void GameEvent::PutVelocityQ(const GVector& v, int lengthBits, int directionBits)
{
    if (buffer_)
        buffer_->PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, lengthBits, directionBits, v.x, v.y, v.z);
}

void GameEvent::PutAngVelocity(const GVector& w)
{
    if (buffer_)
        buffer_->PutVector3f(kEventCtxAngVelocity, w.x, w.y, w.z);
}

void GameEvent::PutNumber(uint32_t value)
{
    if (buffer_)
        buffer_->PutUInt32(value, kEventCtxNumber);
}

// Returns 1 only when the event is handed to the sender. Clearing sender_ afterwards makes any
// later Send on this event return 0, so one event is sent at most once.
int GameEvent::Send(uint32_t target, uint32_t senderNode)
{
    if (!buffer_ || !sender_)
        return 0;
    buffer_->EndWrite();
    sender_->SendGameEvent(&*buffer_, target, static_cast<int>(senderNode));
    sender_ = nullptr;  // sent once; the buffer goes with the event
    return 1;
}
