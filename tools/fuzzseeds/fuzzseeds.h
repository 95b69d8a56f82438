// Seed inputs of the libFuzzer targets in fuzz/, made with the system's own
// writers (packer, compressors, bit-stream coder, datagram header writer,
// packet framing, item writers, object state encoders, collision-tree and
// PNG writers), taken from the sample data (effects, envelopes, images,
// settings) or written out as the texts the readers take, so that every
// target starts from inputs its parser accepts instead of from nothing.
// Each seed follows the input layout drawn at the top of its target's
// source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Where a seed maker works: scratchDir is a writable directory for files
// the writers need (the maker removes what it writes there); sampleDir is
// the sample data folder (data/sample), from which seeds are taken as they
// stand or wrapped in the target's layout.
struct FuzzSeedPlace {
    std::string scratchDir;
    std::string sampleDir;
};

// The seeds of one target.
struct FuzzSeedSet {
    const char* target;  // the fuzz target's name, also its corpus directory
    std::vector<FuzzSeed> (*make)(const FuzzSeedPlace& place);
};

extern const FuzzSeedSet kFuzzSeedSets[];
extern const int kFuzzSeedSetCount;

// storage_seeds.cpp
std::vector<FuzzSeed> ArchiveSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> CompressorSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ExtractSeeds(const FuzzSeedPlace& place);
// stream_seeds.cpp
std::vector<FuzzSeed> BitStreamSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> GameServerPacketSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> EventBufferSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ClientServerSeeds(const FuzzSeedPlace& place);
// net_seeds.cpp
std::vector<FuzzSeed> TransportSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> PacketTcpSeeds(const FuzzSeedPlace& place);
// sample_seeds.cpp
std::vector<FuzzSeed> EffectsFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> EnvelopeSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ImageSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> StarCatalogueSeeds(const FuzzSeedPlace& place);
// backdrop_seeds.cpp
std::vector<FuzzSeed> BackdropEntrySeeds(const FuzzSeedPlace& place);
// texture_seeds.cpp
std::vector<FuzzSeed> TextureFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> BPTCBlockSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> TextureDescriptionSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> SettingsSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> DemoFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> BindingFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ConsoleSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> CollisionTreeSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> HeadlessProgramSeeds(const FuzzSeedPlace& place);
// state_seeds.cpp
std::vector<FuzzSeed> AddonItemStateSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ObjectStateSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipStateSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipItemStateSeeds(const FuzzSeedPlace& place);
// item_seeds.cpp
std::vector<FuzzSeed> InventoryItemStateSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ItemDefinitionSeeds(const FuzzSeedPlace& place);
// world_seeds.cpp
std::vector<FuzzSeed> WorldStateSeeds(const FuzzSeedPlace& place);
// weapon_seeds.cpp
std::vector<FuzzSeed> WeaponStateSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipDamageSeeds(const FuzzSeedPlace& place);
// text_seeds.cpp
std::vector<FuzzSeed> CommandLineSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> BindLineSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> MathTextSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> NodeTextSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipPortSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> UIDriverSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> LedSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> AttributeSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ScanfSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> MaterialVariantSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ParameterTextSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ClientSetSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> DataPathSeeds(const FuzzSeedPlace& place);
// format_seeds.cpp
std::vector<FuzzSeed> GafFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> LegacyGafFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> LodFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ScriptDecoderSeeds(const FuzzSeedPlace& place);
// sound_seeds.cpp
std::vector<FuzzSeed> WaveFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> RawSampleSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> OggFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> SoundTableSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> PlaylistSeeds(const FuzzSeedPlace& place);

// Seeds of texts: each text as one seed, named by its index after prefix.
// font_seeds.cpp
std::vector<FuzzSeed> FontFileSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> TextLayoutSeeds(const FuzzSeedPlace& place);
// widget_seeds.cpp
std::vector<FuzzSeed> EditInputSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> CanvasLineSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> TreeSeeds(const FuzzSeedPlace& place);
// map_seeds.cpp
std::vector<FuzzSeed> MapFileSeeds(const FuzzSeedPlace& place);
// matrix_seeds.cpp
std::vector<FuzzSeed> MatrixAttributeSeeds(const FuzzSeedPlace& place);
// version_seeds.cpp
std::vector<FuzzSeed> VersionFileSeeds(const FuzzSeedPlace& place);
// chat_seeds.cpp
std::vector<FuzzSeed> ChatFilterSeeds(const FuzzSeedPlace& place);
// client_seeds.cpp
std::vector<FuzzSeed> ConsoleCommandSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> RadarBlipSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipPaletteSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ShipItemCommandSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> ElementClassSeeds(const FuzzSeedPlace& place);
// iuplua_seeds.cpp
std::vector<FuzzSeed> IupLuaProgramSeeds(const FuzzSeedPlace& place);
// scriptapi_seeds.cpp
std::vector<FuzzSeed> CboxAttributeSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> TCPSocketSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> OEArgumentSeeds(const FuzzSeedPlace& place);
// hid_seeds.cpp
std::vector<FuzzSeed> HIDDescriptorSeeds(const FuzzSeedPlace& place);
std::vector<FuzzSeed> HIDReportSeeds(const FuzzSeedPlace& place);

std::vector<FuzzSeed> TextSeeds(const char* prefix, const std::vector<std::string>& texts);
// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Writes bytes to the file at path, replacing it; false when that fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes every set's seeds to outDir/<target>/<name>, creating the
// directories; seeds from the sample data are read from sampleDir. Returns
// the number of files written, or -1 with a line on standard error when a
// file cannot be written.
int WriteFuzzSeeds(const std::string& outDir, const std::string& sampleDir);
