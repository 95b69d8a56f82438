// The sample data read through the client's own readers from the sample
// archive (<build>/data/media.rlb):
// - the effect and material tables load in the client's order without a log
//   line, and every name they refer to (material, particle group, emitter,
//   effect, list, texture or envelope file) resolves;
// - the binding scripts "lua/iup/iuplua.lua" and "lua/iup/constants.lua"
//   open without error and keep the binding's contract: a callback reaches
//   the method of the element's object and returns its result, nil and
//   errors give the default result, errors are reported;
// - the input files: default bindings name real keys, controller profiles
//   use only keys their reader knows, the touch envelope rises from 0 to 1.
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iup/iuplua5/iuplua.h"
#include "iup/iuptest.h"
#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/input/inputcode.h"
#include "nq/kernel/raylib.h"
#include "nq/utils/envelope.h"
#include "quorvath2/commonlua/luahost.h"
#include "testlog.h"

namespace {

const char* const kClientTables[] = {"dat/effects.dat", "dat/effects.dds.dat", "dat/materials.dat",
                                     "dat/effectcomponents.dat"};

class SampleArchive {
public:
    SampleArchive() { opened = rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb"); }
    ~SampleArchive() { rlCloseAll(); }
    int opened;
};

// How a parameter names something that must exist.
enum class Ref { Material, Groups, Emitter, Effect, List, File };

struct RefParam {
    const char* param;
    Ref ref;
    int kind; // the object kind that has it (0: any kind)
};

const RefParam kRefParams[] = {
    {"Material", Ref::Material, 0},
    {"PGroup", Ref::Groups, 0},
    {"EventName", Ref::Emitter, FXEmitterMultiEvent},
    {"EventName", Ref::Effect, FXEmitterEvent},
    {"TextureAnim", Ref::List, FXMat},
    {"Techniques", Ref::List, FXMat},
    {"Texture", Ref::File, FXMat},
    {"EnvTexture", Ref::File, FXMat},
    {"IllumTexture", Ref::File, FXMat},
    {"DetailColorTexture", Ref::File, FXMat},
    {"BumpTexture", Ref::File, FXMat},
    {"DetailNormalTexture", Ref::File, FXMat},
    {"GlossTexture", Ref::File, FXMat},
    {"DetailGlossTexture", Ref::File, FXMat},
    {"Envelope", Ref::File, 0},
    {"Texture", Ref::File, FXContinuousFlare},
    {"AlphaEnvelope", Ref::File, FXContinuousFlare},
};

bool IsGroupKind(int kind) { return kind >= FXPGroupSprite && kind <= FXPGroupPlane; }
bool IsEmitterKind(int kind) { return kind >= FXEmitterExplosion && kind <= FXEmitterTrail; }

// What is wrong with value as a reference of that sort; empty when it
// resolves. Values bound to the drawn object ("_name") resolve later.
std::string Unresolved(const FXInfo& db, Ref ref, const std::string& value)
{
    if (value.empty() || value[0] == '_' || value == "BGBUFFER")
        return "";
    switch (ref) {
    case Ref::Material: {
        const FXInfoObject* o = db.FindObject(value.c_str());
        return o && o->kind == FXMat ? "" : "no FXMat '" + value + "'";
    }
    case Ref::Groups: {
        std::string missing;
        size_t at = 0;
        while ((at = value.find_first_not_of(' ', at)) != std::string::npos) {
            size_t end = value.find(' ', at);
            std::string word = value.substr(at, end - at);
            const FXInfoObject* o = db.FindObject(word.c_str());
            if (!o || !IsGroupKind(o->kind))
                missing += "no particle group '" + word + "' ";
            at = end;
        }
        return missing;
    }
    case Ref::Emitter: {
        const FXInfoObject* o = db.FindObject(value.c_str());
        return o && IsEmitterKind(o->kind) ? "" : "no emitter '" + value + "'";
    }
    case Ref::Effect: return db.FindEffect(value.c_str()) ? "" : "no effect '" + value + "'";
    case Ref::List: return db.FindList(value.c_str()) ? "" : "no list '" + value + "'";
    case Ref::File: return rlExists(value.c_str()) ? "" : "no file '" + value + "'";
    }
    return "";
}

std::string CheckObject(const FXInfo& db, const std::string& where, const FXInfoObject& o)
{
    std::string faults;
    for (const RefParam& r : kRefParams) {
        if (r.kind != 0 && r.kind != o.kind)
            continue;
        const char* value = o.GetParam(r.param);
        if (!value)
            continue;
        std::string fault = Unresolved(db, r.ref, value);
        if (!fault.empty())
            faults += where + "/" + r.param + ": " + fault + "\n";
    }
    return faults;
}

TEST(SampleDefinitions, LoadInTheClientsOrderWithoutALogLine)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    RecordingLog log;
    ScopedGameLog useLog(&log);
    FXInfo::ResetParseError();
    FXInfo db;
    for (const char* table : kClientTables) {
        EXPECT_EQ(db.Load(table), 1) << table;
        EXPECT_EQ(db.loaded, 1) << table;
    }
    EXPECT_EQ(log.Joined(), "");
    // What the later tables add is there, and a later definition replaced
    // the earlier one of its name.
    ASSERT_NE(db.FindObject("hull_plain"), nullptr);
    ASSERT_NE(db.FindEffect("impact"), nullptr);
    ASSERT_NE(db.FindList("CachedImages"), nullptr);
    ASSERT_NE(db.FindObject("streak_mat"), nullptr);
    EXPECT_STREQ(db.FindObject("streak_mat")->GetParam("ClampUVW"), "true");
    FXInfo::ResetParseError();
}

TEST(SampleDefinitions, EveryNameTheyUseResolves)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    RecordingLog log;
    ScopedGameLog useLog(&log);
    FXInfo::ResetParseError();
    FXInfo db;
    for (const char* table : kClientTables)
        ASSERT_EQ(db.Load(table), 1) << table;

