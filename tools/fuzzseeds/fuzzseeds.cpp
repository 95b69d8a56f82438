// The seed sets by target and writing them out.
#include "fuzzseeds/fuzzseeds.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Each entry pairs a target name, which is also its corpus directory, with its maker. fuzz_fxinfo
// and fuzz_fxplay share EffectsFileSeeds, so both directories get the same seeds. Sets are written
// in this order.
const FuzzSeedSet kFuzzSeedSets[] = {
    {"fuzz_raylib", ArchiveSeeds},
    {"fuzz_compress", CompressorSeeds},
    {"fuzz_rlextract", ExtractSeeds},
    {"fuzz_encode", BitStreamSeeds},
    {"fuzz_transport", TransportSeeds},
    {"fuzz_packettcp", PacketTcpSeeds},
    {"fuzz_wgafnet", GameServerPacketSeeds},
    {"fuzz_eventbuffer", EventBufferSeeds},
    {"fuzz_clientserver", ClientServerSeeds},
    {"fuzz_fxinfo", EffectsFileSeeds},
    {"fuzz_fxplay", EffectsFileSeeds},
    {"fuzz_envelope", EnvelopeSeeds},
    {"fuzz_image", ImageSeeds},
    {"fuzz_texture", TextureFileSeeds},
    {"fuzz_bptc", BPTCBlockSeeds},
    {"fuzz_gtx", TextureDescriptionSeeds},
    {"fuzz_settings", SettingsSeeds},
    {"fuzz_console", ConsoleSeeds},
    {"fuzz_obb", CollisionTreeSeeds},
    {"fuzz_headlessprogram", HeadlessProgramSeeds},
    {"fuzz_demo", DemoFileSeeds},
    {"fuzz_items", AddonItemStateSeeds},
    {"fuzz_objstate", ObjectStateSeeds},
    {"fuzz_shipstate", ShipStateSeeds},
    {"fuzz_shipitem", ShipItemStateSeeds},
    {"fuzz_inventoryitems", InventoryItemStateSeeds},
    {"fuzz_itemdefs", ItemDefinitionSeeds},
    {"fuzz_client_commandline", CommandLineSeeds},
    {"fuzz_input_bind", BindLineSeeds},
    {"fuzz_bindings", BindingFileSeeds},
    {"fuzz_math_parse", MathTextSeeds},
    {"fuzz_fxnodetext", NodeTextSeeds},
    {"fuzz_shipports", ShipPortSeeds},
    {"fuzz_uidriver", UIDriverSeeds},
    {"fuzz_led", LedSeeds},
    {"fuzz_iupattributes", AttributeSeeds},
    {"fuzz_scanf", ScanfSeeds},
    {"fuzz_materialvariant", MaterialVariantSeeds},
    {"fuzz_paramtext", ParameterTextSeeds},
    {"fuzz_clientset", ClientSetSeeds},
    {"fuzz_safepath", DataPathSeeds},
    {"fuzz_gaf", GafFileSeeds},
    {"fuzz_gaflegacy", LegacyGafFileSeeds},
    {"fuzz_lodlist", LodFileSeeds},
    {"fuzz_luabytes", ScriptDecoderSeeds},
    {"fuzz_soundwav", WaveFileSeeds},
    {"fuzz_soundraw", RawSampleSeeds},
    {"fuzz_soundogg", OggFileSeeds},
    {"fuzz_soundtable", SoundTableSeeds},
    {"fuzz_playlist", PlaylistSeeds},
    {"fuzz_worldstate", WorldStateSeeds},
    {"fuzz_weaponstate", WeaponStateSeeds},
    {"fuzz_shipdamage", ShipDamageSeeds},
    {"fuzz_afont", FontFileSeeds},
    {"fuzz_textlayout", TextLayoutSeeds},
    {"fuzz_editinput", EditInputSeeds},
    {"fuzz_canvaslines", CanvasLineSeeds},
    {"fuzz_tree", TreeSeeds},
    {"fuzz_mapfile", MapFileSeeds},
    {"fuzz_matrixattr", MatrixAttributeSeeds},
    {"fuzz_clientversion", VersionFileSeeds},
    {"fuzz_chatfilter", ChatFilterSeeds},
    {"fuzz_hiddescriptor", HIDDescriptorSeeds},
    {"fuzz_hidreport", HIDReportSeeds},
    {"fuzz_backdropentries", BackdropEntrySeeds},
    {"fuzz_starcatalogue", StarCatalogueSeeds},
    {"fuzz_consolecommands", ConsoleCommandSeeds},
    {"fuzz_radarblips", RadarBlipSeeds},
    {"fuzz_shippalette", ShipPaletteSeeds},
    {"fuzz_shipitemcommands", ShipItemCommandSeeds},
    {"fuzz_iupclasses", ElementClassSeeds},
    {"fuzz_iuplua", IupLuaProgramSeeds},
    {"fuzz_cboxattributes", CboxAttributeSeeds},
    {"fuzz_tcpsocket", TCPSocketSeeds},
    {"fuzz_oearguments", OEArgumentSeeds},
};
// Counted from the array's size, so a new entry needs no other change.
const int kFuzzSeedSetCount = static_cast<int>(sizeof kFuzzSeedSets / sizeof kFuzzSeedSets[0]);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    // An empty vector skips fwrite and leaves an empty file. ok holds only when every byte was
    // written.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose runs even after a short write. Its result is checked too, since buffered bytes may
    // fail to reach the file only at close.
    return std::fclose(fp) == 0 && ok;
}

