// The item classes that carry data of their own: storage containers, mission
// data and general goods whose texts, price, volume and mass come with their
// state from the server.
//
// State layouts (EncodeBuffer, context in brackets):
//
//   StorageItem   location PutUInt32 [0]
//   MissionItem   mission data PutString [5]           (<= 16383 read)
//   GeneralItem   data PutString [5]                   (<= 1023 read)
//                 own name, desc, long desc, icon PutString [5] each
//                 (a null own text is written empty)
//                 price PutUInt32 [28], volume PutUInt32 [28],
//                 mass PutFloat32 [20 exponent, 21]
//
// Owned texts come from NQMalloc and go with the item. Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/common/inventoryitem.h"

class StorageItem : public GenericInventoryItem {
public:
    static constexpr int32_t kClassNumber = 4;

    StorageItem(uint32_t typeId, const DefParams& params);
    // Location 0 and no data text; cargo keys copied.
    StorageItem(const StorageItem& other);
    ~StorageItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    void ApplyDefinition(const DefParams& params) override;
    void SetState(EncodeBuffer* buffer) override;
    void GetState(EncodeBuffer* buffer) override;
    int Stack(InventoryItemRef&, uint32_t) override { return 0; }
    InventoryItemRef Unstack(uint32_t) override { return InventoryItemRef(); }

    // quantity x volume of every item the scripts hold in this container.
    int32_t CargoInUse() const;

    uint32_t location = 0;
    char* m_storagedata = nullptr;
    int32_t cargo = -1;
    int32_t purchaseamount = 0;

private:
    void ReadCargoKeys();
};

class MissionItem : public GenericInventoryItem {
public:
    static constexpr int32_t kClassNumber = 5;

    MissionItem(uint32_t typeId, const DefParams& params) : GenericInventoryItem(typeId, params) {}
    // No mission data.
    MissionItem(const MissionItem& other) : GenericInventoryItem(other) {}
    ~MissionItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    void SetState(EncodeBuffer* buffer) override;
    void GetState(EncodeBuffer* buffer) override;
    int Stack(InventoryItemRef&, uint32_t) override { return 0; }
    InventoryItemRef Unstack(uint32_t) override { return InventoryItemRef(); }

    char* m_missiondata = nullptr;
};

class GeneralItem : public GenericInventoryItem {
public:
    static constexpr int32_t kClassNumber = 0;

    // Volume and mass from the definition; no texts (not even the base ones).
    GeneralItem(uint32_t typeId, const DefParams& params);
    // No texts and price 0.
    GeneralItem(const GeneralItem& other);
    ~GeneralItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    // A general item takes nothing from a redefinition.
    void ApplyDefinition(const DefParams&) override {}
    void SetState(EncodeBuffer* buffer) override;
    void GetState(EncodeBuffer* buffer) override;
    // Combines only with equal mass, data, own name and own description.
    int Stack(InventoryItemRef& other, uint32_t n) override;
    // The new stack gets copies of the texts this item holds and the price.
    InventoryItemRef Unstack(uint32_t n) override;

    char* m_data = nullptr;
    char* ownname = nullptr;
    char* owndesc = nullptr;
    char* ownlongdesc = nullptr;
    char* ownicon = nullptr;
    int32_t price = 0;

private:
    // Sets one own text and points the matching base text at it.
    void SetOwnText(char*& own, const char*& base, const char* text);
    void ClearTexts();
};

InventoryItemRef CreateStorageItem(uint32_t typeId, const DefParams& params);
InventoryItemRef CreateMissionItem(uint32_t typeId, const DefParams& params);
InventoryItemRef CreateGeneralItem(uint32_t typeId, const DefParams& params);
