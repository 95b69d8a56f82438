// Inventory items: the item interface with its numbered command frame, the
// counted handle every item is held through, the plain item class all item
// classes derive from, and the index of live items by type id.
//
// Ownership: an item lives while an InventoryItemRef to it lives (script
// values, a definition's prototype slot, temporaries). Items never point at
// each other; they name their container by itemid and find it through the
// inventory call-outs (itemcallouts.h). Game thread only, no locks.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>

#include "quorvath2/common/defparams.h"

class EncodeBuffer;
class InventoryItemIF;

// Command numbers of InventoryItemIF::Do, one table for all item classes.
// Values come back through out-pointers; an "item" argument is passed as an
// InventoryItemIF*. As a rule the result is 1 for a command answered with a
// value and 0 for one not answered.
enum ItemCommand : int {
    ITEM_DRAIN_ENERGY = 3,            // double amount
    ITEM_SYNC_AMMO = 4,               // int itemid
    ITEM_DISCONNECT_ADDON = 5,        // item
    ITEM_RELOAD = 6,                  // int n, int* out
    ITEM_TAKE_AMMO = 7,               // int n
    ITEM_GET_MAX_AMMO = 8,            // int* out
    ITEM_GET_AMMO = 9,                // int* out
    ITEM_GET_NAME = 10,               // const char** out
    ITEM_GET_DESC = 11,               // const char** out
    ITEM_GET_LONG_DESC = 12,          // const char** out
    ITEM_GET_EXTENDED_DESC = 13,      // std::string* out, appended to
    ITEM_GET_ICON = 14,               // const char** out
    ITEM_GET_AMMO_NAME = 15,          // const char** out
    ITEM_GET_AMMO_DESC = 16,          // const char** out
    ITEM_GET_AMMO_LONG_DESC = 17,     // const char** out
    ITEM_GET_AMMO_ICON = 18,          // const char** out
    ITEM_GET_DEFAULT_LOCATION = 19,   // const char** out (port name)
    ITEM_REP_RELOAD = 20,             // int n, int* out
    ITEM_GET_MAX_HIT_POINTS = 21,     // int* out
    ITEM_GET_SHIP_CONNECTIONS = 22,   // int** out; result: number of ports
    ITEM_GET_SHIP_DATA = 23,          // record* out
    ITEM_GIVE_DAMAGE = 24,            // GVector*, int
    ITEM_HEAL = 25,                   // none
    ITEM_CONNECT_TO_DEFAULT_LOCATION = 26,  // item
    ITEM_CONNECT_TO_PORT = 27,        // item, int port
    ITEM_DISCONNECT = 28,             // item
    ITEM_GET_MAX_CARGO = 29,          // int* out
    ITEM_GET_CUR_CARGO = 30,          // int* out
    ITEM_ADD_CARGO = 31,              // int n
    ITEM_REMOVE_CARGO = 32,           // int n
    ITEM_GET_STORAGE_LOCATION = 33,   // int* out
    ITEM_SET_STORAGE_LOCATION = 34,   // int* in
    ITEM_GET_DATA = 35,               // const char** out
    ITEM_SET_DATA = 36,               // const char*
    ITEM_SET_NAME = 37,               // const char*
    ITEM_SET_DESC = 38,               // const char*
    ITEM_SET_LONG_DESC = 39,          // const char*
    ITEM_SET_ICON = 40,               // const char*
    ITEM_GET_PRICE = 41,              // int* out
    ITEM_SET_PRICE = 42,              // int
    ITEM_SET_COLOR = 43,              // int
    ITEM_GET_COLOR = 44,              // int* out
    ITEM_CONNECT_ADDON = 45,          // item
    ITEM_GET_DAMAGE = 46,             // uint32[6] out
    ITEM_SET_DAMAGE = 47,             // uint32[6] in
    ITEM_CONTENTS_CHANGED = 48,       // none; sent by items to their container
    ITEM_GET_GRID_POWER = 49,         // int* out
    ITEM_GET_GRID_USAGE = 50,         // int* out
    ITEM_SET_OVERLAY_INDEX = 51,      // int
    ITEM_GET_OVERLAY_INDEX = 52,      // int* out
    ITEM_SET_PRIMARY_WEAPON_GROUP = 53,    // int
    ITEM_SET_SECONDARY_WEAPON_GROUP = 54,  // int
    ITEM_SET_TERTIARY_WEAPON_GROUP = 55,   // int
};

