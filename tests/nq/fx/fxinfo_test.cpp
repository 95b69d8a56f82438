// The effects database: statements, typed objects, inheritance, duplicates,
// lists, backgrounds, error messages and the sticky error state, file loading
// through the archive layer, and run-time definitions.
#include <string>

#include <gtest/gtest.h>

#include "nq/fx/fxinfo.h"
#include "nq/kernel/raylib.h"
#include "testlog.h"

namespace {

// The parse-error flag lives on FXInfo, not on the instance, so it is cleared before and after
// each test to stop one test's failure leaking into the next. TearDown also removes the memory
// files the test added.
class FXInfoTest : public testing::Test {
protected:
    void SetUp() override { FXInfo::ResetParseError(); }
    void TearDown() override
    {
        FXInfo::ResetParseError();
        for (const std::string& name : files)
            rlRemoveMemoryFile(name.c_str());
    }
    // Loads text; true when it parsed without error.
    bool Parse(const std::string& text)
    {
        // LoadFromMemory is expected to return 1 even for malformed text; success is judged by
        // loaded and the error flag instead.
        EXPECT_EQ(db.LoadFromMemory(text.data(), text.size()), 1);
        return db.loaded == 1 && !FXInfo::ParseErrorSet();
    }
    void AddFile(const std::string& name, const std::string& text)
    {
        rlAddMemoryFile(name.c_str(), text.data(), text.size());
        files.push_back(name);
    }
    // The text logged after "Error in effects.dat file:\n".
    std::string ErrorMessage() const
    {
        for (size_t i = 0; i + 1 < log.lines.size(); ++i)
            if (log.lines[i] == "Error in effects.dat file:\n")
                return log.lines[i + 1];
        return "<none>";
    }

