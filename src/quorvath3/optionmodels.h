// The option models behind the option dialogs: lists of named options with
// labelled choices, filled from the settings on every request, handed to
// the scripts as Lua arrays and applied back when the player confirms.
//
// In Lua a model is an array whose element i (1-based) is a table
//   { name = label, value = choice + 1, [1] = first choice label, ... }
// and the scripts give back an array of choice numbers (1-based).
//
//   graphics (9)  background, effects, space junk, fog blobs, scene and
//                 distance LOD, glow, preload resources, frame-rate cap
//   game (12)     chat filter, seven channel filters, auto aim, auto dock,
//                 flight camera mode, cinematic camera mode
//   audio (3)     effect volume, music volume, audio limiting
//
// The models are static, one per dialog. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

struct OptionEntry {
    const char* name;
    std::vector<const char*> choices;
    int32_t value;  // 0-based index of the current choice
};

struct OptionModel {
    std::vector<OptionEntry> entries;
};

// Pushes the model as an array; returns the number of entries pushed.
int PushOptionModel(const OptionModel& model, lua_State* L);
// Reads element i of the array at stack index 1, for every entry, as a
// number and stores it - 1 as the entry's value; returns the number read
// (0 when argument 1 is not a table).
int ReadOptionModel(OptionModel& model, lua_State* L);

// Each Get fills the model from the settings (out-of-range settings are
// clamped and written back); each Apply writes its choices to them.
OptionModel& GetGraphicsOptionModel();
void ApplyGraphicsOptionModel(const OptionModel& model);
OptionModel& GetGameOptionModel();
void ApplyGameOptionModel(const OptionModel& model);
OptionModel& GetAudioOptionModel();

// The one preset of the render settings, whatever the level.
void ApplyVisualQuality(int level);
int GetVisualQualityLevel();
