// The effects database and its definition-file reader.
//
// File format: a stream of tokens (the archive layer's token rules: white
// space skipped, a word is a run of non-blank non-punctuation characters with
// "-", ".", "/", "_" counted as word characters, any other punctuation
// character is a token of its own; at most 255 characters). Values are read
// raw after the opening quote up to the next punctuation character (blanks
// and line breaks kept, at most 254 characters).
//
//   file       := statement*
//   statement  := ("Explosion" | "Exhaust" | "Effect") '"' name '"' '{' object* '}'
//               | ("InfoList" | "ObjectList" | "TextureList") '"' name '"' '{' ('-' item)* '}'
//               | "Background" '"' name '"' '{' ('-' block | param)* '}'
//               | '#' rest-of-line          (only between statements)
//               | '}'                       (ignored)
//               | object                    (top level: named objects only)
//   object     := kind '"' name '"' '{' param* '}'                 named
//               | kind '"' name '"' ':' '"' base '"' '{' param* '}' derived
//               | kind '{' param* '}'                              unnamed
//   param      := word '=' '"' value '"' ';'
//   item       := '"' word* '"' ';'
//   block      := word '{' param* '}'
//
// Errors: the element that finds a token its grammar does not allow sets the
// message "<context>\n<the line after the error>\n" and the flag; every
// enclosing element that ends because of it (and the finder itself, unless
// it is a parameter or a list item) puts "<context>/" in front. The flag is
// shared by every load and stays set: a failed load clears the database and
// every later load returns 0 without reading.
#include "nq/fx/fxinfo.h"

#include <cstring>
#include <new>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

enum : size_t {
    kMessageLimit = 255,
    kTokenBuffer = 256,     // 255 characters
    kErrorLineLength = 80,
    kCommentLength = 255,
};

struct KindWord {
    const char* word;
    FXObjectKind kind;
};

const KindWord kKindWords[] = {
    {"FXMat", FXMat},
    {"FXPGroupSprite", FXPGroupSprite},
    {"FXPGroupSphere", FXPGroupSphere},
    {"FXPGroupTexturedLine", FXPGroupTexturedLine},
    {"FXPGroupMeshObject", FXPGroupMeshObject},
    {"FXPGroupEmitter", FXPGroupEmitter},
    {"FXPGroupCylinder", FXPGroupCylinder},
    {"FXPGroupPlane", FXPGroupPlane},
    {"FXEmitterExplosion", FXEmitterExplosion},
    {"FXEmitterMultiEvent", FXEmitterMultiEvent},
    {"FXEmitterPlanar", FXEmitterPlanar},
    {"FXEmitterEvent", FXEmitterEvent},
    {"FXEmitterTrail", FXEmitterTrail},
    {"FXContinuousTrail", FXContinuousTrail},
    {"FXContinuousFlare", FXContinuousFlare},
    {"FXContinuousTexLine", FXContinuousTexLine},
};

enum Section { kSectionNone, kSectionEffect, kSectionList, kSectionBackground };

Section SectionOf(const char* word)
{
    static const struct {
        const char* word;
        Section section;
    } kSections[] = {
        {"Explosion", kSectionEffect}, {"Exhaust", kSectionEffect}, {"Effect", kSectionEffect},
        {"InfoList", kSectionList},    {"ObjectList", kSectionList}, {"TextureList", kSectionList},
        {"Background", kSectionBackground},
    };
    for (const auto& s : kSections)
        if (strcmp(word, s.word) == 0)
            return s.section;
    return kSectionNone;
}

// The parse error state shared by all loads.
struct ParseError {
    bool flag = false;
    std::string message;
};
ParseError g_error;

FXInfo* g_fxinfo;

bool Is(const char* token, const char* what)
{
    return strcmp(token, what) == 0;
}

// One load's reader over the file's bytes (NUL-terminated copy).
class Reader {
public:
    Reader(FXInfo* db, const char* text) : db_(db), p_(text) {}