// Counted handle of an item: one 16-byte cell from FSA_Alloc<16, 256> with
// the item pointer and the number of holders. Copies share the cell; the
// last holder to let go deletes the item and frees the cell. An empty handle
// has no cell.
class InventoryItemRef {
public:
    InventoryItemRef() = default;
    // A fresh cell with count 1 for a new item (null allowed).
    explicit InventoryItemRef(InventoryItemIF* item);
    InventoryItemRef(const InventoryItemRef& other);
    InventoryItemRef(InventoryItemRef&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    InventoryItemRef& operator=(const InventoryItemRef& other);
    InventoryItemRef& operator=(InventoryItemRef&& other) noexcept;
    ~InventoryItemRef() { Reset(); }

    InventoryItemIF* Get() const;
    InventoryItemIF* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Holders of the cell; 0 for an empty handle.
    int32_t Count() const;
    // Lets go of the cell; the handle is empty afterwards.
    void Reset();

private:
    struct Cell;
    Cell* cell_ = nullptr;
};

// The abstract item. Concrete classes derive from GenericInventoryItem and
// keep this slot order.
class InventoryItemIF {
public:
    // Packs the arguments and runs slot 0 (DoV) with them.
    int Do(int command, ...);

    // Slot 0: reads the arguments of the commands the class answers and hands
    // every other command unchanged to its base class.
    virtual int DoV(int command, va_list args) = 0;
    virtual ~InventoryItemIF() = default;
    virtual InventoryItemRef Clone() = 0;
    virtual void ApplyDefinition(const DefParams& params) = 0;
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    virtual void IncrementQuantity(uint32_t n) = 0;
    virtual void DecrementQuantity(uint32_t n) = 0;
    virtual int GetQuantity() = 0;
    virtual void SetContainer(uint32_t containerId) = 0;
    virtual uint32_t GetContainer() = 0;
    virtual void SetState(EncodeBuffer* buffer) = 0;
    virtual void GetState(EncodeBuffer* buffer) = 0;
    virtual int Stack(InventoryItemRef& other, uint32_t n) = 0;
    virtual InventoryItemRef Unstack(uint32_t n) = 0;
};

// The plain item, and the base part of every item class. Texts point into
// the definition parameters the item holds (`params`), never into a table
// that a redefinition or a clear frees.
class GenericInventoryItem : public InventoryItemIF {
public:
    using LiveIndex = std::multimap<uint32_t, GenericInventoryItem*>;

    // From a definition: reads the base keys and enters the live-item index.
    GenericInventoryItem(uint32_t typeId, const DefParams& params);
    // Copy for Clone: quantity 1, itemid 0 and containerid 0; enters the index.
    GenericInventoryItem(const GenericInventoryItem& other);
    GenericInventoryItem& operator=(const GenericInventoryItem&) = delete;
    ~GenericInventoryItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    void ApplyDefinition(const DefParams& params) override;
    void Attach() override;
    void Detach() override;
    void IncrementQuantity(uint32_t n) override;
    void DecrementQuantity(uint32_t n) override;
    int GetQuantity() override;
    void SetContainer(uint32_t containerId) override;
    uint32_t GetContainer() override { return containerid; }
    void SetState(EncodeBuffer*) override {}
    void GetState(EncodeBuffer*) override {}
    int Stack(InventoryItemRef& other, uint32_t n) override;
    InventoryItemRef Unstack(uint32_t n) override;

    // The item's container, found through the inventory call-outs; empty
    // when it has none or the scripts do not know it.
    InventoryItemRef FindContainer() const;
    // Sends ITEM_CONTENTS_CHANGED to the container, when there is one.
    void NotifyContainer() const;
    // The definition parameters the item read last.
    const DefParams& Params() const { return params; }

    double quantity = 1.0;
    uint32_t ownerid = 0;
    uint32_t itemid = 0;
    uint32_t itemtype = 0;
    uint32_t classtype = 0;
    uint32_t subtype = 0;
    uint32_t containerid = 0;
    int32_t volume = 1;
    float mass = 0.0f;
    const char* name = nullptr;
    const char* desc = nullptr;
    const char* longdesc = nullptr;
    const char* icon = nullptr;

protected:
    // Answers a text command: writes `text` (null included) into the
    // const char** that `args` holds next; 1 when the text is not null.
    static int AnswerText(const char* text, va_list args);
    // Reads the texts, "Volume" and "Mass" from `params` and keeps the table.
    void ReadBaseKeys(const DefParams& source);

    DefParams params;

private:
    LiveIndex::iterator indexEntry;
};

// The live-item index: every existing GenericInventoryItem (prototypes
// included) by itemtype, equal types in creation order. It is made on first
// use and never destroyed, so items that outlive static destruction still
// find it.
const GenericInventoryItem::LiveIndex& LiveItemIndex();
