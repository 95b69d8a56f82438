// Layout: three passes over the element tree in integer pixels of the UI
// screen, then a walk that moves and resizes the widgets. Each walks with
// its elements in progress on a heap list, never one call per level.
//
//   natural size  bottom-up   how big each element wants to be (children
//                             first); also sets the expand bits
//   current size  top-down    how big each element is; boxes share their
//                             free space among expanding children
//   position      top-down    where each element sits, relative to its
//                             dialog's client area
//
// Size texts: "<width part>x<height part>"; a part is a pixel count, "%n"
// (n percent of the screen) or a screen-fraction keyword. A fraction of a
// dialog's size loses the dialog's decoration. Elements with a class take
// their own passes and call back here for their children.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "iup/qdwidgets.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

constexpr const char* kSource = "../iup/qdlayout";
// Size texts longer than this are not read (they count as not given).
constexpr size_t kSizeTextLimit = 39;

// Set while a dialog's natural size reads its user size: no decoration is
// taken off the fractions then.
bool gRawDialogSize = false;
// Set while a dialog whose SHRINK is "YES" runs its current-size pass.
bool gShrink = false;

struct Fraction {
    const char* name;
    int numerator, denominator;
};
const Fraction kFractions[] = {
    {"FULL", 1, 1},     {"HALF", 1, 2},       {"THIRD", 1, 3},      {"TWOTHIRD", 2, 3},
    {"QUARTER", 1, 4},  {"THREEQUARTER", 3, 4}, {"EIGHTH", 1, 8},    {"FIFTH", 1, 5},
    {"TWOFIFTH", 2, 5}, {"THREEFIFTH", 3, 5}, {"FOURFIFTH", 4, 5},  {"SIXTH", 1, 6},
};

bool Is(const char* value, const char* word)
{
    return value && word && strcmp(value, word) == 0;
}

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

// An element of a class whose inner container the walks lay out (icpi.h).
bool WalksInner(const Ihandle* e)
{
    return e->iclass && e->iclass->INNER;
}

// An element of a class that lays out its children itself.
bool OwnLayout(const Ihandle* e)
{
    return e->iclass && !e->iclass->INNER;
}

Ihandle* InnerOf(Ihandle* e)
{
    return WalksInner(e) ? e->iclass->INNER(e) : nullptr;
}

// The element the current-size and position walks take after `previous`
// under an element of such a class: the ones the class places (PLACED), else
// its inner container once.
Ihandle* NextPlacedOf(Ihandle* e, Ihandle* previous)
{
    if (e->iclass->PLACED)
        return e->iclass->PLACED(e, previous);
    return previous ? nullptr : InnerOf(e);
}

// A whole decimal integer (leading blanks allowed); false for anything else.
bool ReadInteger(const char* text, long long* value)
{
    int used = 0;
    if (sscanf(text, " %lld%n", value, &used) != 1)
        return false;
    return text[used] == 0;
}

// One part of a size text; false when it is none of the forms.
bool ParsePart(Ihandle* e, const char* part, bool width, int* pixels)
{
    if (!part || !*part)
        return false;
    auto fraction = [&](long long a, long long b) {
        *pixels = width ? qdFractionWidth(e, qdSat(a), qdSat(b)) : qdFractionHeight(e, qdSat(a), qdSat(b));
        return true;
    };
    for (const Fraction& f : kFractions)
        if (iupStrCmpNoCase(part, f.name) == 0)
            return fraction(f.numerator, f.denominator);
    long long n = 0;
    if (part[0] == '%')
        return ReadInteger(part + 1, &n) && fraction(n, 100);
    if (!ReadInteger(part, &n))
        return false;
    *pixels = qdSat(n);
    return true;
}

// Splits a size text at its first 'x'; false when it is too long.
bool SplitSize(const char* text, std::string* first, std::string* second, bool* hasSecond)
{
    if (!text || strlen(text) > kSizeTextLimit)
        return false;
    const char* x = strchr(text, 'x');
    *hasSecond = x != nullptr;
    *first = x ? std::string(text, x) : std::string(text);
    *second = x ? std::string(x + 1) : std::string();
    return true;
}

const char* UserSizeText(Ihandle* e)
{
    const char* raster = iupGetOwnEnv(e, "RASTERSIZE");
    return raster ? raster : iupGetOwnEnv(e, "SIZE");
}

// GAP, or one part of MARGIN, as pixels (0 when absent or unreadable).
int GapOf(Ihandle* e, bool width)
{
    std::string first, second;
    bool hasSecond = false;
    int pixels = 0;
    if (SplitSize(IupGetAttribute(e, "GAP"), &first, &second, &hasSecond))
        ParsePart(e, first.c_str(), width, &pixels);
    return pixels;
}

int MarginOf(Ihandle* e, bool width)
{
    std::string first, second;
    bool hasSecond = false;
    int pixels = 0;
    if (SplitSize(IupGetAttribute(e, "MARGIN"), &first, &second, &hasSecond))
        ParsePart(e, width ? first.c_str() : second.c_str(), width, &pixels);
    return pixels;
}

bool IsDecorated(Ihandle* e)
{
    return IupGetAttribute(e, "TITLE") || iupCheck(e, "MAXBOX") == 1 || iupCheck(e, "MINBOX") == 1 ||
           iupCheck(e, "MENUBOX") != 0;
}

}  // namespace

// ---- Size texts and screen fractions -----------------------------------------------

int qdScreenWidth()
{
    int width = GetSupervisorHooks()->UIScreenWidth();
    NQSupervisor* sv = CurrentSupervisor();
    return sv && sv->GetRendererCap7() ? width / 3 : width;
}

int qdScreenHeight()
{
    return GetSupervisorHooks()->UIScreenHeight();
}

int qdFractionWidth(Ihandle* e, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    long long v = static_cast<long long>(numerator) * qdScreenWidth() / denominator;
    return qdSat(v - (gRawDialogSize ? 0 : qdGetDialogBorderWidth(e)));
}

