// Fuzzes material variant texts, the texts that derive a mesh's variant
// materials ("blue", "gold;Texture=\"fx/gold.tga\" RGBPeak=\"1 0.8 0\"").
// Input: the variant text (cut at the first NUL). The parsed suffix must
// be the text before the first ';' and every key and value a piece of the
// text. Its pairs are then defined over a base material as a derivation
// defines them (the "Techniques" value appended to the base's own), and the
// variant material is built, aged and reloaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqmesh.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

// The base every variant derives from: a textured, coloured material with
// an age curve.
const char kBase[] =
    "FXMat \"base\"\n"
    "{\n"
    "\tTexture = \"fx/spark.tga\";\n"
    "\tBlend = \"oneone\";\n"
    "\tRGBInitial = \"1 1 1\";\n"
    "\tRGBPeak = \"1 0.5 0.2\";\n"
    "\tAlphaFinal = \"0\";\n"
    "\tPeakTime = \"0.2\";\n"
    "\tFinalTime = \"1\";\n"
    "}\n";

void DefineVariant(FXInfo& info, const std::string& name, const NQMaterialSpec& spec)
{
    if (spec.pairs.empty() || info.FindObject(name.c_str()))
        return;
    info.Define("FXMat", name.c_str(), "base", nullptr);
    for (const auto& [key, value] : spec.pairs) {
        std::string defined = value;
        if (key == "Techniques") {
            const char* own = info.FindObject("base")->GetParam("Techniques");
            defined = std::string(own ? own : "") + value;
        }
        info.Define("FXMat", name.c_str(), key.c_str(), defined.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    SetGameLog(&log);
    const std::string text = fuzztext::TextUpToNul(data, size);
    const NQMaterialSpec spec = ParseMaterialSpec(text.c_str());
    Check(spec.suffix == text.substr(0, text.find(';')), "the suffix is the text before the first ';'");
    for (const auto& [key, value] : spec.pairs)
        Check(text.find(key) != std::string::npos && text.find(value) != std::string::npos,
              "keys and values are pieces of the text");

    FXInfo::ResetParseError();
    FXInfo info;
    info.LoadFromMemory(kBase, sizeof kBase - 1);
    Check(info.FindObject("base") != nullptr, "the base material is defined");
    SetFXInfo(&info);
    GameClock clock;
    clock.Reset(1000);
    SetCurrentGameClock(&clock);
    {
        FXManager manager;
        SetFXManager(&manager);
        const std::string name = "base_" + spec.suffix;
        DefineVariant(info, name, spec);
        if (FXMaterial* material = manager.GetMaterial(info.FindObject(name.c_str()))) {
            float colour[4];
            for (float age : {0.0f, 0.1f, 0.5f, 2.0f})
                material->GetColorAtAge(colour, age);
            material->SetAge(0.3f);
            material->Reload();
        }
        SetFXManager(nullptr);
    }
    SetFXInfo(nullptr);
    SetCurrentGameClock(nullptr);
    return 0;
}
