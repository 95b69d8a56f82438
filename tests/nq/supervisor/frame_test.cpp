// The frame's passes on the headless driver: instance batches, the
// render-state sort, the fog-volume filter, edge lines, and one scene of
// mesh objects with materials, a light and fog stepped and drawn directly
// and through a render-command proxy.
#include <algorithm>
#include <memory>
#include <sstream>

#include "effecttest.h"
#include "meshtest.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/superrender.h"
#include "proxytest.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

// An effect with only an instance capacity.
class CapacityEffect : public NQEffect {
public:
    explicit CapacityEffect(int capacity) { m_instanceCapacity = capacity; }
    void AcquireParameters(NQGL*) override {}
    void ReleaseParameters(NQGL*) override {}
};

// Effects materials that draw one pass with `limit` instances per draw, and
// a radar range for the edge-line pass.
class FrameHooks : public NQFrameHooks {
public:
    FrameHooks() { SetFrameHooks(this); }
    ~FrameHooks() override { SetFrameHooks(nullptr); }
    FrameHooks(const FrameHooks&) = delete;
    FrameHooks& operator=(const FrameHooks&) = delete;

    int FXPassCount(FXMaterial*, int) override { return limit; }
    bool FXBeginPass(FXMaterial*, NQGL*, int pass, int, int) override { return pass == 0; }
    float RadarRange(NQSupervisor*) override { return radar; }

    int limit = 32;
    float radar = 0;
};

FXMaterial* FakeFX()
{
    static char token;
    return reinterpret_cast<FXMaterial*>(&token);
}

// Instance counts of the DrawBuffers lines, in order.
std::vector<int> DrawnInstances()
{
    std::vector<int> counts;
    for (const std::string& line : TraceStarting("DrawBuffers "))
        counts.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    return counts;
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        hs = std::make_unique<HeadlessSupervisor>();
        sv = hs->sv.get();
        sv->m_videomode.height = 768;
    }
    void TearDown() override
    {
        objects.clear();
        hs.reset();
        ClearMeshes();
    }
    // count registered objects along +z sharing one mesh of the materials.
    NQMesh* AddObjects(const std::vector<std::string>& materials, int count, float z0)
    {
        NQMesh* mesh = meshtest::MeshOf(sv, materials, 1);
        for (int i = 0; i < count; ++i) {
            objects.emplace_back(new NQMeshObject(i ? mesh->Instance() : mesh));
            objects.back()->m_position = {0, 0, z0 + float(i)};
            objects.back()->AddPost(0);
        }
        return mesh;
    }
    void Frame(NQGL* gl)
    {
        sv->UpdateObjects(0.016f);
        sv->AnimateObjects(0.016f);
        sv->PrepareMeshObjects(0.016f);
        sv->RenderShadowMaps();
        sv->RenderScene(gl);
        sv->WaitShadowMaps();
    }

    struct Leave {
        void operator()(NQMeshObject* o) const
        {
            if (o->m_handlevalid)
                o->RemovePost(0);
            delete o;
        }
    };
    std::unique_ptr<HeadlessSupervisor> hs;
    NQSupervisor* sv = nullptr;
    std::vector<std::unique_ptr<NQMeshObject, Leave>> objects;
    FrameHooks hooks;
};