    RecordingLog log;
    ScopedGameLog scoped{&log};
    FXInfo db;
    std::vector<std::string> files;
};

// A lone "}" between statements does not fail the parse. A group named inside an effect is moved
// to the object table. Each list item splits into blank-separated words, with punctuation as a
// word of its own. A background keeps repeated parameters in order and its "-" blocks as maps.
TEST_F(FXInfoTest, StatementsFillTheirMaps)
{
    ASSERT_TRUE(Parse("# a comment line with \"quotes\" and , ; signs\n"
                      "FXMat \"Glow\" { RGBInitial = \"1 0.5 0\"; Blend = \"oneone\"; }\n"
                      "Explosion \"Boom\" {\n"
                      "  FXEmitterExplosion { Rate = \"10\"; }\n"
                      "  FXPGroupSprite \"BoomSparks\" { Size = \"2\"; }\n"
                      "  FXMat { QualityShutoff = \"2\"; }\n"
                      "}\n"
                      "Exhaust \"Trail\" { }\n"
                      "}\n"
                      "InfoList \"CachedImages\" { - \"a.png b.png\"; - \"\"; - \"x , y\"; }\n"
                      "Background \"Nebula\" { Sky = \"blue\"; Sky = \"red\"; - Fog { Density = \"0.5\"; } }\n"));
    const FXInfoObject* glow = db.FindObject("Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->kind, FXMat);
    EXPECT_STREQ(glow->GetParam("RGBInitial"), "1 0.5 0");
    EXPECT_EQ(glow->GetParam("Missing"), nullptr);
    EXPECT_EQ(glow->GetParam(nullptr), nullptr);

    const FXEffectDef* boom = db.FindEffect("Boom");
    ASSERT_NE(boom, nullptr);
    ASSERT_EQ(boom->Count(), 2);  // the named group moved to the objects
    EXPECT_EQ(boom->GetObject(0)->kind, FXEmitterExplosion);
    EXPECT_EQ(boom->GetObject(1)->kind, FXMat);
    EXPECT_EQ(boom->GetObject(2), nullptr);
    EXPECT_EQ(boom->GetObject(-1), nullptr);
    ASSERT_NE(db.FindObject("BoomSparks"), nullptr);
    EXPECT_EQ(db.FindObject("BoomSparks")->kind, FXPGroupSprite);
    EXPECT_NE(db.FindEffect("Trail"), nullptr);

    FXInfoList* list = db.FindList("CachedImages");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_STREQ(list->GetItem(0)->GetString(1), "b.png");
    EXPECT_EQ(list->GetItem(1)->Count(), 0);
    EXPECT_STREQ(list->GetItem(2)->GetString(1), ",");  // punctuation is a word of its own
    EXPECT_EQ(list->GetItem(0)->GetString(2), nullptr);

    const FXInfoBackground* bg = db.backgrounds.at("Nebula").get();
    ASSERT_EQ(bg->params.size(), 2u);  // repeated single parameters kept
    EXPECT_EQ(bg->params[1].value, "red");
    ASSERT_EQ(bg->blocks.size(), 1u);
    EXPECT_EQ(bg->blocks[0].params.at("Density"), "0.5");
    EXPECT_EQ(db.FindList(nullptr), nullptr);
    EXPECT_EQ(db.FindEffect("Nope"), nullptr);
}

// Quoted values are kept verbatim: leading and trailing blanks, embedded line breaks and the empty
// string.
TEST_F(FXInfoTest, ValuesKeepTheirBlanksAndLineBreaks)
{
    ASSERT_TRUE(Parse("FXMat \"V\" { A = \" 1 2\n3 \"; E = \"\"; P = \"images/a_b-c.png\"; }"));
    const FXInfoObject* v = db.FindObject("V");
    EXPECT_STREQ(v->GetParam("A"), " 1 2\n3 ");
    EXPECT_STREQ(v->GetParam("E"), "");
    EXPECT_STREQ(v->GetParam("P"), "images/a_b-c.png");
}

// A repeated key keeps its first value and logs a warning prefixed with the object's name, or with
// the kind word when the object is unnamed.
TEST_F(FXInfoTest, DuplicateParameterKeepsTheFirstAndWarns)
{
    ASSERT_TRUE(Parse("FXMat \"A\" { X = \"1\"; X = \"2\"; }\n"
                      "FXMat { Y = \"1\"; Y = \"2\"; }\n"));
    EXPECT_STREQ(db.FindObject("A")->GetParam("X"), "1");
    EXPECT_TRUE(log.HasLine("Warning in effects.dat\n"));
    EXPECT_TRUE(log.HasLine("A/Duplicate parameter 'X' = '2'\n"));
    EXPECT_TRUE(log.HasLine("FXMat/Duplicate parameter 'Y' = '2'\n"));  // unnamed: the kind word
}

// B derives from A: it keeps A's Z, takes its own last X (5), and drops Y because A does not
// define Y. Repeats within a derived object overwrite without any warning.
TEST_F(FXInfoTest, DerivedObjectTakesOnlyParametersItsBaseDefines)
{
    ASSERT_TRUE(Parse("FXMat \"A\" { X = \"1\"; Z = \"9\"; }\n"
                      "FXPGroupSprite \"B\" : \"A\" { X = \"3\"; Y = \"4\"; X = \"5\"; }\n"));
    const FXInfoObject* b = db.FindObject("B");
    EXPECT_EQ(b->kind, FXPGroupSprite);  // the kind is not inherited
    EXPECT_STREQ(b->GetParam("X"), "5");  // the last one wins, no warning
    EXPECT_EQ(b->GetParam("Y"), nullptr);
    EXPECT_STREQ(b->GetParam("Z"), "9");
    EXPECT_STREQ(db.FindObject("A")->GetParam("X"), "1");
    EXPECT_FALSE(log.Contains("Duplicate"));
}

// Bases are looked up across earlier loads. An undefined base is logged but is not a parse error,
// and the object keeps its own parameters.
TEST_F(FXInfoTest, BaseFromAnEarlierFileAndUndefinedBase)
{
    ASSERT_TRUE(Parse("FXMat \"A\" { X = \"1\"; }"));
    ASSERT_TRUE(Parse("FXMat \"B\" : \"A\" { X = \"2\"; }\n"
                      "FXMat \"C\" : \"Nobody\" { Y = \"3\"; }\n"));
    EXPECT_STREQ(db.FindObject("B")->GetParam("X"), "2");
    EXPECT_STREQ(db.FindObject("C")->GetParam("Y"), "3");
    EXPECT_TRUE(log.Contains("base 'Nobody'"));
}

// Redefining "A" inside effect F replaces the earlier A wholesale, so X is gone. Redefining E
// replaces its two objects with one.
TEST_F(FXInfoTest, LaterDefinitionReplacesTheWholeEntry)
{
    ASSERT_TRUE(Parse("FXMat \"A\" { X = \"1\"; Y = \"1\"; }\n"
                      "Effect \"E\" { FXMat { } FXMat { } }\n"
                      "Effect \"F\" { FXMat \"A\" { Z = \"1\"; } }\n"
                      "Effect \"E\" { FXMat { } }\n"));
    EXPECT_EQ(db.FindObject("A")->GetParam("X"), nullptr);  // no merging
    EXPECT_STREQ(db.FindObject("A")->GetParam("Z"), "1");
    EXPECT_EQ(db.FindEffect("E")->Count(), 1);
}

// Malformed input: the logged message and an emptied database.
struct BadCase {
    const char* text;
    const char* message;
};

class FXInfoErrorTest : public FXInfoTest, public testing::WithParamInterface<BadCase> {};

// An earlier successful load shows that a failure empties the entire database, not just the new
// text, and sets loaded back to 0.
TEST_P(FXInfoErrorTest, ReportsTheMessageAndClearsTheDatabase)
{
    ASSERT_TRUE(Parse("FXMat \"Earlier\" { X = \"1\"; }"));
    EXPECT_FALSE(Parse(GetParam().text));
    EXPECT_EQ(ErrorMessage(), GetParam().message);
    EXPECT_EQ(db.loaded, 0);
    EXPECT_EQ(db.FindObject("Earlier"), nullptr);
    EXPECT_TRUE(db.objects.empty() && db.effects.empty() && db.lists.empty() && db.backgrounds.empty());
}

// Each message begins with the slash-joined context at the failure, with the kind word standing in
// where a name is missing. In most cases it continues with input text near the failure.
const BadCase kBadCases[] = {
    // a malformed parameter inside an unnamed object of an effect
    {"Explosion \"E\" {\n FXEmitterExplosion { P = \"1\" }\n next line\n}\n",
     "Explosion/E/FXEmitterExplosion/P\n next line\n"},
    // a value with a comma
    {"FXMat \"A\" { X = \"1, 2\";\n}\nline two\n", "FXMat/A/X\n}\n"},
    // a comment inside braces
    {"FXMat \"A\" {\n# no\nX = \"1\"; }\n", "FXMat/A/#\nX = \"1\"; }\n"},
    // a file that ends inside a body
    {"FXMat \"A\" { X = \"1\";", "FXMat/A/\n\n"},
    // an unknown kind word
    {"FXBogus \"A\" { }\nafter\n", "FXBogus/FXBogus/FXBogus\nafter\n"},
    // a header whose name lacks its closing quote
    {"FXMat \"A { }\nafter\n", "FXMat/FXMat/FXMat\nafter\n"},
    // a malformed base clause: the kind word and "/" only
    {"FXMat \"A\" { X = \"1\"; }\nFXMat \"B\" : A { }\n", "FXMat/FXMat/"},
    // a list body token that is not "-"
    {"InfoList \"L\" { + \"a\"; }\nafter\n", "InfoList/L/L\nafter\n"},
    // a list item without its closing ";"
    {"InfoList \"L\" { - \"a\" }\nafter\n", "InfoList/L/string\nafter\n"},
    // a background block name without a brace
    {"Background \"B\" { - Fog X }\nafter\n", "Background/B/Fog/Fog\nafter\n"},
    // an effect header without a brace
    {"Effect \"E\" FXMat { }\nafter\n", "Effect/E/E\nafter\n"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, FXInfoErrorTest, testing::ValuesIn(kBadCases));

// The context (200-character name) plus the following input lines are longer than 255 characters;
// the logged message is expected to be cut to exactly 255.
TEST_F(FXInfoTest, MessageIsCutTo255Characters)
{
    std::string longLine(70, 'x');
    std::string name(200, 'n');
    EXPECT_FALSE(Parse("FXMat \"" + name + "\" {\n" + name.substr(0, 100) + " X\n" + longLine + "\n}"));
    EXPECT_EQ(ErrorMessage().size(), 255u);
    EXPECT_EQ(ErrorMessage().rfind("FXMat/" + name.substr(0, 20), 0), 0u);
}

// Load(nullptr) reads dat/effects.dat, whose missing ";" fails the parse. It still returns 1
// because the file was read. The error flag then sticks, so loading a valid file returns 0 and
// adds nothing until ResetParseError.
TEST_F(FXInfoTest, ErrorStateSticksForTheRestOfTheRun)
{
    AddFile("dat/materials.dat", "FXMat \"M\" { X = \"1\"; }");
    AddFile("dat/effects.dat", "FXMat \"A\" { X = \"1\" }");
    EXPECT_EQ(db.Load(nullptr), 1);  // read (and failed): 1
    EXPECT_TRUE(FXInfo::ParseErrorSet());
    EXPECT_TRUE(log.Contains("the effects database was cleared"));
    EXPECT_EQ(db.Load("dat/materials.dat"), 0);
    EXPECT_EQ(db.FindObject("M"), nullptr);
    EXPECT_TRUE(db.objects.empty());
}

// The later file's A replaces the first, so X becomes 2. A missing file returns 0 and logs, but
// leaves the loaded data in place. Clear empties everything and resets loaded.
TEST_F(FXInfoTest, LoadThroughTheArchiveLayer)
{
    AddFile("dat/effects.dat", "FXMat \"A\" { X = \"1\"; }");
    AddFile("dat/effectcomponents.dat", "FXMat \"A\" { X = \"2\"; }");
    EXPECT_EQ(db.Load(nullptr), 1);
    EXPECT_EQ(db.Load("dat/effectcomponents.dat"), 1);
    EXPECT_STREQ(db.FindObject("A")->GetParam("X"), "2");
    EXPECT_EQ(db.loaded, 1);
    EXPECT_EQ(db.Load("dat/missing.dat"), 0);
    EXPECT_TRUE(log.HasLine("\nFXInfo: Error opening 'dat/missing.dat'.\n"));
    EXPECT_NE(db.FindObject("A"), nullptr);
    db.Clear();
    EXPECT_EQ(db.loaded, 0);
    EXPECT_TRUE(db.objects.empty());
}

// A value of 254 characters is kept and one of 255 fails. A 256-character name fails too. The flag
// is reset in between because it is sticky.
TEST_F(FXInfoTest, TokenAndValueLimits)
{
    std::string value254(254, 'v');
    ASSERT_TRUE(Parse("FXMat \"A\" { X = \"" + value254 + "\"; }"));
    EXPECT_EQ(std::string(db.FindObject("A")->GetParam("X")), value254);
    EXPECT_FALSE(Parse("FXMat \"B\" { X = \"" + value254 + "v\"; }"));
    FXInfo::ResetParseError();
    EXPECT_FALSE(Parse("FXMat \"" + std::string(256, 'n') + "\" { }"));
}

// The size passed includes the embedded NUL, which is read as whitespace, so B after it is still
// parsed.
TEST_F(FXInfoTest, NulBytesCountAsWhiteSpace)
{
    std::string text = "FXMat \"A\" { X = \"1\"; }";
    text += '\0';
    text += "FXMat \"B\" { }";
    ASSERT_TRUE(Parse(text));
    EXPECT_NE(db.FindObject("B"), nullptr);
}

// Asking for index 7 of a two-item list appends exactly one empty item, at index 2, and returns
// it.
TEST_F(FXInfoTest, GetItemPastTheEndAppendsOneItem)
{
    ASSERT_TRUE(Parse("InfoList \"L\" { - \"a\"; - \"b\"; }"));
    FXInfoList* list = db.FindList("L");
    FXStringList* added = list->GetItem(7);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetItem(2), added);
    EXPECT_EQ(added->Count(), 0);
}

// Setting an existing key replaces its value, and a null key is ignored, so one parameter remains.
TEST_F(FXInfoTest, SetParamReplacesOrAdds)
{
    FXInfoObject obj(FXMat, "O");
    obj.SetParam("X", "1");
    obj.SetParam("X", "2");
    obj.SetParam(nullptr, "3");
    EXPECT_STREQ(obj.GetParam("X"), "2");
    EXPECT_EQ(obj.params.size(), 1u);
}

// The first Define only creates the empty effect. Later calls append an FXMat holding the
// parameter. "Explosion" with no parameter appends an empty object, and "Exhaust" with a parameter
// sets it on the last object.
TEST_F(FXInfoTest, DefineEffect)
{
    db.Define("Effect", "E", "QualityShutoff", "2");
    ASSERT_NE(db.FindEffect("E"), nullptr);
    EXPECT_EQ(db.FindEffect("E")->Count(), 0);  // only created
    db.Define("Effect", "E", "QualityShutoff", "2");
    ASSERT_EQ(db.FindEffect("E")->Count(), 1);
    EXPECT_EQ(db.FindEffect("E")->GetObject(0)->kind, FXMat);
    EXPECT_STREQ(db.FindEffect("E")->GetObject(0)->GetParam("QualityShutoff"), "2");
    db.Define("Explosion", "E", nullptr, nullptr);  // a new empty object
    db.Define("Exhaust", "E", "Rate", "5");           // set on the last one
    ASSERT_EQ(db.FindEffect("E")->Count(), 2);
    EXPECT_STREQ(db.FindEffect("E")->GetObject(1)->GetParam("Rate"), "5");
}

// Defining a list creates it empty, and a later define appends the value split into words; the
// parameter name is ignored. For an object, a null value makes the parameter name a base to derive
// from. An existing object accepts parameters whatever kind is given, and an unknown kind creates
// nothing.
TEST_F(FXInfoTest, DefineListAndObjects)
{
    db.Define("InfoList", "L", nullptr, "a b");
    EXPECT_EQ(db.FindList("L")->Count(), 0);
    db.Define("TextureList", "L", "ignored", "tex.png , x");
    ASSERT_EQ(db.FindList("L")->Count(), 1);
    EXPECT_EQ(db.FindList("L")->GetItem(0)->Count(), 3);
    EXPECT_STREQ(db.FindList("L")->GetItem(0)->GetString(1), ",");

    ASSERT_TRUE(Parse("FXMat \"Base\" { Texture = \"a.png\"; Blend = \"one\"; }"));
    db.Define("FXMat", "Derived", "Base", nullptr);
    db.Define("FXMat", "Derived", "Texture", "b.png");
    const FXInfoObject* d = db.FindObject("Derived");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetParam("Texture"), "b.png");
    EXPECT_STREQ(d->GetParam("Blend"), "one");
    EXPECT_STREQ(db.FindObject("Base")->GetParam("Texture"), "a.png");
    db.Define("FXPGroupSprite", "Base", "Size", "3");  // existing object, whatever its kind
    EXPECT_STREQ(db.FindObject("Base")->GetParam("Size"), "3");
    db.Define("NoSuchKind", "New", nullptr, nullptr);
    EXPECT_EQ(db.FindObject("New"), nullptr);
}

// Kind words are case-sensitive, and null maps to unknown. Every kind from 1 to 22 with a
// non-empty word maps back to itself; kind 9's word is empty and is skipped.
TEST(FXObjectKindTest, KindWords)
{
    EXPECT_EQ(FXObjectKindOf("FXMat"), FXMat);
    EXPECT_EQ(FXObjectKindOf("FXContinuousTexLine"), FXContinuousTexLine);
    EXPECT_EQ(FXObjectKindOf("fxmat"), FXKindUnknown);
    EXPECT_EQ(FXObjectKindOf(nullptr), FXKindUnknown);
    for (int kind = 1; kind <= 22; ++kind)
        if (*FXObjectKindWord(kind)) {
            EXPECT_EQ(FXObjectKindOf(FXObjectKindWord(kind)), kind);
        }
    EXPECT_STREQ(FXObjectKindWord(9), "");
}

} // namespace
