// The ship's port list from two texts.
//
// "ActivePorts" (definition): entries separated by "|", each
//
//     <port name>=<node name>,<type>          Gun1=hp_gun1,0|Gun2=hp_gun2,1
//
// nothing trimmed; a later entry for the same node replaces an earlier one.
// An entry without its "," or its type ends the text (the entries before it
// are kept).
//
// Hierarchy-node text (mesh), one of two forms:
//
//     numeric   starts with a digit: 3 is an exhaust point; any other number
//               makes the node a port when "ActivePorts" names it
//     keyed     items separated by ";", key and value around a lone "=":
//               Type = 5; Index = 3; Name = smoke01; Scale = 2.0
//
// Keyed types: -1 (none given) logged, 3 exhaust point, 4 mesh effect (made
// elsewhere), 5 damage effect, 6 not the ship's, anything else a port when
// "ActivePorts" names the node, otherwise an extra node.
//
// Port order after parsing: type 3, type 4, then ascending type; by name
// within a type; creation order among equals.
#include "quorvath2/oeobjects/shipports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"

namespace {

constexpr size_t kMaxNodeText = 1023;
constexpr float kPowerCellSpacing = 0.2f;
const GVector kSmallPortPosition = {0.0f, 0.0f, 5.0f};
const char kKeyDelims[] = " ;\n\r\t";
const char kEqualsDelims[] = " \n\r\t";

// strtok over one buffer with a delimiter set per call, without strtok's
// hidden state: leading delimiters are skipped, the token ends at the next
// delimiter, which becomes a terminator.
class Tokenizer {
public:
    explicit Tokenizer(char* text) : next(text) {}
    char* Take(const char* delims)
    {
        next += strspn(next, delims);
        if (*next == '\0')
            return nullptr;
        char* token = next;
        next += strcspn(next, delims);
        if (*next != '\0')
            *next++ = '\0';
        return token;
    }

private:
    char* next;
};

struct NameLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
struct PortAssignment {
    const char* portName;
    int type;
};
using PortMap = std::map<const char*, PortAssignment, NameLess>;

void ParseActivePorts(char* text, PortMap* map)
{
    Tokenizer tokens(text);
    for (;;) {
        char* port = tokens.Take("=");
        char* node = port ? tokens.Take(",") : nullptr;
        char* type = node ? tokens.Take("|") : nullptr;
        // A node name running into the next entry lacked its ",".
        if (!type || strchr(node, '|'))
            return;
        (*map)[node] = PortAssignment{port, atoi(type)};
    }
}

int PowerCellCount(const ParameterTable* definition)
{
    const char* text = definition ? definition->GetParameter("NumPowerCellPorts") : nullptr;
    if (!text)
        return 1;
    char* end = nullptr;
    long count = strtol(text, &end, 10);
    if (end == text || count < 1)
        return 1;
    return count > 1024 ? 1024 : static_cast<int>(count);
}

ShipPort MakePort(const char* name, const GVector& position, const Quaternion& orientation, int type)
{
    return ShipPort{name, position, orientation, nullptr, type};
}

void AddBuiltInPorts(ShipPortList* list, int powerCells)
{
    const GVector origin = {0.0f, 0.0f, 0.0f};
    list->ports.push_back(MakePort("Engine", origin, QuatIdentity(), kPortEngine));
    for (int k = 0; k < powerCells; ++k) {
        GVector at = {0.0f, 0.0f, kPowerCellSpacing * static_cast<float>(k)};
        list->ports.push_back(MakePort("PowerCell", at, QuatIdentity(), kPortPowerCell));
    }
    if (GetClientLayerVariables().collisionView)
        list->ports.push_back(MakePort("Small Port", kSmallPortPosition, QuatIdentity(), kPortSmallWeapon));
}

bool AddMappedPort(ShipPortList* list, const PortMap& map, const NQMeshNode& node)
{
    auto it = map.find(node.name);
    if (it == map.end())
        return false;
    list->ports.push_back(MakePort(it->second.portName, node.position, node.orientation, it->second.type));
    return true;
}

void AddNumericNode(ShipPortList* list, const PortMap& map, const NQMeshNode& node)
{
    if (atoi(node.property) == 3) {
        list->exhaustPoints.push_back(ShipExhaustPoint{nullptr, node.position, 1.0f});
        return;
    }
    AddMappedPort(list, map, node);
}

void AddDamageEffect(ShipPortList* list, const NQMeshNode& node, const HardpointText& text)
{
    const StdObjectHooks& hooks = GetStdObjectHooks();
    NQ3DObject* effect = hooks.createEffect(text.name, text.scale, 0.0f);
    if (!effect)
        return;
    effect->m_position = node.position;
    effect->m_orientation = node.orientation;
    hooks.setEffectIntensity(effect, 1.0f);
    list->damageEffects.push_back(ShipDamageEffect{effect, text.index, false});
}

void AddKeyedNode(ShipPortList* list, const PortMap& map, NQMeshNode& node)
{
    HardpointText text;
    ParseHardpointText(node.property, &text);
    switch (text.type) {
    case -1:
        LogPrintfLevel(GetGameLog(), 1, "Error: Unspecified Type in %s: %s\n", node.name, node.property);
        return;
    case 3: {
        const char* effect = text.name[0] ? GetStdObjectHooks().findEffectName(text.name) : nullptr;
        list->exhaustPoints.push_back(ShipExhaustPoint{effect, node.position, text.scale});
        return;
    }
    case 4:
    case 6:
        return;
    case 5:
        AddDamageEffect(list, node, text);
        return;
    default:
        if (!AddMappedPort(list, map, node))
            list->extraNodes.push_back(&node);
    }
}

const std::vector<NQMeshNode*>* HierarchyOf(NQMeshObject* meshObject)
{
    if (!meshObject || meshObject->m_levels.empty() || !meshObject->m_levels.front().mesh)
        return nullptr;
    return &meshObject->m_levels.front().mesh->m_hierarchy;
}

void AddNodes(ShipPortList* list, const PortMap& map, NQMeshObject* meshObject)
{
    const std::vector<NQMeshNode*>* nodes = HierarchyOf(meshObject);
    if (!nodes)
        return;
    for (NQMeshNode* node : *nodes) {
        if (!node || node->integer != 0 || !node->property || !node->name)
            continue;
        if (isdigit(static_cast<unsigned char>(node->property[0])))
            AddNumericNode(list, map, *node);
        else
            AddKeyedNode(list, map, *node);
    }
}

int TypeRank(int type)
{
    if (type == kPortEngine)
        return 0;
    return type == kPortPowerCell ? 1 : 2;
}

bool PortBefore(const ShipPort& a, const ShipPort& b)
{
    int ra = TypeRank(a.type), rb = TypeRank(b.type);
    if (ra != rb)
        return ra < rb;
    if (a.type != b.type)
        return a.type < b.type;
    return strcmp(a.name, b.name) < 0;
}

// One value of a keyed text by its key; false for an unknown key.
bool StoreHardpointValue(const char* key, const char* value, HardpointText* out)
{
    if (strcmp(key, "Type") == 0) {
        out->type = atoi(value);
    } else if (strcmp(key, "Index") == 0) {
        out->index = std::max(0, atoi(value));
    } else if (strcmp(key, "Scale") == 0 || strcmp(key, "Size") == 0) {
        out->scale = static_cast<float>(atof(value));
    } else if (strcmp(key, "Velocity") == 0) {
        ParseGVector(&out->velocity, value);
    } else if (strcmp(key, "AngularVelocity") == 0) {
        ParseGVector(&out->angularVelocity, value);
    } else if (strcmp(key, "Name") == 0) {
        strncpy(out->name, value, sizeof(out->name) - 1);
        out->name[sizeof(out->name) - 1] = '\0';
    } else {
        return false;
    }
    return true;
}

bool IsHardpointKey(const char* key)
{
    static const char* const kKeys[] = {"Type", "Index", "Scale", "Size", "Velocity", "AngularVelocity", "Name"};
    for (const char* known : kKeys) {
        if (strcmp(key, known) == 0)
            return true;
    }
    return false;
}

}  // namespace

