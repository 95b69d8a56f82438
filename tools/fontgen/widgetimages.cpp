// The widget images, in two sets with the same names and sizes:
//   sample skin  the look of the sample data: dark panels with a light rim,
//                a highlight under the top edge and a vertical gradient, so
//                that nine-slice stretching keeps one coherent face;
//   test card    every slice of a nine-slice image's 3 x 3 grid in its own
//                colour with a darker one-pixel rim, so a picture shows at
//                once which part of the texture landed where (a fixture of
//                the drawing tests, never packed into the sample data).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"

namespace {

struct Image {
    int width, height;
    std::vector<uint32_t> rgba;   // bytes R, G, B, A in memory order
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h, 0) {}
    void Set(int x, int y, uint32_t pixel) { rgba[size_t(y) * width + x] = pixel; }
};

uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

uint32_t Darker(uint32_t p)
{
    uint32_t out = p & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((p >> shift) & 0xff) / 2) << shift;
    return out;
}

// ---- the test card

// Row by row: top-left, top, top-right, left, centre, right, bottom-left,
// bottom, bottom-right.
const uint32_t kSlices[9] = {
    Pixel(230, 60, 60),  Pixel(240, 160, 40), Pixel(230, 220, 50),
    Pixel(60, 200, 80),  Pixel(40, 40, 80, 200), Pixel(50, 200, 200),
    Pixel(70, 100, 240), Pixel(170, 80, 230), Pixel(230, 90, 180),
};

// Grid lines at the centre rectangle's fractions.
Image NineSlice(int w, int h, float x0, float y0, float x1, float y1, float brightness = 1.0f)
{
    Image img(w, h);
    int cols[2] = {int(x0 * w + 0.5f), int(x1 * w + 0.5f)};
    int rows[2] = {int(y0 * h + 0.5f), int(y1 * h + 0.5f)};
    for (int y = 0; y < h; ++y) {
        int r = y < rows[0] ? 0 : (y < rows[1] ? 1 : 2);
        for (int x = 0; x < w; ++x) {
            int c = x < cols[0] ? 0 : (x < cols[1] ? 1 : 2);
            uint32_t p = kSlices[r * 3 + c];
            if (brightness != 1.0f) {
                uint32_t q = p & 0xff000000u;
                for (int s = 0; s < 24; s += 8)
                    q |= uint32_t(std::min(255.0f, ((p >> s) & 0xff) * brightness)) << s;
                p = q;
            }
            bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1 || x == cols[0] || x == cols[1] ||
                       y == rows[0] || y == rows[1];
            img.Set(x, y, rim ? Darker(p) : p);
        }
    }
    return img;
}

// An arrow whose tip is the top-left pixel, or a cross around the centre;
// 32 x 32 pixels times scale (the large cursors of big windows use 2).
Image Cursor(bool arrow, uint32_t colour, int scale = 1)
{
    Image img(32 * scale, 32 * scale);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int u = x / scale, v = y / scale;
            bool in = arrow ? (u <= v / 2 + 1 && v < 24) || (u >= v / 2 && u <= v / 2 + 3 && v >= 16 && v < 30)
                            : (std::abs(u - 16) < 3 || std::abs(v - 16) < 3);
            if (in)
                img.Set(x, y, colour);
        }
    return img;
}

enum Direction { UP, DOWN, LEFT, RIGHT };

// A filled triangle pointing the given way, inside the centre half of the
// image (over a nine-slice image, inside its centre slice).
void DrawArrow(Image& img, Direction dir, uint32_t colour, int dy = 0)
{
    const int size = std::min(img.width, img.height) / 2;
    const int left = (img.width - size) / 2, top = (img.height - size) / 2;
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            // along: distance from the tip; across: distance from the axis
            int along = dir == UP ? v : dir == DOWN ? size - 1 - v : dir == LEFT ? u : size - 1 - u;
            int across = dir == UP || dir == DOWN ? u : v;
            if (std::abs(2 * across - (size - 1)) <= along)
                img.Set(left + u, top + v + dy, colour);
        }
}

