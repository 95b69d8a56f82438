// The sound list window ("sndshow"): an overlay that lists every voice the
// mixer plays, one line each, 15 pixels apart:
//   0: 050% (0.40) name:file              current music, then fading music
//   Vocal 1: 100% (1.00) name:file        vocal list, numbered from 1
//   3: 012% (0.50) name:file              effect list, numbering continued
// It sits in post list 1 (the overlay list) while shown; the engine draws
// it every frame. Game thread only.
#pragma once

#include <string>
#include <vector>

#include "nq/supervisor/nqobject.h"

// One text line: formatted, placed and drawn through the UI driver's text
// drawing (the supervisor's DrawTextLine hook).
class SoundListText {
public:
    void SetTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetPosition(float x, float y);
    void Draw(NQGL* gl);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    float x_ = 0.0f;
    float y_ = 0.0f;
};

class NQSndListRenderer : public NQObject {
public:
    NQSndListRenderer() = default;
    ~NQSndListRenderer() override = default;
    NQObject* Clone() override { return nullptr; }
    void Animate(float) override {}
    void Draw(NQGL* gl) override;

    // The lines Draw shows now, in order (their y is 15 x the index).
    static std::vector<std::string> Lines();

private:
    SoundListText text_;
};

// "sndshow": opens or closes the window; nothing without an engine object.
void ToggleSoundList();
// The shown flag.
bool IsSoundListShown();
// Removes and deletes an open window (sound shutdown).
void CloseSoundList();
