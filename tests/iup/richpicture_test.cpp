// Picture test of the rich elements: one dialog holding a matrix (cells with
// text and colours, one column widened), a tree (a branch expanded, a node
// selected), a navigation map of the sample sector, a progress bar, a
// joystick calibrator with a raw value and a model view of a small mesh,
// shown and drawn by the window manager onto the headless driver's display,
// presented, read back and compared with the stored reference picture
// data/richpicture.png (the top-left kWidth x kHeight pixels). The headless
// driver draws only the 2D kinds, so the model view's mesh leaves no pixels:
// the picture holds the view's empty place.
//
// Tolerance, as the widget kit's picture tests: every channel of every pixel
// within 24 of the reference, and at most 1% of the pixels differing at
// all, so rounding changes in the rasteriser pass while a misplaced cell,
// node, map item or handle does not. A picture that does not match is kept
// under the temporary directory for a person to look at (the failure names
// it); with NQ_UPDATE_PICTURES=1 it replaces the reference instead
// (`make pictures`).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "nq/display/gimage.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/nqiface/picturetest.h"
#include "nq/nqiface/uitest.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqmesh.h"

namespace {

constexpr int kWidth = 560, kHeight = 360;
constexpr const char* kName = "richpicture";
constexpr const char* kMapEntry = "maps/sample_sector.lua";
constexpr const char* kMeshName = "richpicture_ship";

// The supervisor over the headless driver with the generated fonts and the
// sample skin, the window manager, and the element toolkit open with the
// rich element classes.
class RichPicture : public uitest::UIScene {
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        NQWndManager::Init();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        AFont::ResetRegistry();
        qdMetrics.fontsize = 16;
        qdCreateRegistries();
        IupOpen();
        IupMatrixOpen();
        IupTreeOpen();
        IupNavmapOpen();
        IupProgressbarOpen();
        IupJoystickOpen();
        IupModelviewOpen();
        map = uitest::ReadFile(std::string(NQ_SOURCE_DIR) + "/data/sample/" + kMapEntry);
        ASSERT_FALSE(map.empty());
        rlAddMemoryFile(kMapEntry, map.data(), map.size());
        mesh = new NQMesh();
        mesh->m_radius = 2;
        AddNamedMesh(mesh, kMeshName);
    }
    void TearDown() override
    {
        while (Ihandle* e = qdAnyLiveHandle()) {
            while (e->parent)
                e = e->parent;
            IupDestroy(e);
        }
        IupClose();
        qdFreeRegistries();
        RemoveNamedMesh(kMeshName);
        ReleaseMesh(mesh);
        rlRemoveMemoryFile(kMapEntry);
        NQWndManager::Shutdown();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        UIScene::TearDown();
    }

    // The dialog of the picture, shown at the top-left corner.
    static Ihandle* ShowDialog()
    {
        Ihandle* matrix = IupMatrix(nullptr);
        IupStoreAttribute(matrix, "RASTERSIZE", "330x130");
        Ihandle* tree = IupTree();
        IupStoreAttribute(tree, "RASTERSIZE", "200x130");
        Ihandle* navmap = IupNavmap();
        IupStoreAttribute(navmap, "RASTERSIZE", "200x200");
        Ihandle* progress = IupProgressbar();
        IupStoreAttribute(progress, "RASTERSIZE", "200x24");
        Ihandle* joystick = IupJoystick();
        IupStoreAttribute(joystick, "RASTERSIZE", "200x60");
        Ihandle* model = IupModelview();
        IupStoreAttribute(model, "RASTERSIZE", "120x120");
        Ihandle* dialog = IupDialog(IupVbox(IupHbox(matrix, tree, nullptr),
                                            IupHbox(navmap, IupVbox(progress, joystick, nullptr), model, nullptr),
                                            nullptr));
        IupMap(dialog);

        // Three columns of two lines under their titles; the second column
        // widened, one cell red, one with green text.
        IupStoreAttribute(matrix, "NUMCOL", "3");
        IupStoreAttribute(matrix, "NUMLIN", "2");
        const char* cells[][2] = {{"0:1", "Ship"}, {"0:2", "Cargo"}, {"0:3", "Crew"}, {"1:1", "Scout"},
                                  {"1:2", "Ore"},  {"1:3", "2"},     {"2:1", "Hauler"}, {"2:2", "Water"},
                                  {"2:3", "5"}};
        for (const auto& c : cells)
            IupStoreAttribute(matrix, c[0], c[1]);
        IupStoreAttribute(matrix, "WIDTH2", "140");
        IupStoreAttribute(matrix, "BGCOLOR1:1", "200 40 40");
        IupStoreAttribute(matrix, "FGCOLOR2:2", "40 220 40");

        // Fleet > Wing (expanded) > Scout, Hauler; Station; "Hauler" selected.
        IupStoreAttribute(tree, "NAME0", "Fleet");
        IupStoreAttribute(tree, "ADDBRANCH0", "Wing");
        IupStoreAttribute(tree, "ADDLEAF1", "Scout");
        IupStoreAttribute(tree, "ADDLEAF2", "Hauler");
        IupStoreAttribute(tree, "ADDLEAF3", "Station");
        IupStoreAttribute(tree, "DEPTH4", "1");
        IupStoreAttribute(tree, "STATE1", "EXPANDED");
        IupStoreAttribute(tree, "VALUE", "3");

        IupStoreAttribute(navmap, "SECTORMAP", kMapEntry);
        IupStoreAttribute(navmap, "CURRENTID", "119");   // the sample sector, row 7 column 7

        IupStoreAttribute(progress, "VALUE", "0.6");
        IupStoreAttribute(progress, "LOWERCOLOR", "128 192 255");
        IupStoreAttribute(progress, "UPPERCOLOR", "80 80 80");

        IupStoreAttribute(joystick, "LEFTSAT", "-900");
        IupStoreAttribute(joystick, "LEFTDEAD", "-200");
        IupStoreAttribute(joystick, "RIGHTDEAD", "150");
        IupStoreAttribute(joystick, "RIGHTSAT", "800");
        IupStoreAttribute(joystick, "CENTER", "0");
        IupStoreAttribute(joystick, "RAWVALUE", "450");

        IupStoreAttribute(model, "VALUE", (std::string("models/ships.nqm:") + kMeshName).c_str());
        IupStoreAttribute(model, "MODE", "1");   // no spin: the same picture every run

        IupShowXY(dialog, 0, 0);
        return dialog;
    }

    std::string map;
    NQMesh* mesh = nullptr;
};

TEST_F(RichPicture, DialogOfTheRichElementsMatchesTheReferencePicture)
{
    NQGL* renderer = sv->m_renderer;
    uitest::ClearDisplay(renderer);
    Ihandle* dialog = ShowDialog();
    std::vector<uint8_t> drawn = uitest::DrawAllAndReadBack(renderer, kWidth, kHeight);
    IupDestroy(dialog);
    uitest::ExpectPictureMatches(drawn, kWidth, kHeight, "tests/iup/data", kName);
}

}  // namespace