void ParseHardpointText(const char* text, HardpointText* out)
{
    *out = HardpointText();
    if (!text)
        return;
    char buffer[kMaxNodeText + 1];
    strncpy(buffer, text, kMaxNodeText);
    buffer[kMaxNodeText] = '\0';
    Tokenizer tokens(buffer);
    for (char* key = tokens.Take(kKeyDelims); key; key = tokens.Take(kKeyDelims)) {
        if (!IsHardpointKey(key)) {
            tokens.Take(";");  // the rest of the unknown item
            continue;
        }
        char* equals = tokens.Take(kEqualsDelims);
        if (!equals)
            return;
        if (equals[0] != '=')
            continue;  // the key is dropped with the token that stood for "="
        char* value = tokens.Take(kKeyDelims);
        if (!value)
            return;
        StoreHardpointValue(key, value, out);
    }
}

ShipPortList::~ShipPortList() { Clear(); }

void ShipPortList::Clear()
{
    for (ShipDamageEffect& damage : damageEffects) {
        if (damage.effect->m_parent)
            damage.effect->m_parent->RemoveChild(damage.effect);
        delete damage.effect;
    }
    damageEffects.clear();
    ports.clear();
    exhaustPoints.clear();
    extraNodes.clear();
    NQFree(activePorts);
    activePorts = nullptr;
    activePortsSize = 0;
}

void ShipPortList::CopyFrom(const ShipPortList& from)
{
    if (&from == this)
        return;
    Clear();
    if (from.activePorts) {
        activePorts = static_cast<char*>(NQMalloc(from.activePortsSize));
        memcpy(activePorts, from.activePorts, from.activePortsSize);
        activePortsSize = from.activePortsSize;
    }
    ports = from.ports;
    for (ShipPort& port : ports) {
        port.addon = nullptr;
        // Names inside the source's text move to the same place in ours;
        // built-in names stay.
        if (from.activePorts && port.name >= from.activePorts && port.name < from.activePorts + activePortsSize)
            port.name = activePorts + (port.name - from.activePorts);
    }
    exhaustPoints = from.exhaustPoints;
    for (const ShipDamageEffect& damage : from.damageEffects) {
        auto* copy = dynamic_cast<NQ3DObject*>(damage.effect->Clone());
        if (copy)
            damageEffects.push_back(ShipDamageEffect{copy, damage.healthIndex, false});
    }
    extraNodes = from.extraNodes;
    enginePort = from.enginePort;
}

void ShipPortList::Parse(const ParameterTable* definition, NQMeshObject* meshObject)
{
    Clear();
    PortMap map;
    const char* text = definition ? definition->GetParameter("ActivePorts") : nullptr;
    if (text) {
        activePorts = NQStrDup(text);
        activePortsSize = strlen(text) + 1;
        ParseActivePorts(activePorts, &map);
    }
    AddBuiltInPorts(this, PowerCellCount(definition));
    enginePort = 0;
    AddNodes(this, map, meshObject);
    std::stable_sort(ports.begin(), ports.end(), PortBefore);
}