int qdFractionHeight(Ihandle* e, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    long long v = static_cast<long long>(numerator) * qdScreenHeight() / denominator;
    return qdSat(v - (gRawDialogSize ? 0 : qdGetDialogBorderHeight(e)));
}

int qdParseWidth(Ihandle* e, const char* text, int* pixels)
{
    return ParsePart(e, text, true, pixels) ? 1 : 0;
}

int qdParseHeight(Ihandle* e, const char* text, int* pixels)
{
    return ParsePart(e, text, false, pixels) ? 2 : 0;
}

int qdGetUserSize(Ihandle* e, int* width, int* height)
{
    *width = *height = 0;
    std::string first, second;
    bool hasSecond = false;
    if (!SplitSize(UserSizeText(e), &first, &second, &hasSecond))
        return 0;
    int given = qdParseWidth(e, first.c_str(), width);
    if (hasSecond)
        given |= qdParseHeight(e, second.c_str(), height);
    return given;
}

bool qdImageSize(const char* image, uint32_t flags, int* width, int* height)
{
    *width = *height = 0;
    Ihandle* element = IupGetHandle(image);
    if (iupIsType(element, IUP_TYPE_IMAGE)) {
        *width = iupTableGetWidth(element->env);
        *height = iupTableGetHeight(element->env);
        return true;
    }
    NQSupervisor* sv = CurrentSupervisor();
    NQTexture* texture = sv && image ? sv->GetTexture(image, flags) : nullptr;
    if (!texture)
        return false;
    *width = texture->width;
    *height = texture->height;
    sv->ReleaseTexture(texture);
    return true;
}

int qdGetDialogBorderWidth(Ihandle* e)
{
    if (!e)
        NQAssertFail("n", kSource, __LINE__);
    if (!iupIsType(e, IUP_TYPE_DIALOG) || iupCheck(e, "FULLSCREEN") == 1)
        return 0;
    if (iupCheck(e, "RESIZE") != 0)
        return 2 * qdMetrics.resizeborderx;
    return IsDecorated(e) || iupCheck(e, "BORDER") != 0 ? 4 : 0;
}

int qdGetDialogBorderHeight(Ihandle* e)
{
    if (!e)
        NQAssertFail("n", kSource, __LINE__);
    if (!iupIsType(e, IUP_TYPE_DIALOG) || iupCheck(e, "FULLSCREEN") == 1)
        return 0;
    float ch = qdMetrics.charheight;
    float d;
    if (iupCheck(e, "RESIZE") != 0)
        d = 2 * qdMetrics.resizebordery + (IsDecorated(e) ? ch : 0);
    else if (IsDecorated(e))
        d = 4 + ch;
    else
        d = iupCheck(e, "BORDER") != 0 ? 4 : 0;
    if (IupGetAttribute(e, "MENU"))
        d += ch + 4;
    return qdSat(d);
}

// ---- Natural size --------------------------------------------------------------------

namespace {

int ExpandFromAttribute(Ihandle* e)
{
    const char* v = IupGetAttribute(e, "EXPAND");
    if (!v || Is(v, "YES"))
        return 0xF0;
    if (Is(v, "NO"))
        return 0;
    if (Is(v, "HORIZONTAL"))
        return QD_EXPAND_H;
    return QD_EXPAND_V;
}

int Lines(const char* text)
{
    int lines = 1;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n')
            ++lines;
        else if (p[0] == '\\' && p[1] == 'n')
            ++lines, ++p;
    }
    return lines;
}

int TextWidth(Ihandle* e, const char* text)
{
    int w = 0;
    if (text && *text)
        qdGetTextExtent(e, text, &w, nullptr, 0);
    return w;
}

// The height of a text laid out at a width (wrapping unless WORDWRAP is NO).
int WrappedHeight(Ihandle* e, const char* text, int width)
{
    int w = width, h = 0;
    if (text && *text && width > 0)
        qdGetTextExtent(e, text, &w, &h, iupCheck(e, "WORDWRAP") != 0 ? 1 : 0);
    return h;
}

// Children's natural sizes, once each child has its own: sum and maximum
// of each dimension, and the OR of the children's results and expand bits
// (gathered while they were sized).
struct ChildSums {
    int count = 0, maxw = 0, maxh = 0, expand = 0;
    long long sumw = 0, sumh = 0;
};

ChildSums SumChildren(Ihandle* e, int expand)
{
    ChildSums s;
    s.expand = expand;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        ++s.count;
        s.sumw += c->naturalwidth;
        s.sumh += c->naturalheight;
        s.maxw = std::max(s.maxw, c->naturalwidth);
        s.maxh = std::max(s.maxh, c->naturalheight);
    }
    return s;
}

void FrameInsets(Ihandle* e, int* l, int* t, int* r, int* b)
{
    auto* w = e->handle ? dynamic_cast<GWindow*>(Widget(e)) : nullptr;
    if (!w) {
        *l = 18, *t = 12, *r = 8, *b = 8;
        return;
    }
    GWindowInsets insets = w->GetFrameInsets();
    *l = qdSat(insets.left);
    *t = qdSat(insets.top);
    *r = qdSat(insets.right);
    *b = qdSat(insets.bottom);
}

bool AnyChild(NQWnd*)
{
    return true;
}

// The frame widget, when there is one, is asked to take the user size (a
// dimension not given is 0); its answer is the frame's own size, and its old
// size comes back. Its children are kept apart meanwhile, so sizing a chain
// of frames does not walk the rest of the chain at each.
void FrameTakesUserSize(Ihandle* e, int* nw, int* nh)
{
    NQWnd* w = Widget(e);
    if (!w)
        return;
    float oldw = 0, oldh = 0, width = 0, height = 0;
    w->WithChildrenApart(AnyChild, [&] {
        w->GetSize(&oldw, &oldh);
        w->SetSize(static_cast<float>(*nw), static_cast<float>(*nh));
        w->GetSize(&width, &height);
        w->SetSize(oldw, oldh);
    });
    *nw = qdSat(width);
    *nh = qdSat(height);
}

