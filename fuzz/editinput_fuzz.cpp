// Fuzzes the edit field's typing, keys, paste and pointer with arbitrary
// bytes.
// Input: byte 0 the field's flags (bit 0 multi-line, bit 1 password, bit 2
// read-only, bit 3 want-tab, bit 4 a label), byte 1 the maximum length,
// then events until the input ends, each an opcode byte and its operands:
//   0 c        a typed character c (copy 3, paste 22 and cut 24 included)
//   1 k        a key press: entry k % 16 of the key table
//   2 n bytes  pasted text of n bytes (any value; a NUL ends it)
//   3 x y      a primary-button press and release at (x, y)
//   4 m        a new maximum length m
//   5 c        the caret set to c - 1 (0 is the end of the text)
// Other opcodes are skipped.
//  - Every event ends without a fault.
//  - After each: length <= maximum, 0 <= caret <= length, the buffer
//    holds the text within maximum + 1 bytes, the text is length
//    characters without a NUL, and the buffer is zero after them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqedit.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

const int kKeys[16] = {8, 9, 13, 27, 3841, 3844, 3846, 3851, 3852, 3868, 3869, 3870, 3871, 7955, 7956, 3958};

void CheckInvariants(const NQEdit& edit)
{
    Check(edit.m_length <= edit.m_maxlength, "length within the maximum");
    Check(edit.m_caret >= 0 && uint64_t(edit.m_caret) <= edit.m_length, "caret within the text");
    Check(edit.m_length < edit.m_textcapacity && edit.m_textcapacity <= size_t(edit.m_maxlength) + 1,
          "buffer holds the text and stays within the maximum");
    Check(strnlen(edit.m_text, edit.m_textcapacity) == edit.m_length, "no NUL inside the text");
    for (size_t i = edit.m_length; i < edit.m_textcapacity; ++i)
        Check(edit.m_text[i] == 0, "buffer zero after the text");
    Check(edit.m_firstvisible >= 0 && uint64_t(edit.m_firstvisible) <= edit.m_length, "first visible in the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 8192)
        return 0;
    NQWnd parent(nullptr, nullptr);
    parent.SetSize(640, 480);
    NQEdit edit(data[0] & 16 ? "Name" : nullptr, nullptr, &parent);
    edit.SetPosition(20, 20);
    edit.SetSize(200, data[0] & 1 ? 80 : 24);
    edit.SetMultiLine(data[0] & 1, false);
    edit.SetPassword(data[0] & 2);
    int32_t value = (data[0] >> 3) & 1;
    edit.SetProperty(PROP_TAB_COMMAND, &value);
    value = data[1];
    edit.SetProperty(PROP_MAXLENGTH, &value);
    edit.SetFocus();
    value = (data[0] >> 2) & 1;   // read-only after the focus, as a script may set it
    edit.SetProperty(PROP_READONLY, &value);
    size_t at = 2;
    auto next = [&](uint8_t* out) {
        if (at >= size)
            return false;
        *out = data[at++];
        return true;
    };
    uint8_t op, a, b;
    while (next(&op)) {
        switch (op % 8) {
        case 0:
            if (next(&a))
                edit.OnChar(a, 0);
            break;
        case 1:
            if (next(&a))
                edit.OnKey(kKeys[a % 16], 1, 0);
            break;
        case 2: {
            if (!next(&a))
                break;
            const size_t n = std::min<size_t>(a, size - at);
            std::string text(reinterpret_cast<const char*>(data + at), n);
            at += n;
            edit.InsertText(text.c_str());
            break;
        }
        case 3:
            if (next(&a) && next(&b)) {
                edit.OnMouseButton(MB_LEFT | MB_DOWN, 0, float(a), float(b));
                edit.OnMouseButton(MB_LEFT, 0, float(a), float(b));
            }
            break;
        case 4:
            if (next(&a)) {
                value = a;
                edit.SetProperty(PROP_MAXLENGTH, &value);
            }
            break;
        case 5:
            if (next(&a))
                edit.SetCaretPos(int(a) - 1);
            break;
        default:
            break;
        }
        CheckInvariants(edit);
    }
    CmdTarget::focus = nullptr;
    CmdTarget::capture = nullptr;
    return 0;
}
