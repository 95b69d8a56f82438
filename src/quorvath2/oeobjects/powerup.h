// SoftObject: a standard object without mass (mass and inverse mass 0), a
// massless body for the collision response. Only a base.
//
// PowerUpObject: a cargo container floating in space. It holds an inventory
// item type, a quantity, an optional opaque payload of item data and its
// own time-out, and takes no part in the inventory itself. It reports two
// facts as local game events for the game rules:
//
//   2  a ship of another node touched it; record (14 bytes, nothing
//      between the fields): item type u32, quantity u32, the ship's node
//      u16, the power-up's object key u32 (object id, then node id)
//   3  its time-out ran out on its owner; record: its object key u32
//
// It never removes itself; its owner removes it.
//
// Definition keys (after StdObject's): "Timeout" (1000 s; a redefinition
// re-reads it only while the time-out is above 0), "ItemType" (item
// definition name: 0 without one, 0xFFFFFFFF when unknown). Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/oeobjects/stdobject.h"

class BufferedEncodeBuffer;

class SoftObject : public StdObject {
public:
    explicit SoftObject(const ParameterTable& params);
    SoftObject(const SoftObject& other);
    Object* Clone() override;
};

class PowerUpObject : public SoftObject {
public:
    static constexpr uint32_t kUnknownItemType = 0xFFFFFFFFu;
    static constexpr float kDefaultTimeout = 1000.0f;

    explicit PowerUpObject(const ParameterTable& params);
    // Item type, quantity and time-out; no payload.
    PowerUpObject(const PowerUpObject& other);
    ~PowerUpObject() override;

    void SetState(const _object* state) override;
    Object* Clone() override;
    void StepLocal() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    // 12/13 quantity, 38/39 item type (uint32), 73/74 time-out (float),
    // 82 payload into an EncodeBuffer, 83 payload from one.
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    uint32_t m_itemtype;
    uint32_t m_quantity;
    BufferedEncodeBuffer* m_payload;  // owned, or null
    float m_timeout;

private:
    void ReadPowerUpParameters(const ParameterTable& params, bool always);
    void QueueUpdate();
    bool SetPayload(const EncodeBuffer* source);
};
