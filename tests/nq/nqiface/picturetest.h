// The picture tests' read-back and comparison: draws a dialog through the
// window manager onto the headless driver's display, reads the top-left
// width x height pixels back and compares them with data/<name>.png. Every
// channel of every pixel must lie within 24 of the reference, and at most 1%
// of the pixels may differ at all. A picture that does not match is written
// as <name>_drawn.png into a directory of its own under the temporary
// directory for a person to look at; the failure names the file.
//
// With the environment variable NQ_UPDATE_PICTURES set to 1 the drawn
// picture replaces the reference in the source tree instead (`make pictures`
// does that for every picture test), for when the look changes on purpose.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "uitest.h"

namespace uitest {

// Draws every window of the window manager over a cleared display and reads
// the top-left width x height pixels back (rows of B, G, R, A); empty when
// the display cannot be read.
inline std::vector<uint8_t> DrawAllAndReadBack(NQGL* renderer, int width, int height)
{
    renderer->BeginScene();
    EXPECT_EQ(NQWndManager::DrawAll(renderer), 1);
    renderer->EndScene();
    renderer->EndFrame();
    int pitch = 0;
    const auto* frame = static_cast<const uint8_t*>(renderer->LockFrameBuffer(&pitch));
    EXPECT_NE(frame, nullptr);
    if (!frame)
        return {};
    std::vector<uint8_t> drawn(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        memcpy(&drawn[size_t(y) * width * 4], frame + size_t(y) * size_t(pitch), size_t(width) * 4);
    renderer->UnlockFrameBuffer();
    return drawn;
}

inline void ClearDisplay(NQGL* renderer)
{
    renderer->SetClearColour(0.1f, 0.1f, 0.15f, 1);
    renderer->Clear(1);
}

// Writes a drawn picture that did not match into a new directory under the
// temporary directory; its path, or why there is none.
inline std::string KeepDrawnPicture(const std::vector<uint8_t>& drawn, int width, int height,
                                    const std::string& fileName)
{
    std::string dir = (std::filesystem::temp_directory_path() / "nqpicture.XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return "(no directory for the drawn picture)";
    const std::string out = dir + "/" + fileName;
    if (WritePNG(out.c_str(), width, height, width * 4, 32, drawn.data(), 0, 1) != 1)
        return "(the drawn picture could not be written)";
    return out;
}

// Compares drawn pixels with the reference <dataDir>/<name>.png (dataDir
// relative to the source tree), as the header says.
inline void ExpectPictureMatches(const std::vector<uint8_t>& drawn, int width, int height, const std::string& dataDir,
                                 const std::string& name)
{
    ASSERT_EQ(drawn.size(), size_t(width) * height * 4);
#ifdef NQ_PICTURE_DRIVER
    // Another driver's pictures are compared, never made the reference.
    const std::string drawnName = name + "_drawn_" NQ_PICTURE_DRIVER ".png";
    const char* update = nullptr;
#else
    const std::string drawnName = name + "_drawn.png";
    const char* update = getenv("NQ_UPDATE_PICTURES");
#endif

    const std::string referencePath = std::string(NQ_SOURCE_DIR) + "/" + dataDir + "/" + name + ".png";
    if (update && strcmp(update, "1") == 0) {
        ASSERT_EQ(WritePNG(referencePath.c_str(), width, height, width * 4, 32, drawn.data(), 0, 1), 1);
        printf("Reference picture %s rewritten.\n", referencePath.c_str());
    }
    std::string reference = ReadFile(referencePath);
    ASSERT_FALSE(reference.empty()) << referencePath;
    const std::string memoryName = "test/" + name + ".png";
    rlAddMemoryFile(memoryName.c_str(), reference.data(), reference.size());
    GImage image;
    ASSERT_GE(image.loadfile(memoryName.c_str()), 0);
    rlRemoveMemoryFile(memoryName.c_str());
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.shift, 2);
    const auto* expected = static_cast<const uint8_t*>(image.ptr);   // B, G, R, A
    int differing = 0, worst = 0;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(drawn[p * 4 + c]) - int(expected[p * 4 + c])));
        differing += most > 0;
        worst = std::max(worst, most);
    }
    image.Free();
    EXPECT_LE(worst, 24);
    EXPECT_LE(differing, width * height / 100);
    if (worst > 24 || differing > width * height / 100)
        ADD_FAILURE() << "drawn picture: " << KeepDrawnPicture(drawn, width, height, drawnName);
}

// Clears the display, draws a Dialog (built and torn down around the scene)
// and compares the presented picture with the widget kit's reference named
// `name`.
template <class Dialog>
void ExpectDialogMatchesPicture(NQGL* renderer, const std::string& name, int width, int height)
{
    ClearDisplay(renderer);
    std::vector<uint8_t> drawn;
    {
        Dialog d;
        drawn = DrawAllAndReadBack(renderer, width, height);
    }
    ExpectPictureMatches(drawn, width, height, "tests/nq/nqiface/data", name);
}

}  // namespace uitest
