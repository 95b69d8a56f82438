// Item handles, the plain item and the live-item index.
//
// Container walk of SetContainer (ids come from scripts and server states):
//
//   item --containerid--> C1 --containerid--> C2 ... --> id that names no item
//
// Every container on the way gets ITEM_CONTENTS_CHANGED once. A chain that
// comes back to an id it has already visited is a cycle: the walk stops there
// with a log line instead of running forever.
#include "quorvath2/common/inventoryitem.h"

#include <cmath>
#include <string>
#include <vector>

#include "nq/kernel/fsa.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/common/itemcallouts.h"

namespace {

using ItemCellAlloc = FSA_Alloc<16, 256>;

GenericInventoryItem::LiveIndex& MutableLiveIndex()
{
    // Never destroyed: items released during static destruction still
    // unregister from a live index.
    static auto* index = new GenericInventoryItem::LiveIndex();
    return *index;
}

// n as an unsigned count for IncrementQuantity; out-of-range products
// saturate instead of reaching an undefined conversion.
uint32_t TruncateToUInt32(double value)
{
    // Written as !(value > 0.0) so that NaN goes to 0 together with zero and negative values.
    if (!(value > 0.0))
        return 0;
    // For example, 5e9 saturates to UINT32_MAX.
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// InventoryItemRef

struct InventoryItemRef::Cell {
    // The item is owned by the cell and deleted when the last reference to the cell goes.
    InventoryItemIF* item;
    // The number of InventoryItemRefs sharing this cell.
    int32_t count;
};

// Each constructor call makes its own cell with a count of 1.
InventoryItemRef::InventoryItemRef(InventoryItemIF* item)
    : cell_(ItemCellAlloc::New<Cell>(Cell{item, 1}))
{
}

InventoryItemRef::InventoryItemRef(const InventoryItemRef& other) : cell_(other.cell_)
{
    if (cell_)
        ++cell_->count;
}

InventoryItemRef& InventoryItemRef::operator=(const InventoryItemRef& other)
{
    // The count on the other cell rises before Reset. On self-assignment with count 1, it goes to
    // 2 and then back to 1 instead of freeing the cell.
    Cell* cell = other.cell_;
    if (cell)
        ++cell->count;
    Reset();
    cell_ = cell;
    return *this;
}

InventoryItemRef& InventoryItemRef::operator=(InventoryItemRef&& other) noexcept
{
    // Without the guard, a self-move would free the cell and then keep the null pointer.
    if (this != &other) {
        Reset();
        cell_ = other.cell_;
        other.cell_ = nullptr;
    }
    return *this;
}

InventoryItemIF* InventoryItemRef::Get() const
{
    return cell_ ? cell_->item : nullptr;
}

int32_t InventoryItemRef::Count() const
{
    return cell_ ? cell_->count : 0;
}

void InventoryItemRef::Reset()
{
    Cell* cell = cell_;
    cell_ = nullptr;
    // When other references remain, only the count drops.
    if (!cell || --cell->count > 0)
        return;
    delete cell->item;
    ItemCellAlloc::Delete(cell);
}

// ---------------------------------------------------------------------------
// InventoryItemIF

int InventoryItemIF::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    // DoV reads the variadic arguments with the types its command expects.
    int result = DoV(command, args);
    va_end(args);
    return result;
}

// ---------------------------------------------------------------------------
// GenericInventoryItem

const GenericInventoryItem::LiveIndex& LiveItemIndex()
{
    return MutableLiveIndex();
}

GenericInventoryItem::GenericInventoryItem(uint32_t typeId, const DefParams& source)
    : itemtype(typeId)
{
    ReadBaseKeys(source);
    // The index iterator is kept so the destructor erases exactly this entry, even when many items
    // share one type.
    indexEntry = MutableLiveIndex().emplace(itemtype, this);
}

// Quantity, containerid and the item id are not in the list, so a copy starts them at their member
// defaults.
GenericInventoryItem::GenericInventoryItem(const GenericInventoryItem& other)
    : InventoryItemIF(other),
      ownerid(other.ownerid),
      itemtype(other.itemtype),
      classtype(other.classtype),
      subtype(other.subtype),
      volume(other.volume),
      mass(other.mass),
      name(other.name),
      desc(other.desc),
      longdesc(other.longdesc),
      icon(other.icon),
      params(other.params)
{
    indexEntry = MutableLiveIndex().emplace(itemtype, this);
}

GenericInventoryItem::~GenericInventoryItem()
{
    // Erases by the saved iterator, leaving other items of the same type in place.
    MutableLiveIndex().erase(indexEntry);
}

void GenericInventoryItem::ReadBaseKeys(const DefParams& source)
{
    // The text pointers below point into the table params now holds. Re-reading replaces the table
    // and all four pointers together.
    params = source;
    name = params.Get("Name");
    desc = params.Get("Desc");
    longdesc = params.Get("LongDesc");
    icon = params.Get("Icon");
    // Volume is 1 when the key is missing.
    volume = static_cast<int32_t>(params.GetUInt("Volume", 1));
    mass = params.GetFloat("Mass", 0.0f);
}

int GenericInventoryItem::AnswerText(const char* text, va_list args)
{
    // The out pointer is the first variadic argument and may be null; the result only says whether
    // text exists.
    const char** out = va_arg(args, const char**);
    if (out)
        *out = text;
    return text ? 1 : 0;
}

int GenericInventoryItem::DoV(int command, va_list args)
{
    switch (command) {
    case ITEM_GET_NAME: return AnswerText(name, args);
    case ITEM_GET_DESC: return AnswerText(desc, args);
    case ITEM_GET_LONG_DESC: return AnswerText(longdesc, args);
    case ITEM_GET_ICON: return AnswerText(icon, args);
    case ITEM_GET_EXTENDED_DESC: {
        std::string* out = va_arg(args, std::string*);
        if (!longdesc || !out)
            return 0;
        // Appends to the caller's string rather than replacing what it already holds.
        out->append(longdesc);
        return 1;
    }
    default: return 0;
    }
}

InventoryItemRef GenericInventoryItem::Clone()
{
    return InventoryItemRef(new GenericInventoryItem(*this));
}

void GenericInventoryItem::ApplyDefinition(const DefParams& source)
{
    ReadBaseKeys(source);
}

InventoryItemRef GenericInventoryItem::FindContainer() const
{
    // A containerid of 0 means there is no container, and no lookup is done.
    if (containerid == 0)
        return InventoryItemRef();
    return LuaFindInventoryItem(containerid);
}

void GenericInventoryItem::NotifyContainer() const
{
    InventoryItemRef container = FindContainer();
    if (container)
        container->Do(ITEM_CONTENTS_CHANGED);
}

void GenericInventoryItem::Attach()
{
    NotifyContainer();
}

void GenericInventoryItem::Detach()
{
    NotifyContainer();
}

void GenericInventoryItem::IncrementQuantity(uint32_t n)
{
    // n is added to the double quantity.
    quantity += n;
    NotifyContainer();
}

void GenericInventoryItem::DecrementQuantity(uint32_t n)
{
    // Floors at 0: a quantity of 3 with n = 5 gives 0.
    quantity = quantity < n ? 0.0 : quantity - n;
    NotifyContainer();
}

int GenericInventoryItem::GetQuantity()
{
    // Truncates toward zero, so a quantity of 2.7 reads as 2.
    return TruncateToInt32(quantity);
}

void GenericInventoryItem::SetContainer(uint32_t containerId)
{
    // The old container is looked up before containerid changes; afterwards FindContainer would
    // return the new one.
    InventoryItemRef old = FindContainer();
    containerid = containerId;
    // The old container is told only after the item's containerid points elsewhere.
    if (old)
        old->Do(ITEM_CONTENTS_CHANGED);

    std::vector<uint32_t> visited;
    for (uint32_t id = containerId; id != 0;) {
        for (uint32_t seen : visited) {
            if (seen == id) {
                LogOrPrintf("SetContainer: container ids of item %u form a cycle at %u\n", itemid, id);
                return;
            }
        }
        InventoryItemRef container = LuaFindInventoryItem(id);
        // The walk ends at the first id that names no item.
        if (!container)
            return;
        visited.push_back(id);
        container->Do(ITEM_CONTENTS_CHANGED);
        // The walk continues with the container's own container, and an id of 0 ends the loop.
        id = container->GetContainer();
    }
}

int GenericInventoryItem::Stack(InventoryItemRef& other, uint32_t n)
{
    auto* source = dynamic_cast<GenericInventoryItem*>(other.Get());
    // Only a GenericInventoryItem can be stacked here, and an item never stacks onto itself.
    if (!source || source == this)
        return 0;
    if (source->itemtype != itemtype || source->classtype != classtype ||
        source->subtype != subtype || source->containerid != containerid)
        return 0;
    // Adds n times the source's quantity, truncated: n = 2 with a source quantity of 3 adds 6. The
    // source's quantity is left as it is, and n is returned.
    IncrementQuantity(TruncateToUInt32(std::trunc(static_cast<double>(n) * source->quantity)));
    return static_cast<int>(n);
}

InventoryItemRef GenericInventoryItem::Unstack(uint32_t n)
{
    // Refuses n = 0 and any n at or above the quantity. With a quantity of 5, n = 5 gives an empty
    // reference, while n = 2 splits off a clone and leaves 3 here.
    if (n == 0 || static_cast<uint32_t>(GetQuantity()) <= n)
        return InventoryItemRef();
    InventoryItemRef split = Clone();
    // Adds n - 1 to the clone's starting quantity, since the copy constructor does not copy the
    // quantity.
    split->IncrementQuantity(n - 1);
    DecrementQuantity(n);
    return split;
}