std::vector<FuzzSeed> TextSeeds(const char* prefix, const std::vector<std::string>& texts)
{
    std::vector<FuzzSeed> seeds;
    // Seeds are named prefix plus index, e.g. "font-0", "font-1".
    for (size_t i = 0; i < texts.size(); ++i)
        seeds.push_back({prefix + std::to_string(i), std::vector<uint8_t>(texts[i].begin(), texts[i].end())});
    return seeds;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return out;
    uint8_t buf[4096];
    size_t n;
    // Reads 4096-byte chunks until fread returns 0, which ends the loop on end of file and on a
    // read error alike. A file cut short by an error gives the bytes read so far.
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(fp);
    return out;
}

int WriteFuzzSeeds(const std::string& outDir, const std::string& sampleDir)
{
    // The scratch directory sits under outDir and is handed to every maker.
    const fs::path scratch = fs::path(outDir) / ".scratch";
    std::error_code error;
    // Without the scratch directory nothing is written and -1 is returned.
    fs::create_directories(scratch, error);
    if (error) {
        std::fprintf(stderr, "fuzzseeds: cannot create %s: %s\n", scratch.c_str(), error.message().c_str());
        return -1;
    }
    int written = 0;
    // A failing set sets written to -1, which also stops the sets after it. Files written before
    // the failure stay on disk.
    for (int i = 0; i < kFuzzSeedSetCount && written >= 0; ++i) {
        const fs::path dir = fs::path(outDir) / kFuzzSeedSets[i].target;
        // A failure to create the directory is not reported here. It is caught at the set's first
        // seed, so a set with no seeds never reports it.
        fs::create_directories(dir, error);
        // Each maker gets the same scratch path and sampleDir.
        for (const FuzzSeed& seed : kFuzzSeedSets[i].make(FuzzSeedPlace{scratch.string(), sampleDir})) {
            // Seed names are joined to dir as they stand, so a name with a slash points below the
            // target's directory.
            if (error || !WriteFileBytes((dir / seed.name).string(), seed.bytes)) {
                std::fprintf(stderr, "fuzzseeds: cannot write %s\n", (dir / seed.name).c_str());
                // Leaving with -1 ends both loops and drops the count of seeds written so far.
                written = -1;
                break;
            }
            ++written;
        }
    }
    // The scratch directory is removed after failure too. The result of the removal does not
    // change the return value.
    fs::remove_all(scratch, error);
    return written;
}