    // Every statement up to the end of the data; false at the first error
    // (message complete, logged).
    bool ReadFile();

private:
    // Next token into tok_: empty at the end of the data, and for a token
    // longer than 255 characters (tooLong_ then tells them apart), so that
    // no grammar accepts it.
    const char* Token()
    {
        const char* start = p_;
        p_ = ReadTokenFromString(p_, tok_, 1, sizeof tok_);
        tooLong_ = !tok_[0] && strspn(start, " \t\n\v\f\r") < size_t(p_ - start);
        return tok_;
    }
    // One line of at most n characters: the line feed ends it and is not
    // kept, a carriage return is skipped. Empty at the end of the data.
    std::string Line(size_t n);
    void Find(const std::string& context);
    void Prefix(const std::string& context);

    bool ReadStatement(const char* first);
    bool ReadParam(const std::string& name, std::string* value);
    bool ReadParamInto(FXParamMap* params, const std::string& dupContext);
    bool ReadObject(const char* kindWord, std::unique_ptr<FXInfoObject>* out);
    bool ReadObjectHeader(FXInfoObject* obj, const std::string& kindWord, bool* hasBase, std::string* base);
    bool ReadObjectBody(FXInfoObject* obj, bool derived);
    bool ReadQuotedName(std::string* name);
    bool ReadSectionHeader(std::string* name);
    bool ReadEffect();
    bool ReadList();
    bool ReadListItem(FXStringList* item);
    bool ReadBackground();
    bool ReadBlock(FXInfoBackground* bg);
    void StoreObject(std::unique_ptr<FXInfoObject> obj);

    FXInfo* db_;
    const char* p_;
    char tok_[kTokenBuffer];
    bool tooLong_ = false;
};