void NaturalBox(Ihandle* e, bool horizontal, int given, const ChildSums& s, int* nw, int* nh)
{
    e->expand &= s.expand;
    long long gaps = s.count > 0 ? static_cast<long long>(GapOf(e, horizontal)) * (s.count - 1) : 0;
    long long mx = MarginOf(e, true), my = MarginOf(e, false);
    if (horizontal) {
        *nw = std::max((given & 1) ? *nw : 0, qdSat(s.sumw + gaps + 2 * mx));
        *nh = qdSat(s.maxh + 2 * my);
    } else {
        *nw = qdSat(s.maxw + 2 * mx);
        *nh = std::max((given & 2) ? *nh : 0, qdSat(s.sumh + gaps + 2 * my));
    }
}

// A dialog's size before its child: the screen when FULLSCREEN, else its
// user size read without taking the decoration off the fractions.
int DialogUserSize(Ihandle* e, int* nw, int* nh)
{
    if (Is(IupGetAttribute(e, "FULLSCREEN"), "YES")) {
        *nw = qdScreenWidth();
        *nh = qdScreenHeight();
        return 3;
    }
    gRawDialogSize = true;
    int given = qdGetUserSize(e, nw, nh);
    gRawDialogSize = false;
    return given;
}

// A dialog's size once its child has its own (childExpand: the child's
// result and expand bits).
void NaturalDialog(Ihandle* e, int given, int childExpand, int* nw, int* nh)
{
    Ihandle* child = e->firstchild;
    if (!child)
        return;
    e->expand |= childExpand;
    if (given == 0) {
        *nw = child->naturalwidth;
        *nh = child->naturalheight;
        return;
    }
    if (!(given & 1))
        *nw = std::max(e->currentwidth, child->naturalwidth);
    if (!(given & 2))
        *nh = std::max(e->currentheight, child->naturalheight);
}

bool IsBox(const Ihandle* e)
{
    return iupIsType(e, IUP_TYPE_HBOX) || iupIsType(e, IUP_TYPE_VBOX);
}

Ihandle* NearestBox(Ihandle* e)
{
    for (Ihandle* a = e->parent; a; a = a->parent)
        if (IsBox(a))
            return a;
    return nullptr;
}

// box: the nearest hbox or vbox above the fill.
void NaturalFill(Ihandle* e, Ihandle* box, int* nw, int* nh)
{
    e->expand = 0;
    *nw = *nh = 0;
    std::string first, second;
    bool hasSecond = false;
    if (box && SplitSize(UserSizeText(e), &first, &second, &hasSecond)) {
        if (iupIsType(box, IUP_TYPE_HBOX))
            qdParseWidth(e, first.c_str(), nw);
        else
            qdParseHeight(e, first.c_str(), nh);
    }
    if (iupIsType(e->parent, IUP_TYPE_HBOX) && *nw < 1)
        e->expand = QD_EXPAND_HWEAK;
    else if (iupIsType(e->parent, IUP_TYPE_VBOX) && *nh < 1)
        e->expand = QD_EXPAND_VWEAK;
}

// The texture flags a label's image is measured with.
uint32_t MeasureFlags(Ihandle* e)
{
    const char* filter = iupGetEnv(e, "FILTER");
    return Is(filter, "POINT") ? 0xf0000110 : Is(filter, "ANISO") ? 0xf8000110 : 0xe8000110;
}

void NaturalLabel(Ihandle* e, int given, int cw, int ch, int* nw, int* nh)
{
    (void)cw;
    int iw = 0, ih = 0;
    if (const char* image = IupGetAttribute(e, "IMAGE")) {
        qdImageSize(image, MeasureFlags(e), &iw, &ih);
        if (!(given & 1))
            *nw = iw;
        if (!(given & 2))
            *nh = ih;
        return;
    }
    const char* title = IupGetAttribute(e, "TITLE");
    if (!(given & 1))
        *nw = qdSatAdd(TextWidth(e, title), 1);
    if (!(given & 2)) {
        int wrapped = (given & 1) ? WrappedHeight(e, title, *nw) : 0;
        *nh = wrapped ? wrapped : qdSatMul(Lines(title), ch);
    }
}

void NaturalButton(Ihandle* e, int given, int cw, int ch, int* nw, int* nh)
{
    int border = 4;
    qdReadInt(IupGetAttribute(e, "BORDER"), &border);
    if (!(given & 1))
        *nw = qdSat(static_cast<long long>(border) * cw + TextWidth(e, IupGetAttribute(e, "TITLE")));
    if (given & 2)
        return;
    int sh = qdScreenHeight();
    if (sh > 1200 || (GetDisplaySizeClass() <= 2 && sh > 1000))
        *nh = qdSatAdd(ch, std::min(8 * sh / 540, 16));
    else
        *nh = qdSatAdd(ch, 8);
}

void NaturalToggle(Ihandle* e, int given, int ch, int* nw, int* nh)
{
    const char* title = IupGetAttribute(e, "TITLE");
    int textHeight = qdSatMul(Lines(title), ch);
    if (given & 1)
        textHeight = std::max(textHeight, WrappedHeight(e, title, qdSat(static_cast<long long>(*nw) - ch - 1)));
    else
        *nw = qdSat(static_cast<long long>(TextWidth(e, title)) + ch + 1);
    if (!(given & 2))
        *nh = std::max(textHeight, ch);
}

int BorderExtra(Ihandle* e)
{
    return iupCheck(e, "BORDER") == 1 ? 2 : 0;
}

void NaturalText(Ihandle* e, int given, int cw, int ch, int* nw, int* nh)
{
    const char* value = IupGetAttribute(e, "VALUE");
    long long extra = BorderExtra(e);
    if (!(given & 1))
        *nw = qdSat(2LL * IupGetInt(e, "MARGINX") + extra + (value ? TextWidth(e, value) : 6LL * cw));
    if (!(given & 2))
        *nh = qdSat(extra + 2LL * IupGetInt(e, "MARGINY") + ch);
}