Image ArrowButton(Image img, Direction dir, uint32_t colour)
{
    DrawArrow(img, dir, colour);
    return img;
}

// A bare arrow on a clear ground, for HUD marks the game tints.
Image HudArrow(int size, Direction dir)
{
    Image img(size, size);
    DrawArrow(img, dir, Pixel(255, 255, 255));
    return img;
}

Image ArrowIcon(int size, Direction dir, uint32_t colour)
{
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool rim = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            img.Set(x, y, rim ? Darker(colour) : Pixel(40, 40, 60));
        }
    DrawArrow(img, dir, colour);
    return img;
}

// Tree row icons: a disc for a leaf, a framed box with a minus (expanded
// branch) or a plus (collapsed branch), whose inside is `fill` (0: the
// frame colour darkened).
Image TreeIcon(char kind, uint32_t leaf, uint32_t box, uint32_t sign, uint32_t fill = 0)
{
    const int n = 16;
    Image img(n, n);
    const uint32_t colour = kind == 'l' ? leaf : box;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int dx = 2 * x - (n - 1), dy = 2 * y - (n - 1);
            if (kind == 'l') {
                if (dx * dx + dy * dy <= 11 * 11)
                    img.Set(x, y, colour);
                continue;
            }
            bool frame = x >= 2 && x <= n - 3 && y >= 2 && y <= n - 3;
            bool rim = frame && (x == 2 || y == 2 || x == n - 3 || y == n - 3);
            bool bar = std::abs(dy) <= 1 && x >= 5 && x <= n - 6;
            bool post = kind == '+' && std::abs(dx) <= 1 && y >= 5 && y <= n - 6;
            if (bar || post)
                img.Set(x, y, sign);
            else if (rim)
                img.Set(x, y, colour);
            else if (frame)
                img.Set(x, y, fill ? fill : Darker(colour));
        }
    return img;
}

// Stripes across the length, for textured lines.
Image Stripes()
{
    Image img(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.Set(x, y, y < 8 ? Pixel(255, 255, 255) : Pixel(255, 255, 255, 64));
    return img;
}

// ---- the sample skin

struct Rgb {
    float r, g, b;
};

// a + (b - a) * t per channel.
uint32_t Mix(Rgb a, Rgb b, float t, uint8_t alpha = 255)
{
    auto channel = [t](float x, float y) { return uint8_t(std::clamp(x + (y - x) * t, 0.0f, 255.0f) + 0.5f); };
    return Pixel(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), alpha);
}

// One face of the skin: a one-pixel rim with cut corners, a highlight row
// under the top rim, a shade row over the bottom rim and a vertical gradient
// between. An accent line replaces the highlight on a chosen tab. A fill
// alpha below 255 lets what lies behind a window show through a little.
struct Face {
    Rgb top, bottom;   // the gradient's ends
    Rgb rim;
    Rgb highlight;
    uint8_t fillAlpha = 255;
    bool accent = false;
};

const Rgb kAccent{90, 190, 235};

Image Panel(int w, int h, const Face& face)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        const float t = h > 1 ? float(y) / float(h - 1) : 0.0f;
        const uint32_t inside = Mix(face.top, face.bottom, t, face.fillAlpha);
        for (int x = 0; x < w; ++x) {
            const bool side = x == 0 || x == w - 1, end = y == 0 || y == h - 1;
            uint32_t p = inside;
            if (side && end)
                continue;   // the cut corner stays clear
            if (side || end)
                p = Mix(face.rim, face.rim, 0);
            else if (y == 1)
                p = face.accent ? Mix(kAccent, kAccent, 0) : Mix(face.highlight, face.top, 0.3f);
            else if (y == 2 && face.accent)
                p = Mix(kAccent, face.top, 0.6f);
            else if (y == h - 2)
                p = Mix(face.bottom, Rgb{0, 0, 0}, 0.3f, face.fillAlpha);
            img.Set(x, y, p);
        }
    }
    return img;
}

