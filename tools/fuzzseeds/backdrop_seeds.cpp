// Seeds of the backdrop-entry reader, in the input layout drawn at the top
// of fuzz/backdropentries_fuzz.cpp: entries of the sample sector's kinds,
// keys sharing a field, out-of-range counts and wrongly typed values.
#include "fuzzseeds/fuzzseeds.h"

#include <cstring>

#include "quorvath3/backdropscript.h"

namespace {

// Writes elements of the fuzz layout by key name.
class EntryWriter {
public:
    // Fetches the reader's key table once, so that Key writes the same index the reader will look
    // up; count_ bounds every later search.
    EntryWriter() { keys_ = BackdropEntryKeys(&count_); }
    // Starts an element with tag 0 and a one-byte pair count. The count is not checked against the
    // Key calls that follow, so it can claim more or fewer pairs than are written.
    EntryWriter& Entry(int pairs)
    {
        bytes.push_back(0);
        bytes.push_back(uint8_t(pairs));
        return *this;
    }
    // Writes tag 3, the flag tag, followed by a whole number element (tag 1 and four float bytes),
    // where a flag's one byte would be.
    EntryWriter& NotATable()
    {
        bytes.push_back(3);
        return Number(7);
    }
    EntryWriter& Key(const char* name)
    {
        // Linear search by name. A name the table lacks ends with i equal to count_, and that
        // index is written as it stands.
        int i = 0;
        while (i < count_ && strcmp(keys_[i], name) != 0)
            ++i;
        bytes.push_back(uint8_t(i));
        return *this;
    }
    EntryWriter& Text(const char* s)
    {
        bytes.push_back(2);
        // The length takes one byte, so only strings under 256 bytes keep a matching length.
        bytes.push_back(uint8_t(strlen(s)));
        bytes.insert(bytes.end(), s, s + strlen(s));
        return *this;
    }
    EntryWriter& Number(float f)
    {
        bytes.push_back(1);
        Float(f);
        return *this;
    }
    EntryWriter& Vector(float x, float y, float z)
    {
        bytes.push_back(4);
        for (float f : {x, y, z})
            Float(f);
        return *this;
    }
    EntryWriter& Flag(bool on)
    {
        bytes.push_back(3);
        bytes.push_back(on);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    void Float(float f)
    {
        uint8_t b[4];
        memcpy(b, &f, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    const char* const* keys_;
    int count_ = 0;
};

} // namespace

std::vector<FuzzSeed> BackdropEntrySeeds(const FuzzSeedPlace&)
{
    EntryWriter lights;
    // The colour vector holds 2 and -1, outside a 0 to 1 range.
    lights.Entry(3).Key("type").Text("Light").Key("position").Vector(0.6f, 0.5f, -0.6f).Key("color").Vector(2, 0.5f, -1);
    lights.Entry(2).Key("type").Text("AmbientLight").Key("color").Vector(0.1f, 0.1f, 0.2f);
    EntryWriter sphere;
    sphere.Entry(5).Key("type").Text("Sphere").Key("size").Number(1000).Key("atmosphere").Number(10);
    // Continues the Entry(5) of the line above. The two calls together write its five pairs.
    sphere.Key("radius1").Number(5).Key("fogstart").Number(6);
    EntryWriter debris;
    debris.Entry(5).Key("type").Text("Debris").Key("name").Text("debris_rocks").Key("numdebris").Number(-3);
    debris.Key("distance").Vector(400, 400, 400).Key("debrisgridplacement").Flag(true);
    // 1e12 is far beyond any int count, and the Number(-3) above is negative.
    debris.Entry(2).Key("type").Text("StormDebris").Key("numdebris").Number(1e12f);
    EntryWriter wrong;
    // The position is given as a number rather than a vector. The entry after it has no type key
    // at all.
    wrong.Entry(2).Key("type").Text("Light").Key("position").Number(5);
    wrong.NotATable();
    wrong.Entry(1).Key("orientation").Vector(1, 2, 3);
    return {{"lights", lights.bytes}, {"sphere", sphere.bytes}, {"debris", debris.bytes}, {"wrong", wrong.bytes}};
}
