// The LED resource reader: element expressions, names, attribute blocks,
// class formats, the error messages and the names it refuses to open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iuptest.h"
#include "nq/kernel/raylib.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Every file goes in as a memory entry of the resource layer, the way the
// game's archives hold them.
class LedTest : public IupTest {
protected:
    // Memory entries are removed before the base TearDown so no test sees another's files.
    void TearDown() override
    {
        for (const std::string& name : files_)
            rlRemoveMemoryFile(name.c_str());
        IupTest::TearDown();
    }

    void AddFile(const std::string& name, const std::string& text)
    {
        // ASSERT stops the test if the resource layer refuses the entry; the name is kept for
        // removal in TearDown.
        ASSERT_EQ(rlAddMemoryFile(name.c_str(), text.data(), text.size()), 0);
        files_.push_back(name);
    }

    // Loads text as "ui/test.led": "" on success, else the message.
    std::string Load(const std::string& text)
    {
        // Each call adds ui/test.led again with new text; the reader's printed report is captured
        // and dropped, leaving only the returned message.
        AddFile("ui/test.led", text);
        testing::internal::CaptureStdout();
        const char* message = IupLoad("ui/test.led");
        testing::internal::GetCapturedStdout();
        return message ? message : "";
    }

    // Turns a missing TITLE into "(null)" so it can be compared as a string.
    static std::string Title(Ihandle* e)
    {
        const char* title = IupGetAttribute(e, "TITLE");
        return title ? title : "(null)";
    }

    std::vector<std::string> files_;
};

std::string Error(int line, const std::string& detail)
{
    return "led(ui/test.led): bad input at line " + std::to_string(line) + " - " + detail + "\n";
}