std::string Reader::Line(size_t n)
{
    std::string line;
    while (*p_ && line.size() < n) {
        char c = *p_++;
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

void Reader::Find(const std::string& context)
{
    Line(kErrorLineLength);
    std::string second = Line(kErrorLineLength);
    g_error.flag = true;
    g_error.message = context + "\n" + second + "\n";
    if (g_error.message.size() > kMessageLimit)
        g_error.message.resize(kMessageLimit);
}

void Reader::Prefix(const std::string& context)
{
    g_error.message = context + "/" + g_error.message;
    if (g_error.message.size() > kMessageLimit)
        g_error.message.resize(kMessageLimit);
}

// The rest of a parameter statement after its name.
bool Reader::ReadParam(const std::string& name, std::string* value)
{
    char raw[kTokenBuffer];
    if (!Is(Token(), "=") || !Is(Token(), "\"")) {
        Find(name);
        return false;
    }
    p_ = ReadTokenFromString(p_, raw, 0, sizeof raw);  // a blank, then at most 254 characters
    if (raw[0] == 0 || !Is(Token(), "\"") || !Is(Token(), ";")) {
        Find(name);
        return false;
    }
    value->assign(raw + 1);
    return true;
}

// A parameter statement whose name is in tok_, stored unless its name was
// given before (then a warning and the first value stays).
bool Reader::ReadParamInto(FXParamMap* params, const std::string& dupContext)
{
    std::string name = tok_, value;
    if (!ReadParam(name, &value))
        return false;
    if (!params->emplace(name, value).second) {
        LogOrPrintf("Warning in effects.dat\n");
        LogOrPrintf("%s/Duplicate parameter '%s' = '%s'\n", dupContext.c_str(), name.c_str(), value.c_str());
    }
    return true;
}

// The header of an effect, list or background: quote, name, quote, "{".
bool Reader::ReadSectionHeader(std::string* name)
{
    if (ReadQuotedName(name) && Is(Token(), "{"))
        return true;
    Find(*name);
    Prefix(*name);
    return false;
}

bool Reader::ReadQuotedName(std::string* name)
{
    if (!Is(Token(), "\""))
        return false;
    *name = Token();
    return !name->empty() && Is(Token(), "\"");
}

// After the kind word: '{' (unnamed), or the name, then ':' and the base, or
// the brace. False with the error set.
bool Reader::ReadObjectHeader(FXInfoObject* obj, const std::string& kindWord, bool* hasBase, std::string* base)
{
    Token();
    if (Is(tok_, "{"))
        return true;
    if (!Is(tok_, "\"")) {
        Find(kindWord);
        Prefix(kindWord);
        return false;
    }
    std::string name = Token();
    if (name.empty() || !Is(Token(), "\"")) {
        Find(kindWord);
        Prefix(kindWord);
        return false;
    }
    obj->name = NQStrDup(name.c_str());
    if (!Is(Token(), ":"))
        return true;  // taken as the opening brace
    *hasBase = true;
    if (!ReadQuotedName(base) || !Is(Token(), "{")) {
        g_error.flag = true;
        g_error.message = kindWord + "/";
        return false;
    }
    return true;
}

bool Reader::ReadObjectBody(FXInfoObject* obj, bool derived)
{
    std::string context = obj->name ? obj->name : FXObjectKindWord(obj->kind);
    while (!Is(Token(), "}")) {
        if (!derived) {
            if (!ReadParamInto(&obj->params, context)) {
                Prefix(context);
                return false;
            }
            continue;
        }
        std::string name = tok_, value;
        if (!ReadParam(name, &value)) {
            Prefix(context);
            return false;
        }
        auto it = obj->params.find(name);
        if (it != obj->params.end())
            it->second = value;  // the base defines it; the last one wins
    }
    return true;
}

bool Reader::ReadObject(const char* kindWord, std::unique_ptr<FXInfoObject>* out)
{
    std::string word = kindWord;
    FXObjectKind kind = FXObjectKindOf(kindWord);
    if (kind == FXKindUnknown) {
        Find(word);
        Prefix(word);
        return false;
    }
    auto obj = std::make_unique<FXInfoObject>(kind, nullptr);
    std::string baseName;
    bool derived = false;
    if (!ReadObjectHeader(obj.get(), word, &derived, &baseName))
        return false;
    if (derived) {
        const FXInfoObject* base = db_->FindObject(baseName.c_str());
        if (base) {
            obj->params = base->params;
        } else {
            // The base must come first; without it the object is read as one
            // without a base rather than losing every parameter.
            LogOrPrintf("FXInfo: base '%s' of '%s' is not defined; read without a base\n", baseName.c_str(),
                        obj->name);
            derived = false;
        }
    }
    if (!ReadObjectBody(obj.get(), derived))
        return false;
    *out = std::move(obj);
    return true;
}

void Reader::StoreObject(std::unique_ptr<FXInfoObject> obj)
{
    std::string name = obj->name;
    db_->objects[name] = std::move(obj);
}

bool Reader::ReadEffect()
{
    std::string name;
    if (!ReadSectionHeader(&name))
        return false;
    auto def = std::make_unique<FXEffectDef>(name.c_str());
    while (!Is(Token(), "}")) {
        std::unique_ptr<FXInfoObject> obj;
        if (!ReadObject(tok_, &obj)) {
            Prefix(name);
            return false;
        }
        def->objects.push_back(std::move(obj));
    }
    std::vector<std::unique_ptr<FXInfoObject>> unnamed;
    for (auto& obj : def->objects) {
        if (obj->name)
            StoreObject(std::move(obj));
        else
            unnamed.push_back(std::move(obj));
    }
    def->objects = std::move(unnamed);
    db_->effects[name] = std::move(def);
    return true;
}

bool Reader::ReadListItem(FXStringList* item)
{
    if (!Is(Token(), "\"")) {
        Find("string");
        return false;
    }
    while (!Is(Token(), "\"")) {
        if (!tok_[0]) {
            Find("string");
            return false;
        }
        item->words.emplace_back(tok_);
    }
    if (!Is(Token(), ";")) {
        Find("string");
        return false;
    }
    return true;
}

bool Reader::ReadList()
{
    std::string name;
    if (!ReadSectionHeader(&name))
        return false;
    auto list = std::make_unique<FXInfoList>(name.c_str());
    while (!Is(Token(), "}")) {
        if (!Is(tok_, "-"))
            Find(name);
        else
            list->items.push_back(std::make_unique<FXStringList>());
        if (!Is(tok_, "-") || !ReadListItem(list->items.back().get())) {
            Prefix(name);
            return false;
        }
    }
    db_->lists[name] = std::move(list);
    return true;
}

bool Reader::ReadBlock(FXInfoBackground* bg)
{
    FXParamBlock block;
    block.name = Token();
    if (block.name.empty() || !Is(Token(), "{")) {
        Find(block.name);
        Prefix(block.name);
        return false;
    }
    while (!Is(Token(), "}")) {
        if (!ReadParamInto(&block.params, block.name)) {
            Prefix(block.name);
            return false;
        }
    }
    bg->blocks.push_back(std::move(block));
    return true;
}

bool Reader::ReadBackground()
{
    std::string name;
    if (!ReadSectionHeader(&name))
        return false;
    auto bg = std::make_unique<FXInfoBackground>();
    bg->name = name;
    while (!Is(Token(), "}")) {
        bool ok;
        if (Is(tok_, "-")) {
            ok = ReadBlock(bg.get());
        } else {
            FXParam param{tok_, ""};
            ok = ReadParam(param.name, &param.value);
            if (ok)
                bg->params.push_back(std::move(param));
        }
        if (!ok) {
            Prefix(name);
            return false;
        }
    }
    db_->backgrounds[name] = std::move(bg);
    return true;
}

// One top-level statement whose first token is `first` (a copy).
bool Reader::ReadStatement(const char* first)
{
    switch (SectionOf(first)) {
    case kSectionEffect:
        return ReadEffect();
    case kSectionList:
        return ReadList();
    case kSectionBackground:
        return ReadBackground();
    case kSectionNone:
        break;
    }
    if (Is(first, "#")) {
        Line(kCommentLength);
        return true;
    }
    if (Is(first, "}"))
        return true;
    std::unique_ptr<FXInfoObject> obj;
    if (!ReadObject(first, &obj))
        return false;
    if (obj->name)
        StoreObject(std::move(obj));
    else
        LogOrPrintf("FXInfo: unnamed %s object at the top level ignored\n", first);
    return true;
}

bool Reader::ReadFile()
{
    while (Token()[0] || tooLong_) {
        std::string first = tok_;
        if (!ReadStatement(first.c_str())) {
            Prefix(first);
            LogOrPrintf("Error in effects.dat file:\n");
            LogOrPrintf("%s", g_error.message.c_str());
            g_error.message.clear();
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

FXObjectKind FXObjectKindOf(const char* word)
{
    if (word)
        for (const KindWord& k : kKindWords)
            if (strcmp(word, k.word) == 0)
                return k.kind;
    return FXKindUnknown;
}

const char* FXObjectKindWord(int kind)
{
    for (const KindWord& k : kKindWords)
        if (k.kind == kind)
            return k.word;
    return "";
}

FXInfoObject::FXInfoObject(int kind, const char* name) : kind(kind), name(NQStrDup(name)) {}

FXInfoObject::~FXInfoObject()
{
    NQFree(name);
}

const char* FXInfoObject::GetParam(const char* n) const
{
    if (!n)
        return nullptr;
    auto it = params.find(n);
    return it == params.end() ? nullptr : it->second.c_str();
}

void FXInfoObject::SetParam(const char* n, const char* value)
{
    if (n && value)
        params[n] = value;
}

FXInfoObject* FXEffectDef::GetObject(int i) const
{
    return i >= 0 && i < Count() ? objects[size_t(i)].get() : nullptr;
}

const char* FXStringList::GetString(int i) const
{
    return i >= 0 && i < Count() ? words[size_t(i)].c_str() : nullptr;
}

FXStringList* FXInfoList::GetItem(unsigned i)
{
    if (i < items.size())
        return items[i].get();
    items.push_back(std::make_unique<FXStringList>());
    return items.back().get();
}

FXInfo::FXInfo() : loaded(0) {}

FXInfo::~FXInfo()
{
    Clear();
}

int FXInfo::Load(const char* path)
{
    if (g_error.flag)
        return 0;
    if (!path)
        path = "dat/effects.dat";
    RaylibFile* f = rlfopen(path, "rb", nullptr);
    if (!f) {
        LogOrPrintf("\nFXInfo: Error opening '%s'.\n", path);
        return 0;
    }
    std::string text;
    char chunk[65536];
    for (size_t n; (n = rlread(chunk, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    rlfclose(f);
    LoadFromMemory(text.data(), text.size());
    if (g_error.flag)
        LogOrPrintf("FXInfo: '%s' has errors: the effects database was cleared and no further file loads\n", path);
    return 1;
}

int FXInfo::LoadFromMemory(const char* data, size_t size)
{
    if (g_error.flag)
        return 0;
    // The token readers stop at a NUL byte; a NUL inside the text counts as
    // white space so that the rest of the file is not silently dropped.
    std::string text(data ? data : "", data ? size : 0);
    for (char& c : text)
        if (c == 0)
            c = ' ';
    Reader reader(this, text.c_str());
    bool ok = false;
    try {
        ok = reader.ReadFile();
    } catch (const std::bad_alloc&) {
        NQAssertFail("m_items", "nq/fx/fxinfo", __LINE__);  // the database cannot grow
    }
    if (ok)
        loaded = 1;
    else
        Clear();
    return 1;
}

void FXInfo::Clear()
{
    lists.clear();
    effects.clear();
    objects.clear();
    backgrounds.clear();
    loaded = 0;
}

FXInfoList* FXInfo::FindList(const char* name) const
{
    auto it = name ? lists.find(name) : lists.end();
    return it == lists.end() ? nullptr : it->second.get();
}

FXEffectDef* FXInfo::FindEffect(const char* name) const
{
    auto it = name ? effects.find(name) : effects.end();
    return it == effects.end() ? nullptr : it->second.get();
}

FXInfoObject* FXInfo::FindObject(const char* name) const
{
    auto it = name ? objects.find(name) : objects.end();
    return it == objects.end() ? nullptr : it->second.get();
}

// Run-time definitions by section word:
//   effect section  new name: an empty effect; else with a value the
//                   parameter on the last object (an FXMat appended when
//                   there is none), without one a new empty FXMat appended
//   list section    new name: an empty list; else one item of value's tokens
//   kind word       existing object: SetParam(param, value); else a new
//                   object of that kind, param naming its base
void FXInfo::Define(const char* section, const char* name, const char* param, const char* value)
{
    if (!section || !name)
        return;
    switch (SectionOf(section)) {
    case kSectionEffect:
        DefineEffect(name, param, value);
        return;
    case kSectionList:
        DefineList(name, value);
        return;
    default:
        break;
    }
    if (FXInfoObject* obj = FindObject(name)) {
        obj->SetParam(param, value);
        return;
    }
    FXObjectKind kind = FXObjectKindOf(section);
    if (kind == FXKindUnknown) {
        LogOrPrintf("FXInfo: Define of '%s' with the unknown kind '%s' ignored\n", name, section);
        return;
    }
    auto obj = std::make_unique<FXInfoObject>(kind, name);
    if (const FXInfoObject* base = param ? FindObject(param) : nullptr)
        obj->params = base->params;
    else if (param)
        LogOrPrintf("FXInfo: base '%s' of '%s' is not defined\n", param, name);
    objects[name] = std::move(obj);
}

void FXInfo::DefineEffect(const char* name, const char* param, const char* value)
{
    FXEffectDef* def = FindEffect(name);
    if (!def) {
        effects[name] = std::make_unique<FXEffectDef>(name);
        return;
    }
    if (!value || def->objects.empty())
        def->objects.push_back(std::make_unique<FXInfoObject>(FXMat, nullptr));
    if (value)
        def->objects.back()->SetParam(param, value);
}

void FXInfo::DefineList(const char* name, const char* value)
{
    FXInfoList* list = FindList(name);
    if (!list) {
        lists[name] = std::make_unique<FXInfoList>(name);
        return;
    }
    if (!value)
        return;
    auto item = std::make_unique<FXStringList>();
    char word[kTokenBuffer];
    for (const char* p = ReadTokenFromString(value, word, 1, sizeof word); word[0];
         p = ReadTokenFromString(p, word, 1, sizeof word))
        item->words.emplace_back(word);
    list->items.push_back(std::move(item));
}

bool FXInfo::ParseErrorSet()
{
    return g_error.flag;
}

void FXInfo::ResetParseError()
{
    g_error = ParseError();
}

FXInfo* GetFXInfo()
{
    return g_fxinfo;
}

void SetFXInfo(FXInfo* info)
{
    g_fxinfo = info;
}