// The longest line of a multiline value in characters; a backslash and 'n'
// break the line, a backslash pair counts as one character.
int LongestLine(const char* text, int* lines)
{
    int longest = 0, length = 0;
    *lines = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' || (p[0] == '\\' && p[1] == 'n')) {
            p += *p == '\\';
            longest = std::max(longest, length);
            length = 0;
            ++*lines;
            continue;
        }
        p += p[0] == '\\' && p[1] == '\\';
        ++length;
    }
    return std::max(longest, length);
}

void NaturalMultiline(Ihandle* e, int given, int cw, int ch, int* nw, int* nh)
{
    if (!iupGetOwnEnv(e, "IUPWIN_IS_MAPPING"))
        return;
    const char* value = iupGetOwnEnv(e, "VALUE");
    long long extra = BorderExtra(e);
    int lines = 0;
    long long longest = value ? LongestLine(value, &lines) : 0;
    if (!(given & 1))
        *nw = qdSat(extra + 2LL * IupGetInt(e, "MARGINX") + (value ? (longest + 2) * cw : 6LL * cw) + 12);
    if (!(given & 2))
        *nh = qdSat(extra + 2LL * IupGetInt(e, "MARGINY") +
                    (value ? ch / 2 + static_cast<long long>(lines) * ch : qdSat(1.5 * ch)));
}

int WidestItem(Ihandle* e)
{
    int widest = 0;
    for (int i = 1;; ++i) {
        const char* item = iupGetOwnEnv(e, std::to_string(i).c_str());
        if (!item)
            return widest;
        widest = std::max(widest, TextWidth(e, item));
    }
}

// The horizontal margin the list's widget was given at map time; 0 before
// mapping (later MARGINX values do not reach the widget).
double ListMarginX(Ihandle* e)
{
    NQWnd* widget = e->handle ? Widget(e) : nullptr;
    if (auto* list = dynamic_cast<NQListBox*>(widget))
        return list->m_marginx;
    if (auto* rows = dynamic_cast<NQTextListbox*>(widget))
        return rows->m_list.m_marginx;
    if (auto* combo = dynamic_cast<QDComboWidget*>(widget))
        return combo->m_margins[0];
    return 0;
}

void NaturalList(Ihandle* e, int given, int cw, int ch, int* nw, int* nh)
{
    bool dropdown = iupCheck(e, "DROPDOWN") == 1;
    bool editbox = iupCheck(e, "EDITBOX") == 1;
    bool control = e->firstchild || iupCheck(e, "CONTROL") == 1;
    long long extra = BorderExtra(e);
    if (!(given & 1)) {
        if ((dropdown || editbox) && e->naturalheight != -1)
            *nw = qdSat(3LL * cw + WidestItem(e) + 2LL * ch + extra);
        else
            *nw = qdSat(2 * ListMarginX(e) + WidestItem(e) + 3.0 * cw + extra);
    }
    if (!(given & 2)) {
        long long h = dropdown ? ch : control ? 20 : 2LL * ch;
        if (editbox && !dropdown)
            h += ch + 10LL;
        *nh = qdSat(h + extra);
    }
}

}  // namespace

int qdExpandFromAttribute(Ihandle* e)
{
    return ExpandFromAttribute(e);
}

namespace {

// An element of the natural-size walk whose children are being sized.
struct NaturalStep {
    Ihandle* e;
    Ihandle* current;   // the child being sized, null before the first
    int given, nw, nh, cw, ch;
    int childExpand;    // OR of the sized children's results and expand bits
    // The nearest hbox or vbox above e, handed down the walk so a fill
    // does not climb the chain (the walk's first element climbs once).
    Ihandle* box = nullptr;
};

// The part of an element's natural size that comes before its children
// (none for an element of a class: its method does all once its inner
// container is sized).
NaturalStep EnterNatural(Ihandle* e)
{
    NaturalStep step{e, nullptr, 0, 0, 0, 0, 0, 0, nullptr};
    if (e->iclass)
        return step;
    e->expand = ExpandFromAttribute(e);
    bool dialog = iupIsType(e, IUP_TYPE_DIALOG);
    step.given = dialog ? 0 : qdGetUserSize(e, &step.nw, &step.nh);
    qdGetCharSize(e, &step.cw, &step.ch);
    if (dialog)
        step.given = DialogUserSize(e, &step.nw, &step.nh);
    return step;
}

// The next child whose natural size the element needs: a dialog's only
// child, every child of a container, none for the other kinds.
Ihandle* NextNaturalChild(const NaturalStep& step)
{
    if (WalksInner(step.e))
        return step.current ? nullptr : InnerOf(step.e);
    switch (qdTypeIndex(step.e)) {
    case IUP_TYPE_DIALOG: return step.current ? nullptr : step.e->firstchild;
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: case IUP_TYPE_ZBOX: case IUP_TYPE_FRAME: case IUP_TYPE_RADIO:
        return step.current ? step.current->brother : step.e->firstchild;
    default: return nullptr;
    }
}

// The part after the children: the element's own natural size. Gives the
// bits the element hands its parent: its expand bits, and for a class its
// method's result too.
int FinishNatural(const NaturalStep& step)
{
    Ihandle* e = step.e;
    if (e->iclass) {
        int result = e->iclass->SETNATURALSIZE ? e->iclass->SETNATURALSIZE(e) : 0;
        return result | e->expand;
    }
    int nw = step.nw, nh = step.nh, given = step.given, cw = step.cw, ch = step.ch;
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_DIALOG: NaturalDialog(e, given, step.childExpand, &nw, &nh); break;
    case IUP_TYPE_HBOX: NaturalBox(e, true, given, SumChildren(e, step.childExpand), &nw, &nh); break;
    case IUP_TYPE_VBOX: NaturalBox(e, false, given, SumChildren(e, step.childExpand), &nw, &nh); break;
    case IUP_TYPE_ZBOX: {
        ChildSums s = SumChildren(e, step.childExpand);
        e->expand &= s.expand;
        nw = std::max(nw, s.maxw);
        nh = std::max(nh, s.maxh);
        break;
    }
    case IUP_TYPE_FRAME: {
        ChildSums s = SumChildren(e, step.childExpand);
        e->expand &= s.expand;
        FrameTakesUserSize(e, &nw, &nh);
        int l, t, r, b;
        FrameInsets(e, &l, &t, &r, &b);
        nw = std::max(nw, qdSat(0LL + l + r + s.maxw));
        nh = std::max(nh, qdSat(0LL + t + b + s.maxh));
        break;
    }
    case IUP_TYPE_RADIO: {
        ChildSums s = SumChildren(e, step.childExpand);
        e->expand &= s.expand;
        nw = s.maxw;
        nh = s.maxh;
        break;
    }
    case IUP_TYPE_FILL: NaturalFill(e, step.box, &nw, &nh); break;
    case IUP_TYPE_LABEL: NaturalLabel(e, given, cw, ch, &nw, &nh); break;
    case IUP_TYPE_BUTTON: NaturalButton(e, given, cw, ch, &nw, &nh); break;
    case IUP_TYPE_TOGGLE: NaturalToggle(e, given, ch, &nw, &nh); break;
    case IUP_TYPE_TEXT: NaturalText(e, given, cw, ch, &nw, &nh); break;
    case IUP_TYPE_MULTILINE: NaturalMultiline(e, given, cw, ch, &nw, &nh); break;
    case IUP_TYPE_LIST: NaturalList(e, given, cw, ch, &nw, &nh); break;
    case IUP_TYPE_CANVAS: qdGetSize(e, &nw, &nh); break;
    default: break;
    }
    e->naturalwidth = nw;
    e->naturalheight = nh;
    return e->expand;
}

}  // namespace

