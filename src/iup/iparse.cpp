// The LED parser: IupLoad reads a file of element expressions and builds the
// elements at once, naming them in the name registry.
//
//   file     := { element } end
//   element  := keyword [ "[" attributes "]" ] "(" arguments ")"
//             | identifier "=" element      (names the element)
//             | identifier                  (the element of that name)
//
// The arguments of each keyword are in kBuilders below; a class's arguments
// follow its format: 'c' an element, 's' a string, 'n' a name, and a capital
// letter a list of one or more of them that ends the format. Numbers and
// names are identifier tokens.
//
// The first error stops the load; elements built before it stay alive and
// keep their names. Nesting is bounded so a deep file cannot exhaust the
// stack.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/ilex.h"
#include "iup/iup.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

namespace {

constexpr const char* kSource = "../iup/iparse";
constexpr int kMaxDepth = 200;
constexpr size_t kCreateNameLimit = 29;  // IupCreatev's longest name is one less

int gDepth = 0;
bool gLoading = false;

// Owned copies of token texts, freed when the builder returns: the
// constructors copy what they keep.
class Texts {
public:
    Texts() = default;
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;
    ~Texts()
    {
        for (char* t : texts_)
            NQFree(t);
    }
    char* Take()
    {
        texts_.push_back(iupLexName());
        return texts_.back();
    }

private:
    std::vector<char*> texts_;
};

int ParseElement(Ihandle** out);

int Comma() { return iupLexMatch(IUPLEX_TK_COMMA); }

// A token of the given code whose text is copied into texts.
int Text(int code, Texts& texts, char** out)
{
    if (!iupLexIs(code))
        return iupLexError(IUPLEX_NOTMATCH, code);
    *out = texts.Take();
    return iupLexAdvance();
}

int String(Texts& texts, char** out) { return Text(IUPLEX_TK_STR, texts, out); }
int Name(Texts& texts, char** out) { return Text(IUPLEX_TK_NAME, texts, out); }

int Number(int* out)
{
    if (!iupLexIs(IUPLEX_TK_NAME))
        return iupLexError(IUPLEX_NOTMATCH, IUPLEX_TK_NAME);
    *out = iupLexInt();
    return iupLexAdvance();
}

// element { "," element }
int ElementList(std::vector<Ihandle*>* children)
{
    do {
        Ihandle* child = nullptr;
        if (int error = ParseElement(&child))
            return error;
        children->push_back(child);
    } while (iupLexAccept(IUPLEX_TK_COMMA));
    return iupLexErrorCode();
}

// ---- Builders, one per keyword ------------------------------------------------------

int BuildColor(Ihandle** out)
{
    int r = 0, g = 0, b = 0;
    if (int error = Number(&r); error || (error = Comma()) || (error = Number(&g)) || (error = Comma()) ||
                                (error = Number(&b)))
        return error;
    *out = IupColor(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
    return IUPLEX_OK;
}

// The pixels are collected as they come, so a size the file cannot back
// costs nothing before the file runs out.
int BuildImage(Ihandle** out)
{
    int width = 0, height = 0;
    if (int error = Number(&width); error || (error = Comma()) || (error = Number(&height)))
        return error;
    if (width < 0 || height < 0)
        return iupLexError(IUPLEX_PARSEERROR, "image size %d x %d is not valid", width, height);
    const int64_t count = static_cast<int64_t>(width) * height;
    std::vector<unsigned char> pixels;
    for (int64_t i = 0; i < count; ++i) {
        int pixel = 0;
        if (int error = Comma(); error || (error = Number(&pixel)))
            return error;
        pixels.push_back(static_cast<unsigned char>(pixel));
    }
    *out = IupImage(static_cast<unsigned>(width), static_cast<unsigned>(height), pixels.data());
    return IUPLEX_OK;
}

// string "," name
template <Ihandle* (*Make)(const char*, const char*)>
int BuildTitled(Ihandle** out)
{
    Texts texts;
    char* title = nullptr;
    char* action = nullptr;
    if (int error = String(texts, &title); error || (error = Comma()) || (error = Name(texts, &action)))
        return error;
    *out = Make(title, action);
    return IUPLEX_OK;
}

template <Ihandle* (*Make)(const char*)>
int BuildAction(Ihandle** out)
{
    Texts texts;
    char* action = nullptr;
    if (int error = Name(texts, &action))
        return error;
    *out = Make(action);
    return IUPLEX_OK;
}

int BuildLabel(Ihandle** out)
{
    Texts texts;
    char* title = nullptr;
    if (int error = String(texts, &title))
        return error;
    *out = IupLabel(title);
    return IUPLEX_OK;
}

template <Ihandle* (*Make)(Ihandle*)>
int BuildContainer(Ihandle** out)
{
    Ihandle* child = nullptr;
    if (int error = ParseElement(&child))
        return error;
    *out = Make(child);
    return IUPLEX_OK;
}

template <Ihandle* (*Make)()>
int BuildPlain(Ihandle** out)
{
    *out = Make();
    return IUPLEX_OK;
}

// Boxes and menus get their type after their children; no ALIGNMENT is set.
template <Ihandle* (*SetType)(Ihandle*)>
int BuildBox(Ihandle** out)
{
    std::vector<Ihandle*> children;
    if (int error = ElementList(&children))
        return error;
    Ihandle* e = IupUser();
    if (!e)
        return IUPLEX_OK;
    for (Ihandle* child : children)
        IupAppend(e, child);
    *out = SetType(e);
    return IUPLEX_OK;
}

int BuildSubmenu(Ihandle** out)
{
    Texts texts;
    char* title = nullptr;
    Ihandle* child = nullptr;
    if (int error = String(texts, &title); error || (error = Comma()) || (error = ParseElement(&child)))
        return error;
    *out = IupSubmenu(title, child);
    return IUPLEX_OK;
}

// string "," name { "," string "," name }: the pairs are read, not kept.
int BuildHotkeys(Ihandle** out)
{
    do {
        Texts texts;
        char* key = nullptr;
        char* action = nullptr;
        if (int error = String(texts, &key); error || (error = Comma()) || (error = Name(texts, &action)))
            return error;
    } while (iupLexAccept(IUPLEX_TK_COMMA));
    if (int error = iupLexErrorCode())
        return error;
    *out = IupKeyAction(nullptr);
    return IUPLEX_OK;
}

// One parameter of a class format letter (lower case).
int ClassParameter(char letter, Texts& texts, std::vector<void*>* params)
{
    char* text = nullptr;
    Ihandle* child = nullptr;
    int error = IUPLEX_OK;
    switch (letter) {
    case 'c': error = ParseElement(&child); params->push_back(child); break;
    case 's': error = String(texts, &text); params->push_back(text); break;
    default:  error = Name(texts, &text); params->push_back(text); break;
    }
    return error;
}

bool IsFormatLetter(char c) { return c && strchr("csnCSN", c) != nullptr; }
bool IsListLetter(char c) { return c == 'C' || c == 'S' || c == 'N'; }

// A format is fixed by the code that registers the class, so a bad one is a
// programming error, not bad input.
void CheckFormat(const char* format)
{
    int count = 0;
    for (const char* f = format; *f; ++f) {
        if (!IsFormatLetter(*f))
            NQAssertFail("0", kSource, 104);
        ++count;
        if (IsListLetter(*f))
            break;
    }
    if (count == 0)
        NQAssertFail("num_arg != 0", kSource, 121);
}

Ihandle* CreateOfClass(Iclass* ic, void** params)
{
    const char* name = iupCpiGetClassName(ic);
    if (strlen(name) < kCreateNameLimit)
        return IupCreatev(name, params);
    return iupCpiCreate(ic, params);
}

int BuildControl(Iclass* ic, Ihandle** out)
{
    const char* format = iupCpiGetClassFormat(ic);
    if (!format) {
        *out = CreateOfClass(ic, nullptr);
        return IUPLEX_OK;
    }
    CheckFormat(format);
    Texts texts;
    std::vector<void*> params;
    for (const char* f = format; *f; ++f) {
        if (f != format)
            if (int error = Comma())
                return error;
        const char letter = static_cast<char>(*f | 0x20);
        if (int error = ClassParameter(letter, texts, &params))
            return error;
        if (IsListLetter(*f)) {
            while (iupLexAccept(IUPLEX_TK_COMMA))
                if (int error = ClassParameter(letter, texts, &params))
                    return error;
            if (int error = iupLexErrorCode())
                return error;
            break;
        }
    }
    params.push_back(nullptr);
    *out = CreateOfClass(ic, params.data());
    return IUPLEX_OK;
}

typedef int (*Builder)(Ihandle** out);
struct KeywordBuilder {
    IupTypeIndex type;
    Builder build;
};
const KeywordBuilder kBuilders[] = {
    {IUP_TYPE_COLOR, BuildColor},
    {IUP_TYPE_IMAGE, BuildImage},
    {IUP_TYPE_BUTTON, BuildTitled<IupButton>},
    {IUP_TYPE_CANVAS, BuildAction<IupCanvas>},
    {IUP_TYPE_DIALOG, BuildContainer<IupDialog>},
    {IUP_TYPE_FILL, BuildPlain<IupFill>},
    {IUP_TYPE_FRAME, BuildContainer<IupFrame>},
    {IUP_TYPE_HBOX, BuildBox<iupSetTypeHbox>},
    {IUP_TYPE_ITEM, BuildTitled<IupItem>},
    {IUP_TYPE_KEYACTION, BuildHotkeys},
    {IUP_TYPE_LABEL, BuildLabel},
    {IUP_TYPE_LIST, BuildAction<IupList>},
    {IUP_TYPE_MENU, BuildBox<iupSetTypeMenu>},
    {IUP_TYPE_RADIO, BuildContainer<IupRadio>},
    {IUP_TYPE_SUBMENU, BuildSubmenu},
    {IUP_TYPE_TEXT, BuildAction<IupText>},
    {IUP_TYPE_MULTILINE, BuildAction<IupMultiLine>},
    {IUP_TYPE_TOGGLE, BuildTitled<IupToggle>},
    {IUP_TYPE_SEPARATOR, BuildPlain<IupSeparator>},
    {IUP_TYPE_VBOX, BuildBox<iupSetTypeVbox>},
    {IUP_TYPE_ZBOX, BuildBox<iupSetTypeZbox>},
    {IUP_TYPE_USER, BuildPlain<IupUser>},
};

Builder BuilderOf(IupTypeIndex type)
{
    for (const KeywordBuilder& k : kBuilders)
        if (k.type == type)
            return k.build;
    return nullptr;
}

// keyword [ "[" attributes "]" ] "(" arguments ")"
int ParseKeyword(Ihandle** out)
{
    // The keyword's class is taken now: the arguments read more keywords.
    Iclass* ic = iupLexType() == IUP_TYPE_CONTROL ? iupLexClass() : nullptr;
    Builder build = BuilderOf(iupLexType());
    if (int error = iupLexAdvance())
        return error;
    std::string attributes;
    const bool hasAttributes = iupLexIs(IUPLEX_TK_ATTR);
    if (hasAttributes) {
        attributes = iupLexText();
        if (int error = iupLexAdvance())
            return error;
    }
    if (int error = iupLexMatch(IUPLEX_TK_BEGP))
        return error;
    if (!ic && !build)
        return iupLexError(IUPLEX_NOTMATCH, IUPLEX_TK_NAME);
    if (int error = ic ? BuildControl(ic, out) : build(out))
        return error;
    if (hasAttributes)
        IupSetAttributes(*out, attributes.c_str());
    return iupLexMatch(IUPLEX_TK_ENDP);
}

// identifier [ "=" element ]
int ParseNamed(Ihandle** out)
{
    Texts texts;
    char* name = texts.Take();
    if (int error = iupLexAdvance())
        return error;
    if (iupLexAccept(IUPLEX_TK_SET)) {
        if (int error = iupLexErrorCode(); error || (error = ParseElement(out)))
            return error;
        IupSetHandle(name, *out);
        return IUPLEX_OK;
    }
    if (int error = iupLexErrorCode())
        return error;
    *out = IupGetHandle(name);
    if (!*out)
        return iupLexError(IUPLEX_PARSEERROR, "symbol '%s' %s", name, "not defined");
    return IUPLEX_OK;
}

int ParseElement(Ihandle** out)
{
    *out = nullptr;
    if (gDepth >= kMaxDepth)
        return iupLexError(IUPLEX_PARSEERROR, "elements nested deeper than %d levels", kMaxDepth);
    ++gDepth;
    int error;
    if (iupLexIs(IUPLEX_TK_FUNC))
        error = ParseKeyword(out);
    else if (iupLexIs(IUPLEX_TK_NAME))
        error = ParseNamed(out);
    else
        error = iupLexError(IUPLEX_NOTMATCH, IUPLEX_TK_NAME);
    --gDepth;
    return error;
}

}  // namespace

char* IupLoad(const char* filename)
{
    // The reader is one per program; a load started from inside a load
    // (a callback run while attributes are set) is refused.
    static char busy[] = "led: bad input at line 0 - a load is already running\n";
    if (gLoading)
        return busy;
    gLoading = true;
    gDepth = 0;
    if (iupLexStart(filename) == IUPLEX_OK) {
        while (iupLexErrorCode() == IUPLEX_OK && !iupLexIs(IUPLEX_TK_END)) {
            Ihandle* e = nullptr;
            ParseElement(&e);
        }
    }
    iupLexClose();
    gLoading = false;
    if (iupLexErrorCode() == IUPLEX_OK)
        return nullptr;
    LogOrPrintf("%s", iupLexErrorMessage());
    return iupLexErrorMessage();
}
