// Fuzzes the tree element's attributes as scripts give them.
// Input: lines of text (at most 256 are used), each one step on a tree
// mapped in a dialog:
//   NAME=value   the attribute is stored (node attributes, selection,
//                deletion, depths, states, colours, images, the driver's)
//   @node id     the node's user id is set (numbers as %d reads them)
//   NAME         the attribute is read
// After each step the node attributes of nodes -1 .. 40 are read, and every
// node that carries an id must be found by it, at that node or before.
#include <cstdint>
#include <cstdio>
#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/nqiface/nqwndmanager.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

constexpr int kMaxSteps = 256;
constexpr int kReadNodes = 40;

const char* const kNodeNames[] = {"NAME", "KIND", "DEPTH", "STATE", "PARENT", "COLOR", "VALUE"};

void ReadNodes(Ihandle* tree)
{
    for (int node = -1; node <= kReadNodes; ++node) {
        for (const char* name : kNodeNames)
            IupTreeGetAttribute(tree, name, node);
        int id = IupTreeGetUserId(tree, node);
        if (id != 0 && node >= 0) {
            int found = IupTreeGetId(tree, id);
            Check(found >= 0 && found <= node, "a node's id finds that node or an earlier one");
        }
    }
}

void Step(Ihandle* tree, const std::string& line)
{
    if (!line.empty() && line[0] == '@') {
        int node = 0, id = 0;
        if (sscanf(line.c_str() + 1, "%d %d", &node, &id) == 2)
            IupTreeSetUserId(tree, node, id);
        return;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        IupGetAttribute(tree, line.c_str());
        return;
    }
    std::string name = line.substr(0, eq);
    if (!name.empty())
        IupStoreAttribute(tree, name.c_str(), line.c_str() + eq + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static bool opened = [] {
        SetGameLog(&quiet);
        qdCreateRegistries();
        IupOpen();
        IupTreeOpen();
        return true;
    }();
    (void)opened;
    std::string text = fuzztext::TextUpToNul(data, size);
    Ihandle* tree = IupTree();
    Ihandle* dialog = IupDialog(IupVbox(tree, nullptr));
    IupMap(dialog);
    size_t at = 0;
    for (int steps = 0; at <= text.size() && steps < kMaxSteps; ++steps) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (!qdIsValidHandle(tree))
            break;
        Step(tree, text.substr(at, end - at));
        if (qdIsValidHandle(tree))
            ReadNodes(tree);
        at = end + 1;
    }
    IupDestroy(dialog);
    NQWndManager::Shutdown();
    return 0;
}