// Children before their parent, first to last. The elements whose children
// are being sized are kept on a heap list, so a tree of any depth is fine;
// an element of a class takes its own pass (which calls back here for its
// children).
int qdSetNaturalSize(Ihandle* e)
{
    IupInheritedScope inherited;
    if (e->iclass)
        e->expand = ExpandFromAttribute(e);
    if (OwnLayout(e)) {
        iupCpiSetNaturalSize(e);
        return e->expand;
    }
    std::vector<NaturalStep> pending{EnterNatural(e)};
    pending[0].box = NearestBox(e);
    for (;;) {
        NaturalStep& top = pending.back();
        if (Ihandle* c = NextNaturalChild(top)) {
            top.current = c;
            if (OwnLayout(c)) {
                int result = iupCpiSetNaturalSize(c);
                pending.back().childExpand |= result | c->expand;
            } else {
                Ihandle* box = IsBox(top.e) ? top.e : top.box;
                pending.push_back(EnterNatural(c));
                pending.back().box = box;
            }
            continue;
        }
        const int handed = FinishNatural(top);
        Ihandle* done = top.e;
        pending.pop_back();
        if (pending.empty())
            return done->expand;
        pending.back().childExpand |= handed;
    }
}

int qdGetSize(Ihandle* e, int* width, int* height)
{
    int uw = 0, uh = 0;
    int given = qdGetUserSize(e, &uw, &uh);
    const char* bar = IupGetAttribute(e, "SCROLLBAR");
    bool vertical = Is(bar, "YES") || Is(bar, "VERTICAL");
    bool horizontal = Is(bar, "YES") || Is(bar, "HORIZONTAL");
    bool border = iupCheck(e, "BORDER") != 0;
    const char* own = iupGetOwnEnv(e, "SCROLLBARSIZE");
    int barSize = qdSatAdd(qdSat(own ? static_cast<float>(atof(own)) : qdScrollbarSize), border ? 2 : 0);
    int plain = border ? 4 : 2;
    *width = (given & 1) ? uw : (vertical ? barSize : plain);
    *height = (given & 2) ? uh : (horizontal ? barSize : plain);
    return e->expand;
}

// ---- Current size -----------------------------------------------------------------------

namespace {

// Hands out `free` among `count` children by the running remainder: each
// gets free / count, and the remainder one pixel at a time.
struct Share {
    int each = 0, remainder = 0, count = 0, sum = 0;
    Share(int free, int n) : count(n)
    {
        if (n > 0) {
            each = free / n;
            remainder = free % n;
        }
    }
    int Next()
    {
        sum += remainder;
        if (count > 0 && sum >= count) {
            sum -= count;
            return each + 1;
        }
        return each;
    }
};

// How a box hands its free space to its children along its direction:
// strong expanders first, weak ones when no child expands strongly.
struct BoxShares {
    bool horizontal = false;
    int strongBit = 0, weakBit = 0, crossBits = 0, across = 0;
    bool strongShare = false, weakShare = false;
    Share strong{0, 0}, weak{0, 0};
};

BoxShares BeginBox(Ihandle* e, bool horizontal)
{
    BoxShares b;
    b.horizontal = horizontal;
    b.strongBit = horizontal ? QD_EXPAND_HSTRONG : QD_EXPAND_VSTRONG;
    b.weakBit = horizontal ? QD_EXPAND_HWEAK : QD_EXPAND_VWEAK;
    b.crossBits = horizontal ? QD_EXPAND_V : QD_EXPAND_H;
    int n = 0, strong = 0, weak = 0;
    long long natural = 0;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        ++n;
        natural += horizontal ? c->naturalwidth : c->naturalheight;
        strong += (c->expand & b.strongBit) != 0;
        weak += (c->expand & b.weakBit) != 0;
    }
    long long mx = MarginOf(e, true), my = MarginOf(e, false);
    long long along = horizontal ? e->currentwidth - 2 * mx : e->currentheight - 2 * my;
    b.across = qdSat(horizontal ? e->currentheight - 2 * my : e->currentwidth - 2 * mx);
    long long gaps = n > 0 ? static_cast<long long>(GapOf(e, horizontal)) * (n - 1) : 0;
    int free = qdSat(along - natural - gaps);
    b.strongShare = (free > 0 && strong > 0) || (e->expand & b.strongBit);
    b.weakShare = (free > 0 && strong == 0) || ((e->expand & b.weakBit) && !(e->expand & b.strongBit));
    b.strong = Share(free, strong);
    b.weak = Share(free, weak);
    return b;
}

