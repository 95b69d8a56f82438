// The effects database: every effect, particle, emitter and material
// definition of the game, read from the definition files ("dat/effects.dat",
// "dat/materials.dat", their texture-format variants and
// "dat/effectcomponents.dat") and extended at run time by FXInfo::Define.
// The file format is drawn at the top of fxinfo.cpp.
//
// Ownership: the database owns every entry and every string in it. Pointers
// handed out by the lookups stay valid until that entry is replaced (a later
// definition of the same name) or the database is cleared.
// Threads: game thread only. One load at a time: the parse error state is
// shared by every reader and, once set, stays set for the rest of the run
// (every later FXInfo::Load returns 0 without reading).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The kind word of a typed object. Values 9 and 15 to 19 are not used.
enum FXObjectKind : int32_t {
    FXKindUnknown = -1,
    FXMat = 1,
    FXPGroupSprite = 2,
    FXPGroupSphere = 3,
    FXPGroupTexturedLine = 4,
    FXPGroupMeshObject = 5,
    FXPGroupEmitter = 6,
    FXPGroupCylinder = 7,
    FXPGroupPlane = 8,
    FXEmitterExplosion = 10,
    FXEmitterMultiEvent = 11,
    FXEmitterPlanar = 12,
    FXEmitterEvent = 13,
    FXEmitterTrail = 14,
    FXContinuousTrail = 20,
    FXContinuousFlare = 21,
    FXContinuousTexLine = 22,
};

// The kind of a kind word (case-sensitive), FXKindUnknown for any other word
// or null; the word of a kind, null for one without a word.
FXObjectKind FXObjectKindOf(const char* word);
const char* FXObjectKindWord(int kind);

// Parameter name -> value, byte-wise order, unique names. Values are the text
// between the quotes exactly as written.
typedef std::map<std::string, std::string> FXParamMap;

struct FXParam {
    std::string name;
    std::string value;
};

// A typed object: kind, optional name and its parameters.
class FXInfoObject {
public:
    // name may be null (an unnamed object).
    FXInfoObject(int kind, const char* name);
    ~FXInfoObject();
    FXInfoObject(const FXInfoObject&) = delete;
    FXInfoObject& operator=(const FXInfoObject&) = delete;

    // The value of the parameter, or null (null name, or absent).
    const char* GetParam(const char* name) const;
    // Replaces the value of an existing parameter, else adds it; a null name
    // (or a null value) does nothing.
    void SetParam(const char* name, const char* value);

    int32_t kind;       // FXObjectKind, -1 for an unknown kind word
    char* name;         // owned (NQStrDup); null for an unnamed object
    FXParamMap params;
};

// An effect definition: its unnamed typed objects (components) in file order.
class FXEffectDef {
public:
    explicit FXEffectDef(const char* name) : name(name ? name : "") {}

    // Object i, or null when i is negative or at or past the count.
    FXInfoObject* GetObject(int i) const;
    int Count() const { return int(objects.size()); }

    std::string name;
    std::vector<std::unique_ptr<FXInfoObject>> objects;
};

// One item of a list: its words.
class FXStringList {
public:
    // Word i, or null when i is out of range.
    const char* GetString(int i) const;
    int Count() const { return int(words.size()); }

    std::vector<std::string> words;
};

class FXInfoList {
public:
    explicit FXInfoList(const char* name) : name(name ? name : "") {}

    // Item i when i is below the count; otherwise one new empty item is
    // appended and returned (the list grows by one, whatever i was).
    FXStringList* GetItem(unsigned i);
    int Count() const { return int(items.size()); }

    std::string name;
    std::vector<std::unique_ptr<FXStringList>> items;
};

struct FXParamBlock {
    std::string name;
    FXParamMap params;
};

// A background entry: parsed and kept, read by nothing else.
struct FXInfoBackground {
    std::string name;
    std::vector<FXParam> params;  // file order, repeated names kept
    std::vector<FXParamBlock> blocks;
};

class FXInfo {
public:
    FXInfo();
    ~FXInfo();
    FXInfo(const FXInfo&) = delete;
    FXInfo& operator=(const FXInfo&) = delete;

    // Reads a definition file through the archive layer (null path:
    // "dat/effects.dat") into the database. 0 when the shared error flag is
    // already set or the file cannot be opened (logged; database unchanged).
    // Otherwise 1: on success `loaded` becomes 1, on a parse error the error
    // is logged and the whole database is cleared.
    int Load(const char* path);
    // The same on definition text in memory (no file is opened).
    int LoadFromMemory(const char* data, size_t size);
    // Deletes every entry; `loaded` becomes 0.
    void Clear();

    // Exact-name lookups; null for a null name or when absent.
    FXInfoList* FindList(const char* name) const;
    FXEffectDef* FindEffect(const char* name) const;
    FXInfoObject* FindObject(const char* name) const;

    // Run-time definition by section word (see fxinfo.cpp): effects, lists,
    // or a named object of a kind word (param then names its base).
    void Define(const char* section, const char* name, const char* param, const char* value);

    // The shared parse error state of all loads.
    static bool ParseErrorSet();
    // Clears it again: for tests and tools that load many files in one run.
    static void ResetParseError();

    std::map<std::string, std::unique_ptr<FXInfoList>> lists;
    std::map<std::string, std::unique_ptr<FXEffectDef>> effects;
    std::map<std::string, std::unique_ptr<FXInfoObject>> objects;
    std::map<std::string, std::unique_ptr<FXInfoBackground>> backgrounds;
    int32_t loaded;

private:
    void DefineEffect(const char* name, const char* param, const char* value);
    void DefineList(const char* name, const char* value);
};

// The one database of the program: created by the client at start-up and
// installed here; null before that.
FXInfo* GetFXInfo();
void SetFXInfo(FXInfo* info);