TEST_F(FrameTest, InstancesOfOnePrimitiveDrawInBatchesUpToTheLimit)
{
    struct Case {
        int limit;
        int instances;
        std::vector<int> draws;
    };
    const Case cases[] = {
        {32, 40, {32, 8}}, {32, 32, {32}}, {1, 3, {1, 1, 1}}, {4, 9, {4, 4, 1}},
    };
    NQMesh* mesh = meshtest::MeshOf(sv, {"shared"}, 1);
    NQMeshObject obj(mesh->Instance());
    hs->gl->SetState(NQGL_STATE_SHADERS, 1);
    for (const Case& c : cases) {
        CapacityEffect linked(c.limit);
        NQMaterial material{};
        material.linkedprogram = &linked;
        NQPrimVector pairs(size_t(c.instances), NQPrimPair(mesh->m_opaque[0], &obj));
        NQGLHeadless_ClearTrace();
        render_prim_container(pairs, &material, hs->gl, nullptr, nullptr);
        EXPECT_EQ(DrawnInstances(), c.draws) << c.limit << " " << c.instances;
        // Only the first instance of each batch sets the material.
        EXPECT_EQ(TraceStarting("SetMaterial ").size(), c.draws.size()) << c.limit;
        EXPECT_EQ(TraceStarting("SetMaterialFlags").size(), c.draws.size()) << c.limit;
    }
    EXPECT_GE(LargestInstanceBatch(), 32u);

    // Without programmable shading every pair is its own draw.
    hs->gl->SetState(NQGL_STATE_SHADERS, 0);
    CapacityEffect linked(32);
    NQMaterial material{};
    material.linkedprogram = &linked;
    NQPrimVector pairs(5, NQPrimPair(mesh->m_opaque[0], &obj));
    NQGLHeadless_ClearTrace();
    render_prim_container(pairs, &material, hs->gl, nullptr, nullptr);
    EXPECT_EQ(DrawnInstances(), std::vector<int>(5, 1));
    ReleaseMesh(mesh);
}

TEST_F(FrameTest, ListsSortByRenderStateThenDistance)
{
    NQMesh* mesh = meshtest::MeshOf(sv, {"a", "b"}, 1);
    NQMeshObject near(mesh->Instance()), far(mesh->Instance());
    near.m_cameradistance = 10;
    far.m_cameradistance = 100;
    const NQOPrimitive* a = mesh->m_opaque[0];
    const NQOPrimitive* b = mesh->m_opaque[1];
    // Materials that differ only in name have equal render state.
    EXPECT_EQ(CompareRenderState(a, b), 0);
    b->primitive->material->flags |= NQMAT_ALPHA_TEST;
    ASSERT_EQ(CompareRenderState(a, b), -1);
    const NQOPrimitive* first = a;
    const NQOPrimitive* second = b;

    NQPrimList list = {{second, &near}, {first, &far}, {first, &near}, {second, &far}};
    NQPrimList opaque = list, blended = list;
    opaque.sort(CompareNearFirst);
    blended.sort(CompareFarFirst);
    EXPECT_EQ(opaque, (NQPrimList{{first, &near}, {first, &far}, {second, &near}, {second, &far}}));
    EXPECT_EQ(blended, (NQPrimList{{first, &far}, {first, &near}, {second, &far}, {second, &near}}));

    // The background copy goes last whatever else differs; a binding
    // without a primitive goes first.
    a->primitive->material->flags |= NQMAT_BGBUFFER;
    EXPECT_EQ(CompareRenderState(a, b), 1);
    NQOPrimitive none{};
    EXPECT_EQ(CompareRenderState(&none, b), -1);
    EXPECT_EQ(CompareRenderState(a, a), 0);
    a->primitive->material->flags &= ~NQMAT_BGBUFFER;
    ReleaseMesh(mesh);
}

TEST(FrameFogFilter, RelationsOfCameraAndObject)
{
    // camera relation x object relation -> drawn
    const bool expected[4][3] = {
        {true, true, false},  // -1: before the first camera set-up
        {true, true, false},  // 0: outside every volume
        {true, true, false},  // 1: at a surface
        {false, true, true},  // 2: inside a volume
    };
    for (int camera = -1; camera <= 2; ++camera)
        for (int object = 0; object <= 2; ++object)
            EXPECT_EQ(PassesFogFilter(camera, object), expected[camera + 1][object]) << camera << " " << object;
}

