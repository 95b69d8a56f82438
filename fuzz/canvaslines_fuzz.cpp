// Fuzzes the canvas's line text (CANVASLINES) with arbitrary bytes.
// Input: the text, cut at its first NUL; it is given to a bordered canvas
// with both scroll bars, then given again, then the empty text.
//  - Every text ends without a fault.
//  - Each segment is a disabled child of the canvas; there are no more
//    segments than '-' joins; a new text replaces the old segments.
//  - The empty text leaves the canvas with its border lines and bars only.
#include <algorithm>
#include <cstdint>
#include <string>

#include "iup/qdwidgets.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;

int Children(NQWnd* w)
{
    int n = 0;
    for (NQWnd* c = w->m_firstchild; c; c = c->m_nextsibling)
        ++n;
    return n;
}

void CheckSegments(NQCanvas& canvas, const std::string& text)
{
    // A segment ends a path step that began at a point token ended by '-'.
    size_t joins = static_cast<size_t>(std::count(text.begin(), text.end(), '-'));
    Check(canvas.m_segments.size() <= joins, "no more segments than joined points");
    for (NQ2DLine* segment : canvas.m_segments) {
        Check(segment->m_parent == &canvas, "a segment is a child of the canvas");
        Check(segment->m_flags & WF_DISABLED, "a segment takes no input");
    }
    Check(Children(&canvas) == 6 + static_cast<int>(canvas.m_segments.size()), "children: lines, bars, segments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::string text = fuzztext::TextUpToNul(data, size);
    NQCanvas canvas(0x20 | 0x3000000, nullptr, nullptr);
    canvas.SetPosition(10, 20);
    canvas.SetSize(300, 200);
    canvas.SetLines(text.c_str());
    CheckSegments(canvas, text);
    canvas.SetLines(text.c_str());
    CheckSegments(canvas, text);
    canvas.SetLines("");
    Check(canvas.m_segments.empty() && Children(&canvas) == 6, "the empty text removes every segment");
    return 0;
}