TEST_F(LedTest, NamedDialogOfABoxIsBuiltAndRegistered)
{
    ASSERT_EQ(Load("dlg = dialog(vbox(label(\"Name\"), button(\"Ok\", do_ok)))\n"), "");
    Ihandle* dialog = IupGetHandle("dlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(IupGetType(dialog), "dialog");
    Ihandle* box = iupFirstChild(dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(IupGetType(box), "vbox");
    // The box built by the reader has no ALIGNMENT set on itself.
    EXPECT_EQ(iupGetOwnEnv(box, "ALIGNMENT"), nullptr);
    Ihandle* label = iupFirstChild(box);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(IupGetType(label), "label");
    EXPECT_EQ(Title(label), "Name");
    Ihandle* button = IupGetBrother(label);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Title(button), "Ok");
    // The identifier after the title becomes ACTION, the name the callback is later looked up by.
    EXPECT_STREQ(IupGetAttribute(button, "ACTION"), "do_ok");
    EXPECT_EQ(IupGetBrother(button), nullptr);
}

TEST_F(LedTest, EveryKeywordBuildsItsElement)
{
    ASSERT_EQ(Load(R"(
        c = color(10, 20, 300)
        cv = canvas(draw)    f = fill()    u = user()    s = separator()
        l = list(pick)       t = text(edit)    m = multiline(edit2)
        tg = toggle("On", flip)
        fr = frame(label("in frame"))
        r = radio(hbox(toggle("a", x), toggle("b", y)))
        z = zbox(fill(), fill())
        mn = menu(item("Open", do_open), separator(), submenu("More", menu(item("Quit", do_quit))))
        hk = hotkeys("K_a", act_a, "K_b", act_b)
    )"), "");
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {{"c", "color"},  {"cv", "canvas"},  {"f", "fill"},     {"u", "user"},   {"s", "separator"},
                          {"l", "list"},   {"t", "text"},     {"m", "multiline"}, {"tg", "toggle"}, {"fr", "frame"},
                          {"r", "radio"},  {"z", "zbox"},     {"mn", "menu"},    {"hk", "keyaction"}};
    for (const Case& c : cases) {
        Ihandle* e = IupGetHandle(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(IupGetType(e), c.type) << c.name;
    }
    // color(10, 20, 300) stores its third number under the attribute "0 0 255", kept as 300 rather
    // than reduced to a byte.
    EXPECT_STREQ(IupGetAttribute(IupGetHandle("c"), "0 0 255"), "300");
    EXPECT_STREQ(IupGetAttribute(IupGetHandle("cv"), "ACTION"), "draw");
    EXPECT_STREQ(IupGetAttribute(IupGetHandle("tg"), "ACTION"), "flip");
    // hotkeys builds a keyaction element with a null data pointer.
    EXPECT_EQ(IupGetHandle("hk")->data, nullptr);
    // Boxes built by the reader carry no alignment of their own.
    Ihandle* hbox = iupFirstChild(IupGetHandle("r"));
    EXPECT_STREQ(IupGetType(hbox), "hbox");
    EXPECT_EQ(iupGetOwnEnv(hbox, "ALIGNMENT"), nullptr);
    EXPECT_EQ(iupGetOwnEnv(IupGetHandle("z"), "ALIGNMENT"), nullptr);
    // The submenu is the menu's third child, after the item and the separator.
    Ihandle* submenu = IupGetBrother(IupGetBrother(iupFirstChild(IupGetHandle("mn"))));
    EXPECT_STREQ(IupGetType(submenu), "submenu");
    // Inside the submenu is its menu, whose first child is the Quit item.
    EXPECT_EQ(Title(iupFirstChild(iupFirstChild(submenu))), "Quit");
}

TEST_F(LedTest, ImagePixelsAreStoredAsBytesRowByRow)
{
    // Six values fill a 3 by 2 image row by row; 256 is stored as a byte and reads back as 0.
    ASSERT_EQ(Load("img = image(3, 2, 0,1,2, 255,256,7)"), "");
    Ihandle* image = IupGetHandle("img");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(IupGetAttribute(image, "WIDTH"), "3");
    EXPECT_STREQ(IupGetAttribute(image, "HEIGHT"), "2");
    const unsigned char expected[] = {0, 1, 2, 255, 0, 7};
    ASSERT_NE(iupGetImageData(image), nullptr);
    EXPECT_EQ(memcmp(iupGetImageData(image), expected, sizeof expected), 0);
}

TEST_F(LedTest, AttributeBlocksApplyToTheElement)
{
    // The block's TITLE overrides the positional "t", a ']' inside a quoted value does not end the
    // block, and keywords match in any case with spaces around the block.
    ASSERT_EQ(Load("l = label[TITLE=\"over\", TIP=\"a]b\", FGCOLOR=\"1 2 3\"](\"t\")\n"
                   "b = BUTTON [SIZE=10x20] (\"x\", act)"),
              "");
    Ihandle* label = IupGetHandle("l");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Title(label), "over");
    EXPECT_STREQ(IupGetAttribute(label, "TIP"), "a]b");
    EXPECT_STREQ(IupGetAttribute(label, "FGCOLOR"), "1 2 3");
    EXPECT_STREQ(IupGetAttribute(IupGetHandle("b"), "SIZE"), "10x20");
}

TEST_F(LedTest, NamesKeywordsCommentsAndEscapes)
{
    // Lines starting with # or % are skipped; keywords ignore case; single quotes hold double
    // quotes; \n becomes a line feed while an unknown escape keeps just its letter; a repeated
    // name is bound to the newer element; two backslashes make a name with one; the byte after
    // HBOX(...) ends reading, so 'after' is never built.
    ASSERT_EQ(Load("# a comment ( with tokens\n"
                   "% another = one\n"
                   "first = LaBeL(\"one\")\n"
                   "second = label('say \"hi\"')\n"
                   "esc = label(\"a\\nb\\q\")\n"
                   "first = label(\"replaces\")\n"
                   "\\\\odd = label(\"odd\")\n"
                   "box = HBOX(second, esc)\x1a"
                   "after = label(\"never read\")"),
              "");
    EXPECT_EQ(Title(IupGetHandle("first")), "replaces");
    EXPECT_EQ(Title(IupGetHandle("second")), "say \"hi\"");
    EXPECT_EQ(Title(IupGetHandle("esc")), "a\nbq");
    Ihandle* box = IupGetHandle("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(iupFirstChild(box), IupGetHandle("second"));
    EXPECT_EQ(IupGetHandle("after"), nullptr);
    EXPECT_EQ(Title(IupGetHandle("\\odd")), "odd");
}

TEST_F(LedTest, ErrorsNameTheLineAndTheDetail)
{
    struct Case {
        const char* text;
        int line;
        const char* detail;
    };
    const Case cases[] = {
        {"dlg = dialog(label(\"a\")\n\nfill()", 3, "expected ) but found function name"},
        {"dialog(label(\"a\")", 1, "expected ) but found end of file"},
        {"dialog(nosuch)", 1, "symbol 'nosuch' not defined"},
        {"# one\n% two\nx = frame(nothing)", 3, "symbol 'nothing' not defined"},
        {"\"text\"", 1, "expected identifier but found string"},
        {"button(\"a\", \"b\")", 1, "expected identifier but found string"},
        {"label(x)", 1, "expected string but found identifier"},
        {"label[TITLE=x\n\n", 3, "missing ']'"},
        {"label[TITLE=\"]\"", 1, "missing ']'"},
        {"x = ", 1, "expected identifier but found end of file"},
        {"label \"a\")", 1, "expected ( but found string"},
        {"hbox()", 1, "expected identifier but found )"},
        {"hotkeys(\"K_a\")", 1, "expected , but found )"},
        {"image(2, 1, 5)", 1, "expected , but found )"},
        {"image(-1, 2)", 1, "image size -1 x 2 is not valid"},
        {"label(\"a\\\"b\")", 1, "expected ) but found identifier"},
        {"\x01", 1, "expected identifier but found ("},
        {"\x02", 1, "expected identifier but found )"},
        {"\x0f", 1, "expected identifier but found "},
        {"label(\"a\"", 1, "expected ) but found end of file"},
        // Lines: raw line feeds count, also inside strings; an escaped \n
        // does not; a line feed that ends an identifier counts once.
        {"label(\"a\nb\nc\" x", 3, "expected ) but found identifier"},
        {"x = label(\"a\\nb\") \\n\n y", 2, "symbol 'y' not defined"},
        {"label(\"a\" x\ny", 1, "expected ) but found identifier"},
        // The first error is the one reported.
        {"hbox(fill(), [abc", 1, "missing ']'"},
    };
    // Each case loads into the same ui/test.led and compares the whole message.
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.text), Error(c.line, c.detail)) << c.text;
}

TEST_F(LedTest, ElementsBuiltBeforeAnErrorStayAlive)
{
    EXPECT_EQ(Load("keep = label(\"kept\")\nbad = dialog(missing)"), Error(2, "symbol 'missing' not defined"));
    EXPECT_EQ(Title(IupGetHandle("keep")), "kept");
    EXPECT_EQ(IupGetHandle("bad"), nullptr);
}

TEST_F(LedTest, MissingAndRefusedFilesGiveLineZero)
{
    // A file that exists on disk is still refused by an absolute name or a
    // name that climbs out of the data directory.
    char path[] = "/tmp/ledtestXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x = label(\"disk\")", 17), 17);
    close(fd);
    // Climbs eight levels and then follows the absolute temporary path.
    const std::string relative = std::string("../../../../../../../..") + path;
    // A missing file, the absolute path, the climbing path, a path leaving through ui/.. and a
    // bare .. all give the same line-0 message.
    const std::string names[] = {"ui/nosuch.led", path, relative, "ui/../../x.led", ".."};
    std::vector<std::string> messages;
    testing::internal::CaptureStdout();
    for (const std::string& name : names) {
        const char* message = IupLoad(name.c_str());
        messages.push_back(message ? message : "(success)");
    }
    testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i], "led(" + names[i] + "): bad input at line 0 - cannot open file " + names[i] + "\n");
    // Nothing from the disk file was read, so x was never named.
    EXPECT_EQ(IupGetHandle("x"), nullptr);
    unlink(path);
}