    std::string faults;
    for (const auto& [name, object] : db.objects)
        faults += CheckObject(db, name, *object);
    for (const auto& [name, effect] : db.effects) {
        EXPECT_GT(effect->Count(), 0) << name;
        for (const auto& object : effect->objects)
            faults += CheckObject(db, name + "/" + (FXObjectKindWord(object->kind) ? FXObjectKindWord(object->kind) : "?"),
                                  *object);
    }
    // Texture lists and the lists of files to preload name files.
    for (const char* fileList : {"CachedImages", "CachedTextures", "fire_frames", "SampleSkybox", "IntroLoaderTextures"}) {
        FXInfoList* list = db.FindList(fileList);
        ASSERT_NE(list, nullptr) << fileList;
        for (const auto& item : list->items)
            faults += Unresolved(db, Ref::File, item->Count() > 0 ? item->GetString(0) : "");
    }
    EXPECT_EQ(faults, "");
    FXInfo::ResetParseError();
}

// The start-up pictures the loading tickers and the 2D backdrop show are
// images the engine reads: items 1, 2, 3, 6 and 7, the powered-by logo a
// DDS like the name the tickers fall back to.
TEST(SampleDefinitions, IntroPicturesAreImagesTheEngineReads)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    FXInfo::ResetParseError();
    FXInfo db;
    ASSERT_EQ(db.Load("dat/effects.dat"), 1);
    FXInfoList* list = db.FindList("IntroLoaderTextures");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->Count(), 8);
    EXPECT_STREQ(list->GetItem(2)->GetString(0), "images/powered.by.velk.dds");
    for (unsigned item : {1u, 2u, 3u, 6u, 7u}) {
        const char* name = list->GetItem(item)->GetString(0);
        ASSERT_NE(name, nullptr) << item;
        GImage image;
        EXPECT_GE(image.loadfile(name), 0) << name;
        EXPECT_GT(image.width, 0) << name;
        EXPECT_GT(image.height, 0) << name;
        if (std::strstr(name, ".dds")) {
            EXPECT_EQ(image.DecodeDDS(), 1) << name;  // real blocks, not just a header
        }
        image.Free();
    }
    FXInfo::ResetParseError();
}

