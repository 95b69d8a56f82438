// Fuzzes the parameter texts of definitions as scripts hand them over
// (numbers, switches, vectors, colours, names of meshes, effects and other
// definitions). Input: [class byte][lines "Key=Value"]; the pairs go into
// one definition of each kind:
//  - an object definition of the class the class byte picks (its value
//    modulo the sixteen registered classes; bit 7 makes the object the
//    local node's, else another node's), whose prototype reads them and is
//    instanced; the object enters the world and is stepped twice, then the
//    definition is made again so that the live object reads them once more,
//    and the object is stepped and leaves the world;
//  - an add-on definition (refused unless its "Type" reads 0 to 7);
//  - an add-on item on that add-on and a ship item on that object, each
//    made once.
// Nothing may fault whatever the texts say; the world and the definitions
// are cleared after every input.
#include <cstdint>
#include <cstring>
#include <string>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdobject.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath2/oeobjects/worldobjects.h"

#include "fuzzparams.h"
#include "fuzztext.h"

namespace {

using fuzztext::QuietLog;

// The classes of the registry. It can look a name up and count its classes
// but not list them, so the list is written here and checked against it at
// start-up: a class added to the registry stops the target until it is
// listed too.
const char* const kClasses[] = {
    "StdObjectClass",    "StdShipClass",      "StdMissileClass", "StdTorpedoClass",
    "UberMissileClass",  "SafeZoneClass",     "StdMineClass",    "WeaponMineClass",
    "StdExplosionClass", "BeamClass",         "BeamFenceClass",  "SpawnZoneClass",
    "PowerUpClass",      "StationObjectClass", "NavPointClass",  "NGonClass",
};
constexpr size_t kClassCount = sizeof kClasses / sizeof kClasses[0];
constexpr uint16_t kOwnNode = 1;
constexpr uint16_t kOtherNode = 7;

void CheckClassList()
{
    DynamicClassMGR& registry = GetDynamicClassMGR();
    fuzztext::Check(registry.ClassCount() == kClassCount, "the class list holds every registered class");
    for (const char* name : kClasses)
        fuzztext::Check(registry.FindClass(name) != nullptr, "every listed class is registered");
}

struct World {
    World()
    {
        SetGameLog(&log);
        InstallHuffmanContextTables();
        // Links the object families, whose files register their prototype
        // makers; without them a class is built as its nearest base.
        static void (StdObject::*volatile linkObject)(const ParameterTable&) = &StdObject::ReadParameters;
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        (void)linkObject;
        (void)linkShip;
        fuzztext::Check(WeaponClassesRegistered(), "the weapon classes are registered");
        fuzztext::Check(WorldObjectClassesRegistered(), "the world-object classes are registered");
        CheckClassList();
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        items.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        items.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        engine.own_node = kOwnNode;
        engine.engine_time = 100000;
        TheObjectEngine = &engine;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i) {
            engine.engine_time += engine.step_ms;
            engine.Update();
        }
    }
    QuietLog log;
    ObjectEngine engine;
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager items;
};

// The input lines' pairs (FillParameters), then extraKey unless the input
// set it.
void Fill(ParameterTable& table, const std::string& text, const char* extraKey, const char* extraValue)
{
    fuzztext::FillParameters(table, text);
    if (extraKey && !table.GetParameter(extraKey))
        table.SetParameter(extraKey, extraValue);
}

void DefineObject(World& w, const char* className, uint16_t node, const std::string& text)
{
    ParameterTable table;
    Fill(table, text, nullptr, nullptr);
    const uint32_t type = w.objects.AddObjectDef(DefinitionInfo{"fuzzobject", className, "Fuzz"}, table, kNoTypeId);
    if (type == kNoTypeId)
        return;
    _object request{};
    request.orientation = QuatIdentity();
    request.key = MakeObjectKey(1, node);
    request.type = type;
    Object* object = w.objects.CreateObject(&request);
    if (object) {
        object->AddToWorld(0);
        w.Step(2);
    }
    ParameterTable again;
    Fill(again, text, nullptr, nullptr);
    w.objects.AddObjectDef(DefinitionInfo{"fuzzobject", className, "Fuzz"}, again, kNoTypeId);
    if (object) {
        w.Step(1);
        if (object->IsValid())
            object->RemoveFromWorld();
        object->Release();
    }
}

void DefineItems(World& w, const std::string& text)
{
    ParameterTable addon;
    Fill(addon, text, "Type", "3");
    w.addons.AddDef("fuzzaddon", addon);
    if (AddOn* made = w.addons.CreateAddOn("fuzzaddon"))
        made->Release();
    ParameterTable addonItem;
    Fill(addonItem, text, "AddOn", "fuzzaddon");
    const uint32_t addonType = w.items.AddDef(DefinitionInfo{"fuzz addon item", "addon", "0"}, addonItem, -1);
    w.items.CreateItem(addonType).Reset();
    ParameterTable shipItem;
    Fill(shipItem, text, "ship", "fuzzobject");
    const uint32_t shipType = w.items.AddDef(DefinitionInfo{"fuzz ship item", "ship", "0"}, shipItem, -1);
    w.items.CreateItem(shipType).Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();
    if (size < 1 || size > 8192)
        return 0;
    const std::string text = fuzztext::TextUpToNul(data + 1, size - 1);
    const uint16_t node = data[0] & 0x80 ? kOwnNode : kOtherNode;
    DefineObject(*world, kClasses[(data[0] & 0x7f) % kClassCount], node, text);
    DefineItems(*world, text);
    world->engine.Clear();
    world->engine.own_node = kOwnNode;
    world->items.ClearDefs();
    world->addons.Clear();
    world->objects.Clear();
    return 0;
}
