// The model view element: its natural size, the attributes it hands its
// view (the model, the display mode, the tint, ACTIVE), and mapping it.
#include <gtest/gtest.h>

#include "iup/icpi.h"
#include "iuptest.h"
#include "nq/nqiface/nqsingleobjectview.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"

namespace {

// Each test opens the modelview class afresh and registers a mesh of radius 3 under the name that
// the VALUE strings below look up, so a model resolves without any file on disk.
class ModelviewTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        IupModelviewOpen();
        mesh = new NQMesh();
        mesh->m_radius = 3;
        AddNamedMesh(mesh, "modelview_test_ship");
    }
    void TearDown() override
    {
        // The base teardown runs before the mesh is unregistered and released, so any element
        // still holding the model is gone before the mesh goes.
        IupTest::TearDown();
        RemoveNamedMesh("modelview_test_ship");
        ReleaseMesh(mesh);
    }

    NQMesh* mesh = nullptr;
};

TEST_F(ModelviewTest, NaturalSizeDefaultsTo32)
{
    // Each case pairs a RASTERSIZE with the expected natural size. A missing or zero side falls
    // back to 32, so "50x" gives 50 by 32 and "x0" gives 32 by 32.
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {{nullptr, 32, 32}, {"50x", 50, 32}, {"x0", 32, 32}, {"64x48", 64, 48}};
    for (const Case& c : cases) {
        Ihandle* e = IupModelview();
        IupStoreAttribute(e, "RASTERSIZE", c.size);
        EXPECT_EQ(iupCpiSetNaturalSize(e), 3);
        EXPECT_EQ(e->naturalwidth, c.width) << (c.size ? c.size : "none");
        EXPECT_EQ(e->naturalheight, c.height);
        IupDestroy(e);
    }
}

TEST_F(ModelviewTest, AttributesDriveTheView)
{
    Ihandle* e = IupModelview();
    NQSingleObjectView* view = qdModelviewWidget(e);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_spinmode, 2);   // a new view spins without the fly-in

    // VALUE names a file and, after the colon, a mesh. The view picks up the registered mesh, and
    // a name with no mesh leaves the view with no model rather than the previous one.
    IupStoreAttribute(e, "VALUE", "models/ships.nqm:modelview_test_ship");
    ASSERT_NE(view->m_model, nullptr);
    EXPECT_EQ(view->m_model->m_levels[0].mesh, mesh);
    IupStoreAttribute(e, "VALUE", "models/ships.nqm:no_such_ship");
    EXPECT_EQ(view->m_model, nullptr);

    IupStoreAttribute(e, "MODE", "0");
    EXPECT_EQ(view->m_spinmode, 0);
    IupStoreAttribute(e, "MODE", "junk");   // atoi: 0
    EXPECT_EQ(view->m_spinmode, 0);
    IupStoreAttribute(e, "MODE", "2");
    EXPECT_EQ(view->m_spinmode, 2);

    // Colour channels are scaled from 0..255 to 0..1, so 255 becomes 1.
    IupStoreAttribute(e, "FGCOLOR", "255 0 0");
    EXPECT_FLOAT_EQ(view->m_modelcolor[0], 1);
    EXPECT_FLOAT_EQ(view->m_modelcolor[1], 0);

    // Only a false word, in any case, disables the view; "maybe" and the empty string leave it
    // enabled.
    struct Active {
        const char* value;
        bool disabled;
    } actives[] = {{"NO", true}, {"maybe", false}, {"off", true}, {"YES", false}, {"Off", true}, {"", false}};
    for (const Active& a : actives) {
        IupStoreAttribute(e, "ACTIVE", a.value);
        EXPECT_EQ((view->m_flags & WF_DISABLED) != 0, a.disabled) << "ACTIVE=" << a.value;
    }
    IupDestroy(e);
}

TEST_F(ModelviewTest, MappedViewsAreFoundByTheirWidget)
{
    Ihandle* e = IupModelview();
    IupStoreAttribute(e, "VALUE", "models/ships.nqm:modelview_test_ship");
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    // Once mapped, the element's handle is the view itself. The dialog's window is both its parent
    // and its owner, and the window lookup by id leads back to the element.
    auto* view = static_cast<NQWnd*>(e->handle);
    ASSERT_EQ(view, qdModelviewWidget(e));
    auto* parent = static_cast<NQWnd*>(dialog->handle);
    EXPECT_EQ(view->m_parent, parent);
    EXPECT_EQ(view->owner, static_cast<CmdTarget*>(parent));
    EXPECT_EQ(qdWndLookupFind(view->id), e);
    // A script's DATA does not cut the element from its view.
    IupStoreAttribute(e, "DATA", "junk");
    IupStoreAttribute(e, "MODE", "0");
    EXPECT_EQ(qdModelviewWidget(e)->m_spinmode, 0);
    IupDestroy(dialog);
}

}  // namespace