// Every program of "ShaderList" names a vertex and a fragment factory the
// renderer knows and has its source for the headless render driver's
// program language, with and without lights; the glow and the shadow maps
// find theirs.
TEST(SampleDefinitions, ShaderListNamesKnownFactoriesAndPresentPrograms)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    FXInfo db;
    ASSERT_EQ(db.Load("dat/effects.dat"), 1);
    FXInfoList* list = db.FindList("ShaderList");
    ASSERT_NE(list, nullptr);
    const std::set<std::string> vertex = {"GenericVPClassFactory", "GenericV2PClassFactory", "Dot3ClassFactory",
                                          "Dot3V2PClassFactory", "GlowVPClassFactory", "ShadowBlurVPClassFactory",
                                          "OculusRiftDistortionVPClassFactory"};
    const std::set<std::string> fragment = {"GenericFPClassFactory", "GlowFPClassFactory",
                                            "ShadowBlurFPClassFactory", "OculusRiftDistortionFPClassFactory"};
    std::set<std::string> programs;
    for (const auto& item : list->items) {
        ASSERT_EQ(item->Count(), 3);
        std::string program = item->GetString(0);
        programs.insert(program);
        EXPECT_EQ(vertex.count(item->GetString(1)), 1u) << program;
        EXPECT_EQ(fragment.count(item->GetString(2)), 1u) << program;
        for (const char* form : {".hl", ".0lights.hl"})
            EXPECT_TRUE(rlExists((program + form).c_str())) << program << form;
    }
    for (const char* wanted : {"shaders/glow.cg", "shaders/shadow.cg", "shaders/shadowblur.cg"})
        EXPECT_EQ(programs.count(wanted), 1u) << wanted;
    FXInfo::ResetParseError();
}

// The binding opened on a host state with the sample's scripts, read from
// the sample archive as the client reads them.
class SampleBinding : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        ASSERT_EQ(archive_.opened, 0);
        gLuaArchiveLoading = 1;
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        testing::internal::CaptureStdout();
        iuplua_open(L);
        opened = testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        IupTest::TearDown();
        lua_close(L);
        gLuaArchiveLoading = 0;
    }

    // A button whose Lua object is the value the code leaves.
    Ihandle* ButtonWithObject(const char* code)
    {
        Ihandle* e = IupCreate("button");
        iuplua_setstate(L, e);
        iuplua_pushhandle(L, e);
        lua_setglobal(L, "button");
        std::string set = std::string("iup.iupSetTable(button, ") + code + ")";
        EXPECT_EQ(luaL_dostring(L, set.c_str()), 0) << lua_tostring(L, -1);
        return e;
    }

    // The button's "action" callback as its stub raises it; what the
    // handler printed goes to `printed`.
    int RaiseAction(Ihandle* e)
    {
        testing::internal::CaptureStdout();
        lua_State* state = iuplua_callbackbegin(e, "action");
        int result = state ? iuplua_callbackend(state, 0) : -100;
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    SampleArchive archive_;
    lua_State* L = nullptr;
    std::string opened, printed;
};

TEST_F(SampleBinding, OpensWithoutErrorAndDefinesTheResultConstants)
{
    EXPECT_EQ(opened, "");
    ASSERT_EQ(luaL_dostring(L, "return type(iup.callbackhandler), type(iup._ERRORMESSAGE), "
                               "iup.IGNORE, iup.DEFAULT, iup.CLOSE, iup.CONTINUE"),
              0);
    EXPECT_STREQ(lua_tostring(L, -6), "function");
    EXPECT_STREQ(lua_tostring(L, -5), "function");
    EXPECT_EQ(lua_tointeger(L, -4), IUP_IGNORE);
    EXPECT_EQ(lua_tointeger(L, -3), IUP_DEFAULT);
    EXPECT_EQ(lua_tointeger(L, -2), IUP_CLOSE);
    EXPECT_EQ(lua_tointeger(L, -1), IUP_CONTINUE);
}

