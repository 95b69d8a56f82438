/*
 * The fixture sets up logging through a 100-entry message table and registers the "flag" class
 * with number 3. It also creates definitions from key/value pairs and builds items that are
 * expected to be GenericInventoryItem.
 */
#include "itemfixture.h"

#include "nq/kernel/gamelog.h"

namespace {

// Only entry 99 matters to the item and add-on stores.
const char* const* MessageTable()
{
    // The table is static, so the pointer handed to the log stays valid until the destructor
    // withdraws it.
    static const char* table[100] = {};
    table[99] = "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n";
    return table;
}

}  // namespace

ItemFixture::ItemFixture()
{
    SetLogMessageTable(MessageTable(), 100);
    // The class number 3 is the classtype that "flag" items report.
    store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
}

ItemFixture::~ItemFixture()
{
    SetLogMessageTable(nullptr, 0);
}

uint32_t ItemFixture::Define(const char* name, const char* className, const char* category,
                             std::initializer_list<std::pair<const char*, const char*>> pairs, int32_t id)
{
    ParameterTable table;
    FillTable(table, pairs);
    return store.AddDef(DefinitionInfo{name, className, category}, table, id);
}

InventoryItemRef ItemFixture::Make(uint32_t typeId)
{
    InventoryItemRef item = store.CreateItem(typeId);
    // A failed creation or cast records a test failure but still returns the handle.
    EXPECT_NE(Generic(item), nullptr);
    return item;
}
