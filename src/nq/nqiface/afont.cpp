// Bitmap fonts (see afont.h).
#include "nq/nqiface/afont.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/quadbatch.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Texture flags passed with every page request, both by LoadPageTexture and by AddPage.
constexpr uint32_t kPageFlags = 0x8000110;
constexpr int kLineMax = 1023;
// Glyph lines per size block, codes 32 to 127: 127 - 32 + 1 = 96.
constexpr int kGlyphLines = 127 - kAFontFirstChar + 1;
// Blocks beyond this count, and cell heights outside 1..kMaxCell, end a
// description: no shipped font comes near them.
constexpr size_t kMaxBlocks = 64;
constexpr int kMaxCell = 1024;
constexpr const char* kReallyDefaultFont = "default";

// names maps every name ever requested, including names that failed to load (those map to the
// default slot of that moment); loaded owns only the fonts GetFont built itself.
struct FontRegistry {
    std::map<std::string, AFont*> names;          // not owning
    std::vector<std::unique_ptr<AFont>> loaded;   // the fonts made by GetFont
};

// A function-local static, so the registry is built on first use.
FontRegistry& Registry()
{
    static FontRegistry registry;
    return registry;
}

// A reference to one shared pointer, so GetDefaultFont fills it and DestroyDefaultFont deletes and
// resets the same slot.
AFont*& DefaultFontSlot()
{
    static AFont* font = nullptr;
    return font;
}

void LowerCase(std::string* s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : *s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// Opens the path, else its lower-case form.
RaylibFile* OpenEitherCase(std::string path)
{
    if (RaylibFile* f = rlfopen(path.c_str(), "rb", nullptr))
        return f;
    LowerCase(&path);
    return rlfopen(path.c_str(), "rb", nullptr);
}

// Null when there is no current supervisor; the lower-case name is retried only when it differs
// from the given one.
NQTexture* LoadPageTexture(const std::string& path)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return nullptr;
    if (NQTexture* t = sv->GetTexture(path.c_str(), kPageFlags))
        return t;
    std::string lower = path;
    LowerCase(&lower);
    return lower != path ? sv->GetTexture(lower.c_str(), kPageFlags) : nullptr;
}

// Unlike LoadFont's own check, a refused face name is logged here.
bool LoadDefaultFace(AFont* font, const char* face)
{
    if (!AFont::IsSafeName(face)) {
        LogPrintf(GetGameLog(), "AFont: refusing the font name '%.64s'\n", face ? face : "");
        return false;
    }
    return font->LoadFont(face);
}

}  // namespace

void AFontInit() {}