// The sample's start-up script gives the client's protected calls their
// message handler: a failing call reports its stack trace, not "error in
// error handling".
TEST_F(SampleBinding, ProtectedCallsReportTheStackTrace)
{
    ASSERT_EQ(DoLuaFile(L, "lua/datagen/makeobjtable_direct.lua"), 0);
    ASSERT_EQ(luaL_loadstring(L, "local function inner() notDefinedAnywhere() end inner()"), 0);
    testing::internal::CaptureStdout();
    EXPECT_NE(CallWithTraceback(L, 0, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("attempt to call global 'notDefinedAnywhere'"), std::string::npos) << out;
    EXPECT_NE(out.find("stack traceback:"), std::string::npos) << out;
    EXPECT_EQ(out.find("error in error handling"), std::string::npos) << out;
}

TEST_F(SampleBinding, CallbacksReachTheObjectsMethod)
{
    struct Case {
        const char* object;
        int result;
        const char* printed; // a part of what is printed, "" for nothing
    } const cases[] = {
        {"{action = function(self) return iup.CLOSE end}", IUP_CLOSE, ""},
        // The method is called on the object itself.
        {"{n = 7, action = function(self) return self.n end}", 7, ""},
        {"{action = function(self) end}", IUP_DEFAULT, ""},
        {"{}", IUP_DEFAULT, ""},
        {"{action = 'not a function'}", IUP_DEFAULT, ""},
        {"'not a table'", IUP_DEFAULT, ""},
        // An error is reported with where it was raised, and the callback
        // gives the default result.
        {"{action = function(self) error('broken button') end}", IUP_DEFAULT, "lua error: "},
        {"{action = function(self) error({}) end}", IUP_DEFAULT, "(error with no message)"},
    };
    for (const Case& c : cases) {
        Ihandle* e = ButtonWithObject(c.object);
        EXPECT_EQ(RaiseAction(e), c.result) << c.object;
        if (*c.printed == '\0')
            EXPECT_EQ(printed, "") << c.object;
        else
            EXPECT_NE(printed.find(c.printed), std::string::npos) << c.object << ": " << printed;
        EXPECT_EQ(lua_gettop(L), 0) << c.object;
        IupDestroy(e);
    }
    Ihandle* e = ButtonWithObject("{action = function(self) error('broken button') end}");
    RaiseAction(e);
    EXPECT_NE(printed.find("broken button"), std::string::npos) << printed;
    EXPECT_NE(printed.find("stack traceback"), std::string::npos) << printed;
    IupDestroy(e);
}

// ---- input files: default bindings, controller profiles, touch envelope

std::string SampleText(const char* name)
{
    RaylibView view;
    std::string text;
    if (rlViewFile(name, &view))
        text.assign(reinterpret_cast<const char*>(view.data), view.size);
    rlReleaseView(&view);
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line[0] != ';')
            lines.push_back(line);
    return lines;
}

TEST(SampleInput, DefaultBindingsNameRealKeys)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    const std::vector<std::string> lines = Lines(SampleText("dat/wgaf.cfg.master"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string command, key;
        words >> command >> key;
        if (command == "alias")
            continue;
        ASSERT_EQ(command, "bind") << line;
        if (key.size() == 3 && key.front() == '"' && key.back() == '"')
            key = key.substr(1, 1);
        EXPECT_NE(static_cast<uint32_t>(InputNameToCode(key.c_str())), 0u) << line;
    }
}

TEST(SampleInput, ProfilesUseOnlyKeysTheReaderKnows)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    static const char* const kPrefixes[] = {"x", "y", "z", "Rx", "Ry", "Rz", "Ru", "Rv", "A", "B",
                                            "C", "D", "E", "F", "G", "H", "I", "J"};
    static const char* const kSuffixes[] = {"axisinvert", "axiscenter", "axisdeadzone", "axismindeadzone",
                                            "axissaturation", "axisminsaturation"};
    std::set<std::string> known = {"enabled", "binds"};
    for (int i = 0; i < kJoystickInputNameCount; ++i)
        known.insert(joystickInputNames[i].name);
    for (const char* p : kPrefixes)
        for (const char* q : kSuffixes)
            known.insert(std::string(p) + q);
    int sections = 0;
    for (const std::string& line : Lines(SampleText("dat/joyprofiles.ini"))) {
        if (line.front() == '[') {
            ++sections;
            continue;
        }
        EXPECT_TRUE(known.count(line.substr(0, line.find('=')))) << line;
    }
    EXPECT_GE(sections, 2);
}

TEST(SampleInput, TouchEnvelopeRisesFromZeroToOne)
{
    SampleArchive archive;
    ASSERT_EQ(archive.opened, 0);
    RaylibFile* file = rlfopen("envelope/joystick.mot", "rb", nullptr);
    ASSERT_NE(file, nullptr);
    NQEnvelope envelope(1, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(envelope.Read(file), 1);
    rlfclose(file);
    ASSERT_FALSE(envelope.Keys().empty());
    EXPECT_FLOAT_EQ(envelope.Evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(envelope.Evaluate(1.0f), 1.0f);
    float previous = 0.0f;
    for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
        float v = envelope.Evaluate(t);
        EXPECT_GE(v, previous) << t;
        previous = v;
    }
}

} // namespace