// The faces, from the deepest (a scroll-bar trough) to the most raised (a
// button). The bar is nearly white, so the progress bar's own colours tint
// it true.
const Face kWindowFace{{44, 52, 70}, {20, 24, 34}, {92, 112, 144}, {140, 162, 196}, 235};
const Face kTabOffFace{{38, 44, 58}, {24, 28, 38}, {70, 84, 108}, {96, 110, 136}};
const Face kTabOnFace{{60, 74, 98}, {34, 40, 56}, {100, 122, 156}, {150, 172, 205}, 255, true};
const Face kButtonFace{{72, 88, 114}, {36, 44, 60}, {104, 126, 160}, {160, 182, 214}};
const Face kTroughFace{{14, 16, 24}, {30, 34, 46}, {56, 66, 86}, {20, 23, 32}};
const Face kThumbFace{{96, 114, 144}, {58, 70, 92}, {124, 146, 180}, {180, 198, 224}};
const Face kBarFace{{255, 255, 255}, {176, 180, 188}, {120, 126, 138}, {255, 255, 255}};

const uint32_t kArrowColour = Pixel(214, 224, 240);
const uint32_t kArrowHotColour = Pixel(110, 200, 240);
const uint32_t kArrowShadow = Pixel(10, 12, 18);

// A button face with an arrow and its one-pixel drop shadow.
Image SkinArrow(int w, int h, Direction dir, uint32_t colour)
{
    Image img = Panel(w, h, kButtonFace);
    DrawArrow(img, dir, kArrowShadow, 1);
    DrawArrow(img, dir, colour);
    return img;
}

// ---- radar images: a round scope and white blip shapes (the radar tints
// each blip type's shape with its colour)

// A dark disc with two range rings and a cross through the centre.
Image RadarScope(int size)
{
    Image img(size, size);
    const float c = (size - 1) * 0.5f, r = size * 0.5f - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            if (d > r)
                continue;
            const bool line = std::fabs(d - r) < 1.5f || std::fabs(d - r * 0.5f) < 0.75f || std::fabs(dx) < 0.6f ||
                              std::fabs(dy) < 0.6f;
            img.Set(x, y, line ? Pixel(60, 150, 90, 230) : Pixel(8, 24, 16, 200));
        }
    return img;
}

enum BlipShape { DOT, RING, SQUARE, FLAG };

// A white shape on a clear ground.
Image BlipImage(int size, BlipShape shape)
{
    Image img(size, size);
    const float c = (size - 1) * 0.5f, r = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            bool on = false;
            switch (shape) {
            case DOT: on = d <= r - 1; break;
            case RING: on = d <= r - 1 && d >= r * 0.55f; break;
            case SQUARE: on = x >= size / 8 && x < size - size / 8 && y >= size / 8 && y < size - size / 8; break;
            case FLAG: on = x == size / 4 || (x > size / 4 && y < size / 2 && x < size - size / 8); break;
            }
            if (on)
                img.Set(x, y, Pixel(255, 255, 255));
        }
    return img;
}

bool MakeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    return true;
}

bool WriteTGA(const std::string& path, const Image& img)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint8_t header[18] = {0, 0, 2};
    header[12] = uint8_t(img.width), header[13] = uint8_t(img.width >> 8);
    header[14] = uint8_t(img.height), header[15] = uint8_t(img.height >> 8);
    header[16] = 32;
    header[17] = 0x28;   // top row first, 8 alpha bits
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;
    for (uint32_t p : img.rgba) {
        uint8_t bgra[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
        ok = ok && fwrite(bgra, 1, 4, f) == 4;
    }
    return fclose(f) == 0 && ok;
}