bool AFont::IsSafeName(const char* name)
{
    // The 127-character limit matches m_name, so a stored name is never cut; "a..b" is refused as
    // well because any ".." fails.
    if (!name || !*name || strlen(name) > size_t(kAFontNameMax))
        return false;
    return !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

AFont::~AFont() { ReleasePages(); }

void AFont::ReleasePages()
{
    // Without a supervisor the page pointers are dropped unreleased, but the list is still
    // emptied.
    NQSupervisor* sv = CurrentSupervisor();
    for (NQTexture* t : m_pages)
        if (sv && t)
            sv->ReleaseTexture(t);
    m_pages.clear();
}

// A null name gives the default font; any other name is looked up once and then served from the
// registry.
AFont* AFont::GetFont(const char* name)
{
    if (!name)
        return GetDefaultFont();
    FontRegistry& r = Registry();
    auto it = r.names.find(name);
    if (it != r.names.end())
        return it->second;
    // The font is built before the name check and freed at the end of scope unless moved into the
    // registry.
    auto font = std::make_unique<AFont>();
    AFont* result = nullptr;
    if (IsSafeName(name) && font->LoadFont(name)) {
        result = font.get();
        r.loaded.push_back(std::move(font));
    } else {
        // A failed name takes the default slot as it is now, which is null if GetDefaultFont has
        // not run yet.
        result = DefaultFontSlot();
    }
    // Failed names are cached too, so a later request does not retry the load.
    r.names[name] = result;
    return result;
}

AFont* AFont::GetDefaultFont()
{
    AFont*& slot = DefaultFontSlot();
    if (slot)
        return slot;
    // The slot is filled before any load, so a font object exists even when every face fails.
    slot = new AFont;
    const char* modeFace = StereoMode ? "DejaVuSansCondensed-Bold" : "Play-Bold";
    char face[128] = {0};
    GetNQIniFuncs()->GetString("Quorvath", "font", modeFace, face, sizeof face, NQSupervisor::SettingsFile());
    // Tried in order: the configured face, the display mode's face, then "default"; the first that
    // loads wins.
    if (LoadDefaultFace(slot, face) || LoadDefaultFace(slot, modeFace) || LoadDefaultFace(slot, kReallyDefaultFont))
        return slot;
    LogPrintf(GetGameLog(), "AFont: no default font could be loaded (%s, %s, %s); using the built-in font\n", face,
              modeFace, kReallyDefaultFont);
    slot->MakeBuiltIn();
    return slot;
}

void AFont::DestroyDefaultFont()
{
    delete DefaultFontSlot();
    DefaultFontSlot() = nullptr;
}

void AFont::ResetRegistry()
{
    // Names are cleared first, since some entries point at fonts destroyed on the next two lines.
    Registry().names.clear();
    Registry().loaded.clear();
    DestroyDefaultFont();
}

// Boxes half a cell wide in four sizes, without a page: texts keep their
// layout and draw nothing.
void AFont::MakeBuiltIn()
{
    ReleasePages();
    m_blocks.clear();
    for (int16_t h : {12, 16, 24, 32}) {
        AFontSizeBlock b{};
        // For h = 16: a = 12, b = 4, tracking 8, quad width 7; texid 0 with no page loaded means
        // DrawGlyph skips the quad.
        b.a = int16_t(h * 3 / 4);
        b.b = int16_t(h - b.a);
        b.h = h;
        b.lastchar = 127;
        for (int i = 0; i < kGlyphLines; ++i)
            b.glyphs[i] = {0, int8_t(h / 2), 0, int8_t(h / 2 - 1), 0, 0, 0, 0};
        m_blocks.push_back(b);
    }
    snprintf(m_name, sizeof m_name, "%s", "built-in");
}

int AFont::ReadDescription(RaylibFile* file)
{
    char line[kLineMax + 1];
    int highest = 0;
    m_blocks.clear();
    while (m_blocks.size() < kMaxBlocks) {
        // Comment lines are skipped only where a header is due; inside a block a '#' line fails to
        // parse and uses up a glyph slot.
        char* got = rlfgets(line, kLineMax, file);
        while (got && line[0] == '#')
            got = rlfgets(line, kLineMax, file);
        int a = 0, b = 0, h = 0;
        // A header needs all three integers and a height of 1 to 1024; anything else, or the end
        // of the file, ends the description.
        if (!got || sscanf(line, "%d %d %d", &a, &b, &h) < 3 || h < 1 || h > kMaxCell)
            break;
        m_blocks.emplace_back();
        AFontSizeBlock& block = m_blocks.back();
        // Zeroed first, so glyph lines that are missing or unparsable leave an empty glyph on page
        // 0.
        memset(&block, 0, sizeof block);
        block.a = int16_t(a);
        block.b = int16_t(b);
        block.h = int16_t(h);
        block.lastchar = 127;
        for (int i = 0; i < kGlyphLines && rlfgets(line, kLineMax, file); ++i) {
            int v[6] = {0, 0, 0, 0, 0, 0};
            if (sscanf(line, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
                continue;
            // A page index outside 0..127 or a field outside a signed byte
            // makes the glyph an empty one on page 0.
            bool fits = v[0] >= 0 && v[0] <= 127;
            for (int k = 3; k < 6; ++k)
                fits = fits && v[k] >= -128 && v[k] <= 127;
            if (!fits)
                continue;
            AFontGlyph& g = block.glyphs[i];
            // Example with h = 20 and the line "0 10 40 9 1 7": tracking 9, advance 1, width 7,
            // texels (11, 40) to (18, 60).
            g = {int8_t(v[0]), int8_t(v[3]), int8_t(v[4]), int8_t(v[5]), float(v[1] + v[4]), float(v[2]),
                 float(v[1] + v[4] + v[5]), float(v[2] + h)};
            // LoadPages loads pages 0 up to this value, so every stored texid has a page.
            highest = std::max(highest, v[0]);
        }
    }
    return highest;
}

bool AFont::LoadPages(const char* name, int highest)
{
    for (int page = 0; page <= highest; ++page) {
        char path[kAFontNameMax + 32];
        NQTexture* t = nullptr;
        // ASTC is tried first when enabled; PNG is the fallback either way.
        if (ASTCTextures) {
            snprintf(path, sizeof path, "fonts/%s_%d.astc", name, page);
            t = LoadPageTexture(path);
        }
        if (!t) {
            snprintf(path, sizeof path, "fonts/%s_%d.png", name, page);
            t = LoadPageTexture(path);
        }
        // A zero-sized page fails because NormaliseTexels divides by its size. Pages already
        // loaded stay in m_pages and are released with the temporary font in LoadFont.
        if (!t || t->width <= 0 || t->height <= 0) {
            LogPrintf(GetGameLog(), "AFont: page %d of the font '%s' cannot be loaded\n", page, name);
            if (t && CurrentSupervisor())
                CurrentSupervisor()->ReleaseTexture(t);
            return false;
        }
        m_pages.push_back(t);
    }
    return true;
}

void AFont::NormaliseTexels()
{
    for (AFontSizeBlock& b : m_blocks)
        for (int i = 0; i < kGlyphLines; ++i) {
            AFontGlyph& g = b.glyphs[i];
            // The index is in range because every texid is at most the highest page loaded, and
            // empty glyphs use page 0.
            const NQTexture* t = m_pages[size_t(g.texid)];
            g.u0 /= float(t->width);
            g.u1 /= float(t->width);
            g.v0 /= float(t->height);
            g.v1 /= float(t->height);
        }
}

// A page that cannot be loaded fails the whole font (it keeps its previous
// contents), so a font is never used with a missing page.
bool AFont::LoadFont(const char* name)
{
    if (!IsSafeName(name))
        return false;
    char path[kAFontNameMax + 32];
    snprintf(path, sizeof path, "fonts/%s.txt", name);
    RaylibFile* file = OpenEitherCase(path);
    if (!file)
        return false;
    // Loading into a temporary keeps this font intact on failure; after the swap the temporary's
    // destructor releases nothing, because ReleasePages already emptied this font's list.
    AFont loaded;
    int highest = loaded.ReadDescription(file);
    rlfclose(file);
    if (!loaded.LoadPages(name, highest))
        return false;
    loaded.NormaliseTexels();
    ReleasePages();
    m_blocks.swap(loaded.m_blocks);
    m_pages.swap(loaded.m_pages);
    snprintf(m_name, sizeof m_name, "%s", name);
    return true;
}

// Walks the blocks while the distance to the wanted size does not grow;
// ties go to the later block.
AFontSize AFont::GetSize(int snap, float pixels) const
{
    // Example with blocks 12, 16, 24, 32 and pixels 20: distances 8, 4, 4, 12. The walk stops at
    // 32 and keeps 24 (a tie goes to the later block), giving scale 0.833.
    AFontSize size{nullptr, 1.0f, uint8_t(snap ? 1 : 0)};
    if (m_blocks.empty())
        return size;
    // The large starting distance lets the first block be taken for any size within 1000 pixels.
    float previous = 1000.0f;
    size.block = &m_blocks[0];
    for (const AFontSizeBlock& b : m_blocks) {
        float distance = std::fabs(pixels - float(b.h));
        if (distance > previous)
            break;
        size.block = &b;
        previous = distance;
    }
    // With snap, sizes above 5 and up to 17 keep scale 1, so the block is drawn unscaled.
    if (snap && pixels > 5 && pixels <= 17)
        return size;
    size.scale = pixels / float(size.block->h);
    if (snap && size.scale > 0.9f && size.scale < 1.1f)
        size.scale = 1.0f;
    return size;
}

void AFont::DrawGlyph(QuadBatchList* list, const AFontSize& size, unsigned ch, const QuadColor* colour,
                      bool underline, bool measure_only) const
{
    if (!size.block)
        return;
    const AFontGlyph& g = size.block->Glyph(ch);
    float s = size.scale, px = list->pen[0], py = list->pen[1];
    // The pen advances even when only measuring and for spaces, so measured and drawn widths
    // agree.
    list->pen[0] += g.tracking * s;
    if (measure_only || ch == ' ')
        return;
    float x0 = px + g.advance * s, x1 = x0 + g.totalwidth * s, y1 = py + size.block->h * s;
    // Pageless glyphs, such as those of the built-in font, draw nothing but still advance the pen.
    if (size_t(g.texid) < m_pages.size())
        AddQuad(GetBatch(list, m_pages[size_t(g.texid)]), colour->current, list->clip, x0, py, x1, y1, g.u0, g.v0,
                g.u1, g.v1);
    const AFontGlyph& bar = size.block->Glyph('_');
    // The underline stretches the '_' glyph's texels over the glyph's quad, starting one pixel to
    // its left.
    if (underline && size_t(bar.texid) < m_pages.size())
        AddQuad(GetBatch(list, m_pages[size_t(bar.texid)]), colour->current, list->clip, x0 - 1, py, x1, y1,
                bar.u0, bar.v0, bar.u1, bar.v1);
}

float NextTabStop(float d, float unit)
{
    if (!(unit > 0))
        return d;
    // With unit 32: d = 30 gives 32, and d = 32 gives 64, so a pen already on a stop moves a full
    // unit; !(unit > 0) also catches NaN.
    return std::floor(d / unit + 1.0001f) * unit;
}

float TabUnit(const AFontSize& size)
{
    // Zero without a block, which makes NextTabStop return the pen unchanged.
    return size.block ? 4 * size.block->Glyph('A').tracking * size.scale : 0;
}

// The line breaker. "Character" below means a byte that is not white space;
// colour codes and carriage returns leave the previous byte's kind as it
// was.
AFontLine AFont::BreakLine(const char* text, int length, bool skip_spaces, float width,
                           const AFontSize& size) const
{
    // Without a block the whole text counts as one line of width 0.
    AFontLine line{length, 0, -1, 0, 0, 0};
    if (!size.block)
        return line;
    int i = 0;
    if (skip_spaces)
        while (i < length && text[i] == ' ')
            ++i;
    line.start = i;
    float w = 0, breakWidth = 0, unit = TabUnit(size);
    int breakAt = -1;
    bool previousChar = false;
    std::vector<int> codes;   // positions of the colour codes of this line
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 13) {
            ++i;
        } else if (c == 10) {
            line.end = i + 1;
            line.width = w;
            return line;
        } else if (isspace(c)) {
            // A break point is recorded only at the first white space after a character, with the
            // width before it.
            if (previousChar) {
                breakAt = i;
                breakWidth = w;
            }
            if (c == 9) {
                w = NextTabStop(w, unit);
                // The break width moves past the tab, so a line broken after a tab includes the
                // tab's width.
                breakWidth = w;
            } else {
                w += size.block->Glyph(' ').tracking * size.scale;
                ++line.spaces;
            }
            previousChar = false;
            ++i;
        } else if (c == 0x7F && i + 1 < length && text[i + 1] == 'o') {
            // A restore reports the colour code before the latest one in this line, or -1 when
            // there are fewer than two.
            line.colorpos = codes.size() >= 2 ? codes[codes.size() - 2] : -1;
            line.colorlen = 2;
            i += 2;
        } else if (c == 0x7F && i + 6 < length) {
            codes.push_back(i);
            line.colorpos = i;
            line.colorlen = 7;
            i += 7;
        } else if (c == 0x7F) {
            ++i;   // a code cut short by the end adds nothing; what follows is measured
        } else {
            float next = w + size.block->Glyph(c).tracking * size.scale;
            if (next > width) {
                // When no break point exists, the line ends before the character that overflows.
                line.end = breakAt >= 0 ? breakAt : i;
                line.width = breakAt >= 0 ? breakWidth : w;
                return line;
            }
            w = next;
            // A hyphen after a character offers a break just after it, its width included.
            if (c == '-' && previousChar) {
                breakAt = i + 1;
                breakWidth = w;
            }
            previousChar = true;
            ++i;
        }
    }
    line.end = length;
    line.width = w;
    return line;
}

int AFont::AddPage(const char* image)
{
    if (!image)
        return -1;
    // Pages are matched by texture name, so adding the same image twice returns the first index.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] && m_pages[i]->name && strcmp(m_pages[i]->name, image) == 0)
            return int(i);
    NQSupervisor* sv = CurrentSupervisor();
    NQTexture* t = sv ? sv->GetTexture(image, kPageFlags) : nullptr;
    if (!t) {
        LogPrintf(GetGameLog(), "AFont: the page image '%.128s' cannot be loaded\n", image);
        return -1;
    }
    m_pages.push_back(t);
    return int(m_pages.size() - 1);
}

int AFont::AddGlyph(const AFontGlyph& glyph)
{
    // Every block receives the same glyph at its next code; the result is the last code given, or
    // 0 when the first block is already full or there are no blocks.
    int code = 0;
    for (AFontSizeBlock& b : m_blocks) {
        if (b.lastchar >= kAFontLastChar)
            break;
        ++b.lastchar;
        b.glyphs[b.lastchar - kAFontFirstChar] = glyph;
        code = b.lastchar;
    }
    return code;
}

void AFont::SetGlyph(int ch, const AFontGlyph& glyph, int height)
{
    if (ch < kAFontFirstChar || ch > kAFontLastChar)
        return;
    // Only the first block of that height that already holds the code is changed.
    for (AFontSizeBlock& b : m_blocks)
        if (b.h == height && b.lastchar >= ch) {
            b.glyphs[ch - kAFontFirstChar] = glyph;
            return;
        }
}

void AFont::ReloadPages()
{
    NQSupervisor* sv = CurrentSupervisor();
    // With no supervisor this does nothing.
    for (NQTexture* t : m_pages)
        if (sv && t)
            sv->LoadTexture(t);
}