TEST_F(FrameTest, PassesDrawListsByMaterialAndInstances)
{
    hs->gl->SetState(NQGL_STATE_SHADERS, 1);
    NQMesh* fleet = AddObjects({"hull"}, 40, 50);
    fleet->m_opaque[0]->fxmaterial = FakeFX();
    AddObjects({"+glass"}, 2, 30);
    NQMesh* copy = AddObjects({"screen"}, 1, 20);
    copy->m_opaque[0]->primitive->material->flags |= NQMAT_BGBUFFER;
    objects.back()->m_fogrelation = 2;  // inside a fog volume: not drawn
    NQGLHeadless_ClearTrace();
    Frame(hs->gl);
    EXPECT_EQ(sv->m_primLists.opaque.size(), 40u);
    EXPECT_EQ(sv->m_primLists.blended.size(), 2u);
    EXPECT_EQ(DrawnInstances(), (std::vector<int>{32, 8, 1, 1}));
    EXPECT_EQ(TraceStarting("DrawPrimitive").size(), 0u);  // no edge lines without fog

    // Fog with the radar beyond it: the opaque bindings sweep as lines.
    objects.back()->m_fogrelation = 0;
    sv->EnableFog(1);
    sv->SetFogStart(5);
    sv->SetFogEnd(40);
    hooks.radar = 200;
    NQGLHeadless_ClearTrace();
    Frame(hs->gl);
    EXPECT_EQ(DrawnInstances(), (std::vector<int>{32, 8, 1, 1, 1}));
    std::vector<std::string> modes = TraceStarting("SetState 25");
    EXPECT_EQ(modes, (std::vector<std::string>{"SetState 25 2", "SetState 25 0"}));
    EXPECT_GE(EdgeLineScratchCapacity(), 1024u);
}

TEST_F(FrameTest, DirectAndProxiedFramesGiveTheSameTrace)
{
    auto scene = [&] {
        hs->gl->SetState(NQGL_STATE_SHADERS, 1);
        NQMesh* fleet = AddObjects({"hull"}, 40, 50);
        fleet->m_opaque[0]->fxmaterial = FakeFX();
        AddObjects({"+glass", "trim"}, 3, 30);
        sv->EnableFog(1);
        sv->SetFogEnd(40);
        hooks.radar = 200;
    };
    // Queries the proxy answers from its cache and its own calls differ; a
    // draw of buffers the mesh never made reaches the driver from the proxy
    // as a draw of the primitive itself, so both become "Draw kind count n".
    auto normalised = [](const std::string& line) {
        std::istringstream in(line);
        std::string op, a, b, kind, count, n;
        in >> op;
        if (op == "DrawBuffers")
            in >> a >> b >> kind >> count >> n;
        else if (op == "DrawPrimitive")
            in >> kind >> count >> a >> n;
        else
            return line;
        return "Draw " + kind + " " + count + " " + n;
    };
    auto compared = [&] {
        std::vector<std::string> out;
        for (const std::string& raw : effecttest::Trace()) {
            std::string line = normalised(raw);
            std::string op = proxytest::Operation(line);
            if (op.rfind("Get", 0) != 0 && op != "Control" && op != "Build" && op.rfind("Build", 0) != 0 &&
                op != "UpdateLight" && op != "Finish" && op != "PumpEvents" && op != "ProcessEvents")
                out.push_back(line);
        }
        return out;
    };
    scene();
    NQGLHeadless_ClearTrace();
    Frame(hs->gl);
    Frame(hs->gl);
    std::vector<std::string> direct = compared();
    objects.clear();
    ClearMeshes();

    hs.reset();
    ClearMeshes();
    SetUp();
    scene();
    NQGL_Proxy proxy;
    proxy.SetDriver(hs->gl);
    sv->m_renderer = &proxy;
    NQGLHeadless_ClearTrace();
    proxytest::RunAsGameThread(proxy, [&] {
        Frame(&proxy);
        Frame(&proxy);
    });
    sv->m_renderer = hs->gl;
    std::vector<std::string> proxied = compared();
    EXPECT_EQ(direct, proxied);
    EXPECT_NE(std::find(direct.begin(), direct.end(), "Draw 0x6 3 32"), direct.end());
    EXPECT_NE(std::find(direct.begin(), direct.end(), "Draw 0x6 3 8"), direct.end());
}

} // namespace
