// The widget images of the sample data. Nine-slice images give every slice
// of their 3 x 3 grid its own colour, so a picture shows at once which part
// of the texture landed where; each slice has a darker one-pixel rim.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "nq/display/gimage.h"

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

// An arrow whose tip is the top-left pixel, or a cross around the centre.
Image Cursor(bool arrow, uint32_t colour)
{
    Image img(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool in = arrow ? (x <= y / 2 + 1 && y < 24) || (x >= y / 2 && x <= y / 2 + 3 && y >= 16 && y < 30)
                            : (std::abs(x - 16) < 3 || std::abs(y - 16) < 3);
            if (in)
                img.Set(x, y, colour);
        }
    return img;
}

enum Direction { UP, DOWN, LEFT, RIGHT };

// A filled triangle pointing the given way, inside the centre half of the
// image (over a nine-slice image, inside its centre slice).
void DrawArrow(Image& img, Direction dir, uint32_t colour)
{
    const int size = std::min(img.width, img.height) / 2;
    const int left = (img.width - size) / 2, top = (img.height - size) / 2;
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            // along: distance from the tip; across: distance from the axis
            int along = dir == UP ? v : dir == DOWN ? size - 1 - v : dir == LEFT ? u : size - 1 - u;
            int across = dir == UP || dir == DOWN ? u : v;
            if (std::abs(2 * across - (size - 1)) <= along)
                img.Set(left + u, top + v, colour);
        }
}

Image ArrowButton(Image img, Direction dir, uint32_t colour)
{
    DrawArrow(img, dir, colour);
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
// branch) or a plus (collapsed branch).
Image TreeIcon(char kind)
{
    const int n = 16;
    Image img(n, n);
    const uint32_t colour = kind == 'l' ? Pixel(90, 220, 110) : Pixel(230, 200, 70);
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
                img.Set(x, y, Pixel(255, 255, 255));
            else if (rim)
                img.Set(x, y, colour);
            else if (frame)
                img.Set(x, y, Darker(colour));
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

bool Write(const std::string& outdir, const std::string& name, const Image& img)
{
    std::string path = outdir + "/" + name;
    MakeDirs(path.substr(0, path.rfind('/')));
    bool ok = name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0
                  ? WriteTGA(path, img)
                  : WritePNG(path.c_str(), img.width, img.height, img.width * 4, 32, img.rgba.data(), 0, 0) == 1;
    if (!ok)
        fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int MakeWidgetImages(const std::string& outdir)
{
    struct Entry {
        const char* name;
        Image image;
    };
    const Entry entries[] = {
        {"images/new/int_tab_off.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.7f)},
        {"images/new/int_tab_on.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f)},
        {"images/new/int_tabbox_ur.tga", NineSlice(16, 16, 0.25f, 0.25f, 0.75f, 0.75f, 0.8f)},
        {"images/new/frame.png", NineSlice(64, 64, 0.25f, 0.25f, 0.75f, 0.75f)},
        {"images/station/hud_display.png", NineSlice(64, 64, 0.5f, 0.375f, 0.8125f, 0.625f)},
        {"images/station/hud_logpanel_display.tga", NineSlice(64, 64, 0.515625f, 0.375f, 0.609375f, 0.625f)},
        {"images/cursors/arrow.png", Cursor(true, Pixel(255, 255, 255))},
        {"images/cursors/cross.png", Cursor(false, Pixel(255, 220, 0))},
        {"images/new/line.png", Stripes()},
        {"images/int_button.tga", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f)},
        {"images/int_button_left.tga",
         ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), LEFT, Pixel(255, 255, 255))},
        {"images/int_button_right.tga",
         ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), RIGHT, Pixel(255, 255, 255))},
        {"images/int_button_down.tga",
         ArrowButton(NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.9f), DOWN, Pixel(255, 255, 255))},
        {"images/treeleaf.png", TreeIcon('l')},
        {"images/treebranchexpanded.png", TreeIcon('-')},
        {"images/treebranchcollapsed.png", TreeIcon('+')},
        {"images/station/button.png", NineSlice(64, 32, 0.25f, 0.25f, 0.75f, 0.75f, 0.8f)},
        {"images/station/progressbar.png", NineSlice(32, 32, 0.25f, 0.25f, 0.75f, 0.75f)},
        {"images/station/scrollbar_background.png", NineSlice(16, 64, 0.25f, 0.25f, 0.75f, 0.75f, 0.6f)},
        {"images/station/scrollbar_button.png", NineSlice(16, 32, 0.25f, 0.25f, 0.75f, 0.75f)},
        {"images/station/scrollbar_button_up.png", ArrowIcon(16, UP, Pixel(200, 200, 220))},
        {"images/station/scrollbar_button_down.png", ArrowIcon(16, DOWN, Pixel(200, 200, 220))},
        {"images/station/scrollbar_button_up_sel.png", ArrowIcon(16, UP, Pixel(255, 240, 120))},
        {"images/station/scrollbar_button_down_sel.png", ArrowIcon(16, DOWN, Pixel(255, 240, 120))},
    };
    for (const Entry& e : entries)
        if (!Write(outdir, e.name, e.image))
            return 1;
    return 0;
}