// A class whose CREATE writes down the parameters it was given.
std::vector<std::string> gProbeParams;

// Records each parameter as "c:<type>" for a live element and "t:<text>" otherwise, stopping at
// the first null; a null list records "none". It returns a user element so the reader has
// something to name.
Ihandle* ProbeCreate(Iclass*, void** params)
{
    gProbeParams.clear();
    for (void** p = params; p && *p; ++p) {
        Ihandle* e = static_cast<Ihandle*>(*p);
        // Elements and strings share one void* list, so validity decides how each entry is read.
        if (qdIsValidHandle(e))
            gProbeParams.push_back(std::string("c:") + IupGetType(e));
        else
            gProbeParams.push_back(std::string("t:") + static_cast<const char*>(*p));
    }
    if (!params)
        gProbeParams.push_back("none");
    return IupUser();
}

TEST_F(LedTest, ClassFormatsReadTheirParameters)
{
    IupMatrixOpen();
    // After IupMatrixOpen the reader knows MATRIX and reads its identifier argument.
    ASSERT_EQ(Load("m = MATRIX(do_cell)"), "");
    ASSERT_NE(IupGetHandle("m"), nullptr);
    EXPECT_STREQ(IupGetType(IupGetHandle("m")), "matrix");
    // The game's classes without a format are built from no arguments.
    IupTreeOpen();
    IupProgressbarOpen();
    ASSERT_EQ(Load("t = tree() p = PROGRESSBAR()"), "");
    EXPECT_STREQ(IupGetType(IupGetHandle("t")), "tree");
    EXPECT_STREQ(IupGetType(IupGetHandle("p")), "progressbar");

    struct Case {
        const char* format;
        const char* text;
        std::vector<std::string> params;
    };
    // The class format decides what the reader parses: no format takes no arguments and CREATE
    // gets a null list; n reads an identifier, s a string, c an element; uppercase C and S take a
    // run of their kind (three elements, then the two strings after the first).
    const Case cases[] = {
        {nullptr, "Probe0()", {"none"}},
        {"n", "probe1(act)", {"t:act"}},
        {"sn", "probe2(\"title\", act)", {"t:title", "t:act"}},
        {"C", "probe3(label(\"a\"), fill(), vbox(fill()))", {"c:label", "c:fill", "c:vbox"}},
        {"sS", "probe4(\"a\", \"b\", \"c\")", {"t:a", "t:b", "t:c"}},
        {"cN", "probe5(fill(), x)", {"c:fill", "t:x"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "probe" + std::to_string(index++);
        // Each case makes a fresh class probe0, probe1 and so on with that format, then replaces
        // its CREATE with ProbeCreate.
        Iclass* ic = iupCpiCreateNewClass(name.c_str(), c.format);
        ASSERT_NE(ic, nullptr);
        iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(ProbeCreate));
        // Cleared so a Load that never reaches CREATE leaves an empty list.
        gProbeParams.clear();
        EXPECT_EQ(Load(std::string("p = ") + c.text), "") << c.text;
        EXPECT_EQ(gProbeParams, c.params) << c.text;
    }
    // Fixed parameters are required: probe2 with one argument fails at the ), and probe3 needs at
    // least one element.
    EXPECT_EQ(Load("probe2(\"title\")"), Error(1, "expected , but found )"));
    EXPECT_EQ(Load("probe3()"), Error(1, "expected identifier but found )"));
}

TEST_F(LedTest, BadClassFormatsAreProgrammingErrors)
{
    // The threadsafe style runs each death test in a freshly started child process.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // An empty format and an unknown letter both end the process through an assertion while
    // parsing.
    Iclass* empty = iupCpiCreateNewClass("emptyformat", "");
    Iclass* odd = iupCpiCreateNewClass("oddformat", "x");
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(odd, nullptr);
    AddFile("ui/empty.led", "emptyformat()");
    AddFile("ui/odd.led", "oddformat(a)");
    // The assertion report goes to standard output; the child sends it to
    // standard error, where the death test reads.
    EXPECT_DEATH((dup2(2, 1), IupLoad("ui/empty.led")), "iparse:121\nExpression: num_arg != 0");
    EXPECT_DEATH((dup2(2, 1), IupLoad("ui/odd.led")), "iparse:104\nExpression: 0");
}

TEST_F(LedTest, BoundsHoldForLongTokensAndDeepNesting)
{
    // Token text keeps 40960 characters; the rest of the string is dropped.
    ASSERT_EQ(Load("big = label(\"" + std::string(50000, 'x') + "\")"), "");
    EXPECT_EQ(Title(IupGetHandle("big")).size(), 40960u);

    // A name longer than any class name is an identifier; the message keeps
    // its detail to 255 characters.
    const std::string longName(300, 'n');
    const std::string message = Load("dialog(" + longName + ")");
    // The whole detail, quotes and "not defined" included, is cut to 255 characters, which here
    // also cuts the name itself.
    EXPECT_EQ(message, Error(1, ("symbol '" + longName + "' not defined").substr(0, 255)));

    // nested(d) builds d elements, d-1 frames around one fill: nested(2) is frame(fill()).
    auto nested = [](int depth) {
        std::string text;
        for (int i = 1; i < depth; ++i)
            text += "frame(";
        text += "fill()";
        text += std::string(depth - 1, ')');
        return text;
    };
    EXPECT_EQ(Load(nested(200)), "");
    // 200 levels are accepted and 201 refused.
    EXPECT_EQ(Load(nested(201)), Error(1, "elements nested deeper than 200 levels"));
    // A run of 100000 ( fails at the first unexpected token instead of nesting.
    EXPECT_EQ(Load("a = " + std::string(100000, '(')), Error(1, "expected identifier but found ("));
    std::string chain;
    for (int i = 0; i < 5000; ++i)
        chain += "n" + std::to_string(i) + " = ";
    // Each "name =" also counts as a level, so 5000 chained names reach the same 200-level limit.
    EXPECT_EQ(Load(chain + "fill()"), Error(1, "elements nested deeper than 200 levels"));
}

TEST_F(LedTest, ScriptsLoadThroughTableIup)
{
    AddFile("ui/good.led", "fromlua = label(\"hi\")");
    AddFile("ui/bad.led", "label(");
    // A separate state made here rather than a fixture's, so it is closed at the end.
    lua_State* L = NewLuaHostState();
    ASSERT_NE(L, nullptr);
    testing::internal::CaptureStdout();
    iuplua_open(L);
    const char* code =
        "return tostring(iup.Load('ui/good.led')), iup.Load('ui/bad.led'), iup.Load('/etc/passwd')";
    ASSERT_EQ(luaL_loadstring(L, code), 0);
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0) << lua_tostring(L, -1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(lua_tostring(L, 1), "nil");
    // With nothing after "label(" the reader expected a string.
    EXPECT_STREQ(lua_tostring(L, 2), "led(ui/bad.led): bad input at line 1 - expected string but found end of file\n");
    EXPECT_STREQ(lua_tostring(L, 3),
                 "led(/etc/passwd): bad input at line 0 - cannot open file /etc/passwd\n");
    EXPECT_EQ(Title(IupGetHandle("fromlua")), "hi");
    lua_close(L);
}

}  // namespace