// One level, DXT5-compressed by the engine's own DDS writer.
bool WriteDDS(const std::string& path, const Image& img)
{
    uint32_t size = 0;
    void* file = BuildDXT5DDS(img.width, img.height, img.rgba.data(), 1, &size);
    FILE* f = file ? fopen(path.c_str(), "wb") : nullptr;
    bool ok = f && fwrite(file, 1, size, f) == size;
    if (f)
        ok = fclose(f) == 0 && ok;
    NQFree(file);
    return ok;
}

bool HasExtension(const std::string& name, const char* extension)
{
    size_t n = strlen(extension);
    return name.size() > n && name.compare(name.size() - n, n, extension) == 0;
}

bool Write(const std::string& outdir, const std::string& name, const Image& img)
{
    std::string path = outdir + "/" + name;
    MakeDirs(path.substr(0, path.rfind('/')));
    bool ok = HasExtension(name, ".tga")   ? WriteTGA(path, img)
              : HasExtension(name, ".dds") ? WriteDDS(path, img)
                                           : WritePNG(path.c_str(), img.width, img.height, img.width * 4, 32,
                                                      img.rgba.data(), 0, 0) == 1;
    if (!ok)
        fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
    return ok;
}

// A start-up picture: a radial gradient from the centre colour to black
// with a ring of the accent colour around the middle, in the same place in
// both sets (the pictures are not sliced, so there is nothing to mark).
Image StartupPicture(int w, int h, Rgb centre)
{
    Image img(w, h);
    const float cx = (w - 1) * 0.5f, cy = (h - 1) * 0.5f, ring = h * 0.3f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (x - cx) / cx, dy = (y - cy) / cy;
            float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            bool onRing = std::fabs(r - ring) < h * 0.02f;
            img.Set(x, y, onRing ? Mix(kAccent, kAccent, 0) : Mix(centre, Rgb{0, 0, 0}, d));
        }
    return img;
}

}  // namespace

