// Storage, mission and general items (inventoryitems.h).
#include "quorvath2/common/inventoryitems.h"

#include <cmath>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/common/itemcallouts.h"

namespace {

// Each field of a state is read with the same context number it is written with, as the layouts in
// inventoryitems.h list them.
constexpr int kTextContext = 5;
constexpr int kNumberContext = 0;
constexpr int kPriceContext = 28;
constexpr int kMassContext = 20;
// Most characters kept when a state text is read; the read buffer holds one more for the
// terminator.
constexpr int kMissionTextLimit = 16383;
constexpr int kDataTextLimit = 1023;

// Nulling the slot after the free means the owner never keeps a freed pointer, and a later
// CopyText starts a fresh block.
void FreeText(char*& text)
{
    NQFree(text);
    text = nullptr;
}

// Copies `text` into `slot` (reallocated); null empties the slot. False when
// the memory could not be had (the slot is then unchanged).
bool CopyText(char*& slot, const char* text)
{
    if (!text) {
        FreeText(slot);
        return true;
    }
    // The block is sized for the terminator too: "abc" has length 3 and takes 4 bytes. The slot is
    // assigned only after NQRealloc succeeds, so a failure leaves the old text in place.
    size_t length = std::strlen(text);
    auto* grown = static_cast<char*>(NQRealloc(slot, length + 1));
    if (!grown)
        return false;
    std::memcpy(grown, text, length + 1);
    slot = grown;
    return true;
}

// ITEM_SET_DATA: an equal text is left alone; running out of memory stops
// the program naming the member.
void StoreDataText(char*& slot, const char* text, const char* member)
{
    // strcmp runs only when both texts exist. A null text falls through to CopyText, which empties
    // the slot.
    if (slot && text && std::strcmp(slot, text) == 0)
        return;
    if (!CopyText(slot, text))
        NQAssertFail(member, "inventoryitems", __LINE__);
}

// A text of the state, at most `limit` characters kept.
void ReadStateText(EncodeBuffer* buffer, char*& slot, int limit)
{
    // For limit 1023 the buffer is 1024 zeroed bytes, and GetString gets that same size. CopyText
    // then copies up to the first zero, so the slot holds only the text's own length.
    std::string text(static_cast<size_t>(limit) + 1, '\0');
    buffer->GetString(text.data(), limit + 1, kTextContext);
    CopyText(slot, text.c_str());
}

// A null out-pointer is skipped, but the command still counts as answered (1).
int WriteOut(va_list args, int32_t value)
{
    if (int* out = va_arg(args, int*))
        *out = value;
    return 1;
}

int AnswerData(va_list args, const char* text)
{
    if (const char** out = va_arg(args, const char**))
        *out = text;
    return 1;
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// Stack compares data texts through this, so a null data text matches another null one or the text
// "(null)", but not an empty text.
const char* OrNullWord(const char* text)
{
    return text ? text : "(null)";
}

}  // namespace

// ---------------------------------------------------------------------------
// StorageItem

StorageItem::StorageItem(uint32_t typeId, const DefParams& params) : GenericInventoryItem(typeId, params)
{
    // Runs after the base constructor, which keeps the definition in `params`, the table
    // ReadCargoKeys reads.
    ReadCargoKeys();
}

StorageItem::StorageItem(const StorageItem& other)
    : GenericInventoryItem(other), cargo(other.cargo), purchaseamount(other.purchaseamount)
{
}

StorageItem::~StorageItem()
{
    FreeText(m_storagedata);
}

void StorageItem::ReadCargoKeys()
{
    // A missing "Cargo" key gives -1 and a missing "PurchaseAmount" gives 0.
    cargo = TruncateToInt32(static_cast<double>(params.GetInt("Cargo", -1)));
    purchaseamount = TruncateToInt32(static_cast<double>(params.GetInt("PurchaseAmount", 0)));
}

InventoryItemRef StorageItem::Clone()
{
    return InventoryItemRef(new StorageItem(*this));
}

void StorageItem::ApplyDefinition(const DefParams& source)
{
    // The base part handles the new definition first; the cargo keys are then read again from
    // `params`.
    GenericInventoryItem::ApplyDefinition(source);
    ReadCargoKeys();
}

int32_t StorageItem::CargoInUse() const
{
    // An item with itemid 0, such as a prototype or a fresh clone, holds nothing, so no walk is
    // made.
    if (itemid == 0)
        return 0;
    int64_t sum = 0;
    // Walks the scripts' inventory from this itemid and counts only items whose containerid is
    // this item. With no call-outs installed the walk is empty and the sum is 0. The sum is
    // 64-bit: quantity 3 with volume 5 adds 15.
    for (InventoryItemRef ref = LuaGetFirstInventoryItem(itemid); ref; ref = LuaGetNextInventoryItem()) {
        auto* item = dynamic_cast<GenericInventoryItem*>(ref.Get());
        if (item && item->containerid == itemid)
            sum += static_cast<int64_t>(item->GetQuantity()) * item->volume;
    }
    return TruncateToInt32(static_cast<double>(sum));
}

int StorageItem::DoV(int command, va_list args)
{
    switch (command) {
    case ITEM_GET_MAX_CARGO: {
        // Each unit beyond the first adds purchaseamount. Cargo 100, purchaseamount 30 and
        // quantity 2.5 give 100 + 1.5 × 30 = 145. A quantity below 1 keeps the plain cargo.
        double capacity = cargo;
        if (quantity >= 1.0)
            capacity += (quantity - 1.0) * purchaseamount;
        return WriteOut(args, TruncateToInt32(std::trunc(capacity)));
    }
    case ITEM_GET_CUR_CARGO: return WriteOut(args, CargoInUse());
    case ITEM_GET_STORAGE_LOCATION: return WriteOut(args, static_cast<int32_t>(location));
    case ITEM_SET_STORAGE_LOCATION: {
        // A null in-pointer leaves the location unchanged, and the command still answers 1.
        if (const int* in = va_arg(args, const int*))
            location = static_cast<uint32_t>(*in);
        return 1;
    }
    case ITEM_GET_DATA: return AnswerData(args, m_storagedata);
    case ITEM_SET_DATA: StoreDataText(m_storagedata, va_arg(args, const char*), "m_storagedata"); return 1;
    default: return GenericInventoryItem::DoV(command, args);
    }
}

void StorageItem::SetState(EncodeBuffer* buffer)
{
    // Only the location travels in the state; the data text does not.
    location = buffer->GetUInt32(kNumberContext);
}

void StorageItem::GetState(EncodeBuffer* buffer)
{
    buffer->PutUInt32(location, kNumberContext);
}

// ---------------------------------------------------------------------------
// MissionItem

MissionItem::~MissionItem()
{
    FreeText(m_missiondata);
}

InventoryItemRef MissionItem::Clone()
{
    return InventoryItemRef(new MissionItem(*this));
}

int MissionItem::DoV(int command, va_list args)
{
    switch (command) {
    // Returns 0 before the base part sees the command, so nothing is appended to the caller's
    // string.
    case ITEM_GET_EXTENDED_DESC: return 0;
    case ITEM_GET_DATA: return AnswerData(args, m_missiondata);
    case ITEM_SET_DATA: StoreDataText(m_missiondata, va_arg(args, const char*), "m_missiondata"); return 1;
    default: return GenericInventoryItem::DoV(command, args);
    }
}

void MissionItem::SetState(EncodeBuffer* buffer)
{
    ReadStateText(buffer, m_missiondata, kMissionTextLimit);
}

void MissionItem::GetState(EncodeBuffer* buffer)
{
    buffer->PutString(m_missiondata, kTextContext);
}

// ---------------------------------------------------------------------------
// GeneralItem

GeneralItem::GeneralItem(uint32_t typeId, const DefParams& params) : GenericInventoryItem(typeId, params)
{
    // The base constructor pointed these at the definition's texts. They are cleared so the item
    // shows only texts it gets through the SET commands or its state.
    name = desc = longdesc = icon = nullptr;
}

GeneralItem::GeneralItem(const GeneralItem& other) : GenericInventoryItem(other)
{
    name = desc = longdesc = icon = nullptr;
}

GeneralItem::~GeneralItem()
{
    ClearTexts();
}

void GeneralItem::ClearTexts()
{
    FreeText(m_data);
    // The base text pointers pointed at the own texts just freed, so they are nulled too.
    for (char** own : {&ownname, &owndesc, &ownlongdesc, &ownicon})
        FreeText(*own);
    name = desc = longdesc = icon = nullptr;
}

InventoryItemRef GeneralItem::Clone()
{
    return InventoryItemRef(new GeneralItem(*this));
}

void GeneralItem::SetOwnText(char*& own, const char*& base, const char* text)
{
    // The base text points at the item's own copy, so a null text leaves both null. If the copy
    // fails, the old own text stays and the base text keeps pointing at it.
    CopyText(own, text);
    base = own;
}

int GeneralItem::DoV(int command, va_list args)
{
    switch (command) {
    case ITEM_GET_DATA: return AnswerData(args, m_data);
    case ITEM_SET_DATA: StoreDataText(m_data, va_arg(args, const char*), "m_data"); return 1;
    case ITEM_SET_NAME: SetOwnText(ownname, name, va_arg(args, const char*)); return 1;
    case ITEM_SET_DESC: SetOwnText(owndesc, desc, va_arg(args, const char*)); return 1;
    case ITEM_SET_LONG_DESC: SetOwnText(ownlongdesc, longdesc, va_arg(args, const char*)); return 1;
    case ITEM_SET_ICON: SetOwnText(ownicon, icon, va_arg(args, const char*)); return 1;
    case ITEM_GET_PRICE: return WriteOut(args, price);
    case ITEM_SET_PRICE: price = va_arg(args, int); return 1;
    default: return GenericInventoryItem::DoV(command, args);
    }
}

void GeneralItem::SetState(EncodeBuffer* buffer)
{
    // The read order mirrors GetState: data, then four own texts, then price, volume and mass.
    ReadStateText(buffer, m_data, kDataTextLimit);
    const struct {
        char** own;
        const char** base;
    } texts[] = {{&ownname, &name}, {&owndesc, &desc}, {&ownlongdesc, &longdesc}, {&ownicon, &icon}};
    for (const auto& t : texts) {
        // The new string becomes the own text after the old one is freed, and the base text points
        // at it.
        char* text = buffer->GetNewString(kTextContext);
        FreeText(*t.own);
        *t.own = text;
        *t.base = text;
    }
    price = static_cast<int32_t>(buffer->GetUInt32(kPriceContext));
    volume = static_cast<int32_t>(buffer->GetUInt32(kPriceContext));
    mass = buffer->GetFloat32(kMassContext);
}

void GeneralItem::GetState(EncodeBuffer* buffer)
{
    buffer->PutString(m_data, kTextContext);
    for (const char* text : {ownname, owndesc, ownlongdesc, ownicon})
        buffer->PutString(OrEmpty(text), kTextContext);
    // Signed values travel as their uint32 bit pattern: a price of -1 goes out as 0xFFFFFFFF, and
    // the cast in SetState turns it back into -1.
    buffer->PutUInt32(static_cast<uint32_t>(price), kPriceContext);
    buffer->PutUInt32(static_cast<uint32_t>(volume), kPriceContext);
    buffer->PutFloat32(mass, kMassContext);
}

int GeneralItem::Stack(InventoryItemRef& other, uint32_t n)
{
    auto* source = dynamic_cast<GeneralItem*>(other.Get());
    // Mass must be exactly equal. Written as !(==), the test also refuses a NaN mass.
    if (!source || !(source->mass == mass))
        return 0;
    // The long description and icon are not compared. A null own name matches an empty one.
    if (std::strcmp(OrNullWord(source->m_data), OrNullWord(m_data)) != 0 ||
        std::strcmp(OrEmpty(source->ownname), OrEmpty(ownname)) != 0 ||
        std::strcmp(OrEmpty(source->owndesc), OrEmpty(owndesc)) != 0)
        return 0;
    // The base quantity logic runs only once all of these match.
    return GenericInventoryItem::Stack(other, n);
}

InventoryItemRef GeneralItem::Unstack(uint32_t n)
{
    // An empty result means the base part made no split, and it is returned as is.
    InventoryItemRef split = GenericInventoryItem::Unstack(n);
    if (!split)
        return split;
    const struct {
        int command;
        const char* text;
    } texts[] = {{ITEM_SET_DATA, m_data},      {ITEM_SET_NAME, ownname}, {ITEM_SET_DESC, owndesc},
                 {ITEM_SET_LONG_DESC, ownlongdesc}, {ITEM_SET_ICON, ownicon}};
    // Each text goes through the matching SET command, so the new item stores it the way its own
    // DoV does. Null texts are skipped.
    for (const auto& t : texts) {
        if (t.text)
            split->Do(t.command, t.text);
    }
    // Passed as int to match the va_arg(args, int) that ITEM_SET_PRICE reads.
    split->Do(ITEM_SET_PRICE, static_cast<int>(price));
    return split;
}

// ---------------------------------------------------------------------------

InventoryItemRef CreateStorageItem(uint32_t typeId, const DefParams& params)
{
    // Has the creator shape that BuildPrototype calls with a definition's id and parameters.
    return InventoryItemRef(new StorageItem(typeId, params));
}

InventoryItemRef CreateMissionItem(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new MissionItem(typeId, params));
}

InventoryItemRef CreateGeneralItem(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new GeneralItem(typeId, params));
}