// The size the box gives its next child c.
void BoxChildSize(BoxShares& b, Ihandle* c, int* w, int* h)
{
    int share = 0;
    if (c->expand & b.strongBit)
        share = b.strongShare ? b.strong.Next() : 0;
    else if (c->expand & b.weakBit)
        share = b.weakShare ? b.weak.Next() : 0;
    int crossSize = (c->expand & b.crossBits) ? b.across : (b.horizontal ? c->naturalheight : c->naturalwidth);
    *w = b.horizontal ? qdSatAdd(c->naturalwidth, share) : crossSize;
    *h = b.horizontal ? crossSize : qdSatAdd(c->naturalheight, share);
}

void ContainerSize(Ihandle* e, int w, int h)
{
    if (gShrink) {
        e->currentwidth = (e->expand & QD_EXPAND_H) ? w : e->naturalwidth;
        e->currentheight = (e->expand & QD_EXPAND_V) ? h : e->naturalheight;
    } else {
        e->currentwidth = std::max(e->naturalwidth, (e->expand & QD_EXPAND_H) ? w : 0);
        e->currentheight = std::max(e->naturalheight, (e->expand & QD_EXPAND_V) ? h : 0);
    }
}

void LeafSize(Ihandle* e, int w, int h)
{
    e->currentwidth = (e->expand & QD_EXPAND_H) ? w : e->naturalwidth;
    if (iupIsType(e, IUP_TYPE_LABEL) && !IupGetAttribute(e, "IMAGE") && !(e->expand & QD_EXPAND_V)) {
        int wrapped = WrappedHeight(e, IupGetAttribute(e, "TITLE"), e->currentwidth);
        if (wrapped > 0)
            e->naturalheight = wrapped;
    }
    e->currentheight = (e->expand & QD_EXPAND_V) ? h : e->naturalheight;
}

}  // namespace

namespace {

// An element of the current-size walk whose children are being sized.
struct CurrentStep {
    Ihandle* e;
    Ihandle* current;   // the child being sized, null before the first
    int w, h;           // the size the element was handed
    BoxShares box;      // boxes only
};

// The element's own size, before its children get theirs.
CurrentStep EnterCurrent(Ihandle* e, int w, int h)
{
    CurrentStep step{e, nullptr, w, h, BoxShares()};
    if (WalksInner(e)) {
        if (e->iclass->SETCURRENTSIZE)
            e->iclass->SETCURRENTSIZE(e, w, h);
        return step;
    }
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_HBOX: ContainerSize(e, w, h); step.box = BeginBox(e, true); break;
    case IUP_TYPE_VBOX: ContainerSize(e, w, h); step.box = BeginBox(e, false); break;
    case IUP_TYPE_ZBOX: case IUP_TYPE_FRAME: ContainerSize(e, w, h); break;
    case IUP_TYPE_DIALOG:
        e->currentwidth = gShrink ? w : std::max(e->naturalwidth, w);
        e->currentheight = gShrink ? h : std::max(e->naturalheight, h);
        break;
    case IUP_TYPE_RADIO: break;
    default: LeafSize(e, w, h); break;
    }
    return step;
}

// The next child to size and the size it is handed; null when none is left.
Ihandle* NextCurrentChild(CurrentStep& step, int* w, int* h)
{
    Ihandle* e = step.e;
    if (WalksInner(e)) {
        Ihandle* inner = NextPlacedOf(e, step.current);
        if (inner) {
            *w = inner->currentwidth;
            *h = inner->currentheight;
        }
        return inner;
    }
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: {
        Ihandle* c = step.current ? step.current->brother : e->firstchild;
        if (c)
            BoxChildSize(step.box, c, w, h);
        return c;
    }
    case IUP_TYPE_ZBOX:
        *w = e->currentwidth;
        *h = e->currentheight;
        return step.current ? step.current->brother : e->firstchild;
    case IUP_TYPE_FRAME: {
        if (step.current || !e->firstchild)
            return nullptr;
        int l, t, r, b;
        FrameInsets(e, &l, &t, &r, &b);
        *w = qdSat(0LL + e->currentwidth - l - r);
        *h = qdSat(0LL + e->currentheight - t - b);
        return e->firstchild;
    }
    case IUP_TYPE_DIALOG:
        *w = e->currentwidth;
        *h = e->currentheight;
        return step.current ? nullptr : e->firstchild;
    case IUP_TYPE_RADIO:
        *w = step.w;
        *h = step.h;
        return step.current ? nullptr : e->firstchild;
    default: return nullptr;
    }
}

// A radio takes its child's size once the child has it.
void FinishCurrent(const CurrentStep& step)
{
    Ihandle* e = step.e;
    if (iupIsType(e, IUP_TYPE_RADIO) && e->firstchild) {
        e->currentwidth = e->firstchild->currentwidth;
        e->currentheight = e->firstchild->currentheight;
    }
}

}  // namespace

// Parents before their children, first to last; the elements whose children
// are being sized are kept on a heap list, so a tree of any depth is fine.
int qdSetCurrentSize(Ihandle* e, int w, int h)
{
    IupInheritedScope inherited;
    if (OwnLayout(e))
        return iupCpiSetCurrentSize(e, w, h);
    std::vector<CurrentStep> pending{EnterCurrent(e, w, h)};
    while (!pending.empty()) {
        CurrentStep& top = pending.back();
        int cw = 0, ch = 0;
        if (Ihandle* c = NextCurrentChild(top, &cw, &ch)) {
            top.current = c;
            if (OwnLayout(c))
                iupCpiSetCurrentSize(c, cw, ch);
            else
                pending.push_back(EnterCurrent(c, cw, ch));
            continue;
        }
        FinishCurrent(top);
        pending.pop_back();
    }
    return 0;
}

