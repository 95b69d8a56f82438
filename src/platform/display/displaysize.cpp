#include "platform/display/displaysize.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr long kLargestSide = 65535;

// Parses "<width>x<height>" with nothing before or after; false otherwise.
bool ParseSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    long w = strtol(text, &end, 10);
    if (end == text || *end != 'x' || w < 1 || w > kLargestSide)
        return false;
    const char* rest = end + 1;
    long h = strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || h < 1 || h > kLargestSide)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

} // namespace

void GetDisplaySize(int* width, int* height)
{
    int w = kDefaultWidth;
    int h = kDefaultHeight;
    const char* overrideSize = getenv("NQ_DISPLAY_SIZE");
    if (overrideSize && !ParseSize(overrideSize, &w, &h)) {
        w = kDefaultWidth;
        h = kDefaultHeight;
    }
    *width = w;
    *height = h;
    printf("GetDisplaySize 2 returned %dx%d\n", w, h);
    fflush(stdout);
}
