// The add-on item: an inventory item of class "addon" that names an add-on
// definition, holds the rounds of its ammunition and the texts describing
// them, and owns at most one live add-on built from its definition.
//
// While the live add-on exists the rounds are counted in it; ITEM_SYNC_AMMO,
// GetState and ReleaseAddOn copy them back into m_ammo. Game thread only.
#pragma once

#include "quorvath2/common/inventoryitem.h"

class AddOn;

class AddonItem : public GenericInventoryItem {
public:
    // Class number of "addon" items.
    static constexpr int32_t kClassNumber = 2;

    AddonItem(uint32_t typeId, const DefParams& params);
    // Copy for Clone: no live add-on.
    AddonItem(const AddonItem& other);
    ~AddonItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    void ApplyDefinition(const DefParams& params) override;
    void Attach() override;
    void Detach() override;
    void SetContainer(uint32_t containerId) override;
    void SetState(EncodeBuffer* buffer) override;
    void GetState(EncodeBuffer* buffer) override;
    int Stack(InventoryItemRef& other, uint32_t n) override;
    InventoryItemRef Unstack(uint32_t n) override;

    // The live add-on, created from the definition's prototype when missing
    // (item id and rounds set); the item keeps the reference. Null when the
    // definition is unknown.
    AddOn* GetAddOn();
    // Takes the live add-on's rounds back and drops it.
    void ReleaseAddOn();

    const char* m_addonname = nullptr;
    const char* m_defloc = nullptr;
    AddOn* m_addon = nullptr;
    int32_t m_defaultammo = -1;
    int32_t m_ammo = -1;
    const char* m_ammoname = nullptr;
    const char* m_ammodesc = nullptr;
    const char* m_ammolongdesc = nullptr;
    const char* m_ammoicon = nullptr;

private:
    void ReadOwnKeys();
    // The prototype of the add-on definition, or null.
    AddOn* Prototype() const;
    // MaxAmmo of the live add-on, else of the prototype; false with neither.
    bool PerUnitMaximum(int32_t* out) const;
    // Per-unit maximum times `units`, 0 without a per-unit maximum.
    int32_t StackMaximum(int64_t units) const;
    // Hands m_ammo to the live add-on, when there is one.
    void PushAmmo();
    int Reload(int n, int* out);
    int TakeAmmo(int n);
    int GetMaxAmmo(int* out);
    int GetGrid(int key, int* out) const;
};

// Creator of the "addon" class.
InventoryItemRef CreateAddonItem(uint32_t typeId, const DefParams& params);
