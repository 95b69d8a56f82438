// Fuzzes the ship's port list parsing: the "ActivePorts" text and the texts
// of mesh hierarchy nodes. Input: NUL-separated texts; the first is the
// "ActivePorts" value, each further one the text of a node named "n<i % 4>"
// (the names the port texts are likely to use). Checks: every port name is a
// built-in name or lies inside the list's own copy of the text (also in a
// copy of the list), and the ports come out in port order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "fuzztext.h"

namespace {

NQ3DObject* PlainEffect(const char*, float, float) { return new NQ3DObject(); }
const char* NoName(const char*) { return nullptr; }

std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

NQMeshNode* NewNode(const std::string& name, const std::string& text)
{
    NQMeshNode* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    node->name = NQStrDup(name.c_str());
    node->position = {0.0f, 0.0f, 0.0f};
    node->orientation = QuatIdentity();
    node->integer = 0;
    node->property = NQStrDup(text.c_str());
    return node;
}

// The copy is cut into tokens in place, so its original length counts.
bool Inside(const char* name, const char* text, size_t length)
{
    return text && name >= text && name <= text + length;
}

bool BuiltIn(const char* name)
{
    return strcmp(name, "Engine") == 0 || strcmp(name, "PowerCell") == 0 || strcmp(name, "Small Port") == 0;
}

int Rank(int type)
{
    return type == 3 ? 0 : type == 4 ? 1 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    StdObjectHooks hooks = {};
    hooks.createEffect = PlainEffect;
    hooks.findEffectName = NoName;
    SetStdObjectHooks(&hooks);

    std::vector<std::string> parts = Split(data, size);
    NQMesh* mesh = new NQMesh();
    for (size_t i = 1; i < parts.size(); ++i)
        mesh->m_hierarchy.push_back(NewNode("n" + std::to_string(i % 4), parts[i]));
    NQMeshObject meshObject(mesh);
    ParameterTable table;
    table.SetParameter("ActivePorts", parts[0].c_str());
    ShipPortList list;
    list.Parse(&table, &meshObject);
    ShipPortList copy;
    copy.CopyFrom(list);
    for (size_t i = 0; i < list.ports.size(); ++i) {
        const ShipPort& port = list.ports[i];
        if (!BuiltIn(port.name) && !Inside(port.name, list.activePorts, parts[0].size()))
            abort();
        if (i > 0 && Rank(list.ports[i - 1].type) > Rank(port.type))
            abort();
        const char* copied = copy.ports[i].name;
        if (strcmp(copied, port.name) != 0 || (!BuiltIn(copied) && !Inside(copied, copy.activePorts, parts[0].size())))
            abort();
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        HardpointText text;
        ParseHardpointText(parts[i].c_str(), &text);
        if (strlen(text.name) > 255)
            abort();
    }
    list.Clear();
    SetStdObjectHooks(nullptr);
    return 0;
}