// ---- Position ----------------------------------------------------------------------------

namespace {

// Offset of a child inside free space d by the box's alignment: 0 start,
// 1 centre, 2 end.
long long AlignedOffset(int mode, long long d)
{
    return mode == 1 ? d / 2 : mode == 2 ? d : 0;
}

int BoxAlignment(Ihandle* e, bool horizontal)
{
    const char* a = IupGetAttribute(e, "ALIGNMENT");
    if (Is(a, "ACENTER"))
        return 1;
    if (horizontal ? (Is(a, "SOUTH") || Is(a, "ABOTTOM")) : (Is(a, "EAST") || Is(a, "ARIGHT")))
        return 2;
    return 0;
}

struct ZboxAlignment {
    const char* names[2];
    int xmode, ymode;  // 0 start, 1 centre, 2 end
};
const ZboxAlignment kZboxAlignments[] = {
    {{"NORTH", "ATOP"}, 1, 0}, {{"SOUTH", "ABOTTOM"}, 1, 2}, {{"WEST", "ALEFT"}, 0, 1},
    {{"EAST", "ARIGHT"}, 2, 1}, {{"NE", nullptr}, 2, 0},     {{"SE", nullptr}, 2, 2},
    {{"NW", nullptr}, 0, 0},    {{"SW", nullptr}, 0, 2},
};

// An element of the position walk whose children are being placed.
struct PositionStep {
    Ihandle* e;
    Ihandle* current;       // the child being placed, null before the first
    int x, y;               // where the element itself sits
    long long cx = 0, cy = 0, gap = 0, mx = 0, my = 0;   // boxes: the running place
    int mode = 0, xmode = 1, ymode = 1;                  // alignments
};

// The element's own position, and what its children's places start from.
PositionStep EnterPosition(Ihandle* e, int x, int y)
{
    e->posx = x;
    e->posy = y;
    PositionStep step{e, nullptr, x, y};
    if (WalksInner(e)) {
        if (e->iclass->SETPOSITION)
            e->iclass->SETPOSITION(e, x, y);
        return step;
    }
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: {
        bool horizontal = iupIsType(e, IUP_TYPE_HBOX);
        step.mx = MarginOf(e, true);
        step.my = MarginOf(e, false);
        step.gap = GapOf(e, horizontal);
        step.mode = BoxAlignment(e, horizontal);
        step.cx = x + step.mx;
        step.cy = y + step.my;
        break;
    }
    case IUP_TYPE_ZBOX: {
        const char* a = IupGetAttribute(e, "ALIGNMENT");
        for (const ZboxAlignment& z : kZboxAlignments)
            if (Is(a, z.names[0]) || Is(a, z.names[1]))
                step.xmode = z.xmode, step.ymode = z.ymode;
        break;
    }
    default: break;
    }
    return step;
}

// The next child to place and its place; null when none is left. A box
// moves on past the child just placed, whose size its subtree may have set.
Ihandle* NextPositionChild(PositionStep& step, int* x, int* y)
{
    Ihandle* e = step.e;
    if (WalksInner(e)) {
        Ihandle* inner = NextPlacedOf(e, step.current);
        if (inner) {
            *x = inner->posx;
            *y = inner->posy;
        }
        return inner;
    }
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_DIALOG: case IUP_TYPE_RADIO:
        *x = step.x;
        *y = step.y;
        return step.current ? nullptr : e->firstchild;
    case IUP_TYPE_FRAME: {
        if (step.current || !e->firstchild)
            return nullptr;
        int l, t, r, b;
        FrameInsets(e, &l, &t, &r, &b);
        *x = qdSatAdd(step.x, l);
        *y = qdSatAdd(step.y, t);
        return e->firstchild;
    }
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: {
        bool horizontal = iupIsType(e, IUP_TYPE_HBOX);
        if (Ihandle* placed = step.current)
            (horizontal ? step.cx : step.cy) += (horizontal ? placed->currentwidth : placed->currentheight) + step.gap;
        Ihandle* c = step.current ? step.current->brother : e->firstchild;
        if (!c)
            return nullptr;
        long long dx = 0, dy = 0;
        if (horizontal)
            dy = AlignedOffset(step.mode, 0LL + e->currentheight - c->currentheight - 2 * step.my);
        else
            dx = AlignedOffset(step.mode, 0LL + e->currentwidth - c->currentwidth - 2 * step.mx);
        *x = qdSat(step.cx + dx);
        *y = qdSat(step.cy + dy);
        return c;
    }
    case IUP_TYPE_ZBOX: {
        Ihandle* c = step.current ? step.current->brother : e->firstchild;
        if (!c)
            return nullptr;
        *x = qdSat(step.x + AlignedOffset(step.xmode, 0LL + e->currentwidth - c->currentwidth));
        *y = qdSat(step.y + AlignedOffset(step.ymode, 0LL + e->currentheight - c->currentheight));
        return c;
    }
    default: return nullptr;
    }
}

}  // namespace

// Parents before their children, first to last; the elements whose children
// are being placed are kept on a heap list, so a tree of any depth is fine.
// Each element a class's walk goes on with (its inner container, or what
// it places) has its widgets placed once its subtree has its positions.
void qdSetPosition(Ihandle* e, int x, int y)
{
    if (OwnLayout(e)) {
        e->posx = x;
        e->posy = y;
        if (e->iclass->SETPOSITION)
            e->iclass->SETPOSITION(e, x, y);
        return;
    }
    // Placing widgets raises notifications (a multiline reports its caret
    // as it moves): they wait until the walk is done.
    QDCallScope call;
    std::vector<PositionStep> pending{EnterPosition(e, x, y)};
    while (!pending.empty()) {
        PositionStep& top = pending.back();
        // Back at a class's element: the element done before has all its
        // subtree's positions now.
        if (WalksInner(top.e) && top.current)
            qdUpdateWidgets(top.current);
        int cx = 0, cy = 0;
        if (Ihandle* c = NextPositionChild(top, &cx, &cy)) {
            top.current = c;
            if (OwnLayout(c))
                iupCpiSetPosition(c, cx, cy);
            else
                pending.push_back(EnterPosition(c, cx, cy));
            continue;
        }
        pending.pop_back();
    }
}