int MakeWidgetImages(const std::string& outdir, bool testCard)
{
    struct Entry {
        const char* name;
        Image testCard;
        Image sample;
    };
    const uint32_t white = Pixel(255, 255, 255), steel = Pixel(150, 170, 200), deep = Pixel(36, 44, 60);
    const Entry entries[] = {
        {"images/new/int_tab_off.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.7f), Panel(64, 32, kTabOffFace)},
        {"images/new/int_tab_on.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f), Panel(64, 32, kTabOnFace)},
        {"images/new/int_tabbox_ur.tga", NineSlice(16, 16, 0.25f, 0.25f, 0.75f, 0.75f, 0.8f),
         Panel(16, 16, kTabOffFace)},
        {"images/new/frame.png", NineSlice(64, 64, 0.25f, 0.25f, 0.75f, 0.75f), Panel(64, 64, kWindowFace)},
        {"images/station/hud_display.png", NineSlice(64, 64, 0.5f, 0.375f, 0.8125f, 0.625f),
         Panel(64, 64, kWindowFace)},
        {"images/station/hud_logpanel_display.tga", NineSlice(64, 64, 0.515625f, 0.375f, 0.609375f, 0.625f),
         Panel(64, 64, kWindowFace)},
        {"images/cursors/arrow.png", Cursor(true, white), Cursor(true, white)},
        {"images/cursors/cross.png", Cursor(false, Pixel(255, 220, 0)), Cursor(false, Pixel(255, 220, 0))},
        {"images/cursors/arrow_large.png", Cursor(true, white, 2), Cursor(true, white, 2)},
        {"images/cursors/cross_large.png", Cursor(false, Pixel(255, 220, 0), 2), Cursor(false, Pixel(255, 220, 0), 2)},
        {"images/new/line.png", Stripes(), Stripes()},
        {"images/int_button.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f), Panel(64, 32, kButtonFace)},
        {"images/int_button_left.tga", ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), LEFT, white),
         SkinArrow(32, 32, LEFT, kArrowColour)},
        {"images/int_button_right.tga",
         ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), RIGHT, white),
         SkinArrow(32, 32, RIGHT, kArrowColour)},
        {"images/int_button_down.tga", ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), DOWN, white),
         SkinArrow(32, 32, DOWN, kArrowColour)},
        {"images/treeleaf.png", TreeIcon('l', Pixel(90, 220, 110), 0, white),
         TreeIcon('l', Pixel(90, 190, 235), 0, white)},
        {"images/treebranchexpanded.png", TreeIcon('-', 0, Pixel(230, 200, 70), white),
         TreeIcon('-', 0, steel, white, deep)},
        {"images/treebranchcollapsed.png", TreeIcon('+', 0, Pixel(230, 200, 70), white),
         TreeIcon('+', 0, steel, white, deep)},
        {"images/station/button.png", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.8f),
         Panel(64, 32, kButtonFace)},
        {"images/station/progressbar.png", NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f), Panel(32, 32, kBarFace)},
        {"images/station/scrollbar_background.png", NineSlice(16, 64, 0.25f, 0.25f, 0.75f, 0.75f, 0.6f),
         Panel(16, 64, kTroughFace)},
        {"images/station/scrollbar_button.png", NineSlice(16, 32, 0.25f, 0.25f, 0.75f, 0.75f),
         Panel(16, 32, kThumbFace)},
        {"images/station/scrollbar_button_up.png", ArrowIcon(16, UP, Pixel(200, 200, 220)),
         SkinArrow(16, 16, UP, kArrowColour)},
        {"images/station/scrollbar_button_down.png", ArrowIcon(16, DOWN, Pixel(200, 200, 220)),
         SkinArrow(16, 16, DOWN, kArrowColour)},
        {"images/station/scrollbar_button_up_sel.png", ArrowIcon(16, UP, Pixel(255, 240, 120)),
         SkinArrow(16, 16, UP, kArrowHotColour)},
        {"images/station/scrollbar_button_down_sel.png", ArrowIcon(16, DOWN, Pixel(255, 240, 120)),
         SkinArrow(16, 16, DOWN, kArrowHotColour)},
        {"images/hud_radar.png", RadarScope(128), RadarScope(128)},
        {"images/radar/blip.png", BlipImage(16, DOT), BlipImage(16, DOT)},
        {"images/radar/targetblip.png", BlipImage(32, RING), BlipImage(32, RING)},
        {"images/radar/station.png", BlipImage(16, SQUARE), BlipImage(16, SQUARE)},
        {"images/radar/flag.png", BlipImage(16, FLAG), BlipImage(16, FLAG)},
        {"images/hud_radar_wormhole.png", BlipImage(32, RING), BlipImage(32, RING)},
        {"images/station/hud_aimdir.png", BlipImage(32, RING), BlipImage(32, RING)},
        // The destination arrows point left, at the marker right of them;
        // the HUD mirrors them on the marker's left.
        {"images/station/hud_nav_target.png", HudArrow(16, LEFT), HudArrow(16, LEFT)},
        {"images/telvarlogo.startup.png", StartupPicture(512, 256, {60, 90, 150}),
         StartupPicture(512, 256, {60, 90, 150})},
        {"images/presents.png", StartupPicture(512, 256, {120, 70, 140}), StartupPicture(512, 256, {120, 70, 140})},
        {"images/powered.by.velk.dds", StartupPicture(512, 256, {150, 110, 40}),
         StartupPicture(512, 256, {150, 110, 40})},
        {"images/background.no3d.dds", StartupPicture(1024, 512, {30, 50, 90}),
         StartupPicture(1024, 512, {30, 50, 90})},
        {"images/loading.png", StartupPicture(1024, 576, {40, 110, 90}), StartupPicture(1024, 576, {40, 110, 90})},
    };
    for (const Entry& e : entries)
        if (!Write(outdir, e.name, testCard ? e.testCard : e.sample))
            return 1;
    return 0;
}