// ---- The passes together, and the widgets ------------------------------------------------

int qdRelayout(Ihandle* e)
{
    if (!e)
        return 1;
    IupInheritedScope inherited;
    iupCpiSetNaturalSize(e);
    if (!iupIsType(e, IUP_TYPE_DIALOG)) {
        iupCpiSetCurrentSize(e, e->currentwidth, e->currentheight);
        iupCpiSetPosition(e, e->posx, e->posy);
        return 0;
    }
    int w = 0, h = 0;
    int given = qdGetUserSize(e, &w, &h);
    if (!(given & 1))
        w = e->naturalwidth;
    if (!(given & 2))
        h = e->naturalheight;
    gShrink = Is(IupGetAttribute(e, "SHRINK"), "YES");
    iupCpiSetCurrentSize(e, w, h);
    gShrink = false;
    iupCpiSetPosition(e, 0, 0);
    return 0;
}

namespace {

bool IsElementWidget(NQWnd* w)
{
    return qdWndLookupFindWnd(w) != nullptr;
}

// The widget of an element without a class: the widget walk places it.
bool IsPlainElementWidget(NQWnd* w)
{
    Ihandle* e = qdWndLookupFindWnd(w);
    return e && !e->iclass;
}

// e's widget to e's position in its parent widget's client area, at e's
// current size; the children `apart` picks stay where they are (null: all
// move with it).
void PlaceWidget(Ihandle* e, bool (*apart)(NQWnd*) = nullptr)
{
    NQWnd* w = Widget(e);
    if (!w)
        return;
    int ox = 0, oy = 0;
    qdGetClientOrigin(w->m_parent, &ox, &oy);
    // Moving a text widget reports its caret: a notification, which waits
    // until the toolkit call is done (qd.h).
    QDCallScope call;
    auto place = [&] {
        w->SetPosition(static_cast<float>(0LL + ox + e->posx), static_cast<float>(0LL + oy + e->posy));
        w->SetSize(static_cast<float>(e->currentwidth), static_cast<float>(e->currentheight));
    };
    if (apart)
        w->WithChildrenApart(apart, place);
    else
        place();
}

}  // namespace

void qdPlaceClassWidget(Ihandle* e, bool elementsApart)
{
    PlaceWidget(e, elementsApart ? IsElementWidget : nullptr);
}

namespace {

// The element's own widget, and which of its children have theirs moved
// after it: a dialog's, radio's or frame's only child, every child of a box.
enum class WidgetChildren { None, First, All };

WidgetChildren UpdateOwnWidget(Ihandle* e)
{
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_DIALOG:
        if (NQWnd* w = Widget(e))
            w->SetSize(static_cast<float>(qdSatAdd(e->currentwidth, qdGetDialogBorderWidth(e))),
                       static_cast<float>(qdSatAdd(e->currentheight, qdGetDialogBorderHeight(e))));
        return WidgetChildren::First;
    case IUP_TYPE_RADIO: return WidgetChildren::First;
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: case IUP_TYPE_ZBOX: return WidgetChildren::All;
    case IUP_TYPE_FRAME:
        // The walk places the widgets under it next: moving them with it
        // would walk a deep chain of frames once per frame.
        PlaceWidget(e, IsPlainElementWidget);
        return WidgetChildren::First;
    case IUP_TYPE_CANVAS: case IUP_TYPE_LIST: case IUP_TYPE_TOGGLE: case IUP_TYPE_BUTTON:
    case IUP_TYPE_LABEL: case IUP_TYPE_TEXT: case IUP_TYPE_MULTILINE:
        if (!e->iclass)
            PlaceWidget(e);
        return WidgetChildren::None;
    default: return WidgetChildren::None;
    }
}

struct WidgetStep {
    Ihandle* e;
    WidgetChildren children;
    Ihandle* current;   // the child being done, null before the first
};

}  // namespace

// Parents before their children, first to last (an empty dialog or radio,
// which a script may build, has nothing more); the elements in progress are
// kept on a heap list, so a tree of any depth is fine.
void qdUpdateWidgets(Ihandle* e)
{
    // Placing a widget raises notifications: they wait until the walk is
    // done.
    QDCallScope call;
    std::vector<WidgetStep> pending{{e, UpdateOwnWidget(e), nullptr}};
    while (!pending.empty()) {
        WidgetStep& top = pending.back();
        Ihandle* c = nullptr;
        if (top.children == WidgetChildren::First)
            c = top.current ? nullptr : top.e->firstchild;
        else if (top.children == WidgetChildren::All)
            c = top.current ? top.current->brother : top.e->firstchild;
        if (!c) {
            pending.pop_back();
            continue;
        }
        top.current = c;
        WidgetChildren below = UpdateOwnWidget(c);
        if (below != WidgetChildren::None)
            pending.push_back({c, below, nullptr});
    }
}

bool qdRelayoutWidgets(Ihandle* e)
{
    QDWatch watch(e);
    qdRelayout(e);
    if (!watch.Alive())
        return false;
    qdUpdateWidgets(e);
    return watch.Alive();
}

void IupRefresh(Ihandle* e)
{
    QDCallScope call;
    Ihandle* dialog = IupGetDialog(e);
    if (!dialog || !dialog->handle)
        return;
    QDWatch watch(dialog);   // MAP_CB and the layout's callbacks may destroy it
    IupMap(dialog);
    if (watch.Alive())
        qdRelayoutWidgets(dialog);
}
