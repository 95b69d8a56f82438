// Buffers and programs of the headless render driver.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "drivers/nqglheadless/headlessgl.h"

namespace headless {
namespace {

// Letters, digits and underscore count as name characters. The cast to unsigned char keeps
// std::isalnum defined for chars with the high bit set.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// True when word occurs in text with no name character on either side.
bool ContainsWord(const std::string& text, const std::string& word)
{
    // An empty word would match at every position, so it never counts as found.
    if (word.empty())
        return false;
    // Each search restarts one past the last hit, so later occurrences are still tried after a
    // rejected one. For example, "ab" in "xab ab" is rejected at 1, because 'x' precedes it, and
    // accepted at 4.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool before = at > 0 && IsNameChar(text[at - 1]);
        size_t end = at + word.size();
        // A match ending exactly at the end of the text has nothing after it, so that side counts
        // as a boundary.
        bool after = end < text.size() && IsNameChar(text[end]);
        if (!before && !after)
            return true;
    }
    return false;
}

}  // namespace

// The trace name joins kind and id, so "vb" with id 7 gives "vb7".
HeadlessObject::HeadlessObject(HeadlessGL* owner, const char* kind, int id)
    : owner_(owner), name_(kind + std::to_string(id))
{
}

HeadlessObject::~HeadlessObject()
{
    // An object built without an owner has no one to notify on destruction.
    if (owner_)
        owner_->Forget(this);
}

// ---------------------------------------------------------------------------
// Buffers

// Size 0 covers the range from offset to the end; a range outside the
// buffer, an empty one, or a second update before EndUpdate is refused.
int BufferStore::Begin(const std::string& name, int offset, int size, void** data, int flags)
{
    // With 100 bytes, offset 40 and size 0, the length is 60. With offset 120 and size 0, the
    // std::min clamps the length to 0, which the fits test below then rejects.
    size_t length = size == 0 && offset >= 0 ? bytes_.size() - std::min(bytes_.size(), size_t(offset)) : size_t(size);
    bool fits = offset >= 0 && size >= 0 && length > 0 && size_t(offset) <= bytes_.size() &&
                length <= bytes_.size() - size_t(offset);
    // The armed failure is tested last, so a call already refused for another reason does not use
    // one up.
    if (updating_ || !data || !fits || TakeBufferUpdateFailure()) {
        Trace("BeginUpdate %s %d %d %d -> 0", name.c_str(), offset, size, flags);
        return 0;
    }
    // The caller writes into a copy that starts with the current contents, so bytes it leaves
    // alone keep their old values. The store itself is unchanged until End.
    staging_.assign(bytes_.begin() + offset, bytes_.begin() + offset + static_cast<ptrdiff_t>(length));
    updateOffset_ = size_t(offset);
    updating_ = true;
    *data = staging_.data();
    Trace("BeginUpdate %s %d %zu %d -> 1", name.c_str(), offset, length, flags);
    return 1;
}

// End without a matching Begin still answers 1, and traces no checksum.
int BufferStore::End(const std::string& name)
{
    if (!updating_) {
        Trace("EndUpdate %s", name.c_str());
        return 1;
    }
    // The staging copy goes back to the offset it was taken from. Its size is the length that
    // Begin checked.
    std::memcpy(bytes_.data() + updateOffset_, staging_.data(), staging_.size());
    updating_ = false;
    // The generation counts committed updates only; refused Begins and unmatched Ends leave it
    // alone.
    ++generation_;
    Trace("EndUpdate %s #%08x", name.c_str(), Checksum(staging_.data(), staging_.size()));
    staging_.clear();
    return 1;
}

HeadlessVB::HeadlessVB(HeadlessGL* owner, int id, size_t size, int format)
    : HeadlessObject(owner, "vb", id), store_(size), format_(format)
{
}

int HeadlessVB::BeginUpdate(int offset, int size, void** data, int flags)
{
    return store_.Begin(name_, offset, size, data, flags);
}

int HeadlessVB::EndUpdate() { return store_.End(name_); }

// ---------------------------------------------------------------------------
// Programs

HeadlessProgram::HeadlessProgram(HeadlessGL* owner, int id, std::string source,
                                 std::shared_ptr<const ProgramTable> table)
    : HeadlessObject(owner, "prog", id), source_(std::move(source)), table_(std::move(table))
{
    // Parameters are taken in table order, so a location indexes both table_->parameters and
    // parameters_.
    if (table_)
        for (const ProgramParameter& parameter : table_->parameters)
            parameters_.push_back(parameter.name);
}

// The parameter the handle names (the no-fog location, else the fog one);
// traces the operation as unknown and answers false when it names none.
bool HeadlessProgram::FindParameter(const char* operation, const NQGLParamHandle* handle, std::string* name)
{
    if (handle) {
        std::lock_guard<std::mutex> guard(parameterLock_);
        // For example, a handle of {-1, 3} resolves to location 3.
        int location = handle->location[0] >= 0 ? handle->location[0] : handle->location[1];
        // The lock is held because GetParameterHandle can append to parameters_ on another thread.
        if (location >= 0 && location < static_cast<int>(parameters_.size())) {
            *name = parameters_[size_t(location)];
            return true;
        }
    }
    Trace("%s %s unknown", operation, name_.c_str());
    return false;
}

int HeadlessProgram::SetBytes(const char* operation, const NQGLParamHandle* handle, const void* data, int length,
                              int flags)
{
    // A bad pointer or negative length is refused before the lookup, so it leaves no "unknown"
    // trace line.
    if (!data || length < 0)
        return 0;
    std::string name;
    if (!FindParameter(operation, handle, &name))
        return 0;
    Trace("%s %s %s %d #%08x @%d", operation, name_.c_str(), name.c_str(), length,
          Checksum(data, size_t(length)), flags);
    return 1;
}

int HeadlessProgram::SetFloats(const char* operation, const NQGLParamHandle* handle, const float* value, int count,
                               int flags)
{
    // The count comes fixed from each caller: 1, 2, 3, 4 or 16.
    if (!value)
        return 0;
    std::string name;
    if (!FindParameter(operation, handle, &name))
        return 0;
    Trace("%s %s %s %s @%d", operation, name_.c_str(), name.c_str(), Floats(value, count).c_str(), flags);
    return 1;
}

int HeadlessProgram::SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL*,
                                      int flags)
{
    return SetBytes("SetParameterData", handle, data, length, flags);
}

int HeadlessProgram::SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL*,
                                       int flags)
{
    return SetBytes("SetParameterData2", handle, data, length, flags);
}

int HeadlessProgram::SetVector4(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats("SetVector4", handle, value, 4, flags);
}

int HeadlessProgram::SetVector3(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats("SetVector3", handle, value, 3, flags);
}

int HeadlessProgram::SetVector2(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats("SetVector2", handle, value, 2, flags);
}

int HeadlessProgram::SetFloat(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats("SetFloat", handle, value, 1, flags);
}

int HeadlessProgram::SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL*, int flags)
{
    // A null matrix is passed on as a null pointer, so SetFloats refuses it.
    return SetFloats("SetMatrix", handle, value ? value->m : nullptr, 16, flags);
}

int HeadlessProgram::SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL*)
{
    std::string name;
    if (!FindParameter("SetTexture", handle, &name))
        return 0;
    // Without an owner, the texture cannot be named and is traced as "foreign".
    std::string textureName = owner_ ? owner_->TextureName(texture) : std::string("foreign");
    Trace("SetTexture %s %s %s %d", name_.c_str(), name.c_str(), textureName.c_str(), unit);
    return 1;
}

int HeadlessProgram::SetBuffer(const NQGLParamHandle* handle, NQGLCB* buffer, NQGL*)
{
    std::string name;
    if (!FindParameter("SetBuffer", handle, &name))
        return 0;
    std::string bufferName = owner_ ? owner_->ObjectName(buffer) : std::string("foreign");
    Trace("SetBuffer %s %s %s", name_.c_str(), name.c_str(), bufferName.c_str());
    return 1;
}

// A present parameter has one location for both fog variants; the last two
// values repeat it and give texture unit 0.
int HeadlessProgram::GetParameterHandle(const char* name, NQGLParamHandle* handle)
{
    // The handle is cleared before the name check, so a null name still leaves every location at
    // -1.
    if (!handle)
        return 0;
    *handle = {{-1, -1}, {-1, -1}};
    if (!name)
        return 0;
    int location = -1;
    if (table_) {
        location = table_->Find(name);
        // The plain and fog flags decide which variant slots receive the location. A fog-only
        // parameter at 2 gives {{-1, 2}, {2, 0}}.
        if (location >= 0) {
            const ProgramParameter& p = table_->parameters[size_t(location)];
            *handle = {{p.plain ? location : -1, p.fog ? location : -1}, {location, 0}};
        }
    } else {
        // Without a table, parameters are learned on demand and appended as callers ask for them.
        std::lock_guard<std::mutex> guard(parameterLock_);
        for (size_t i = 0; i < parameters_.size() && location < 0; ++i)
            if (parameters_[i] == name)
                location = static_cast<int>(i);
        // The index suffix is dropped for the source search, so "lights[2]" looks for the word
        // "lights". It is still registered under the full name.
        std::string base(name, std::strcspn(name, "["));
        if (location < 0 && ContainsWord(source_, base)) {
            // A new parameter takes the next free index, which is the size before the append.
            location = static_cast<int>(parameters_.size());
            parameters_.emplace_back(name);
        }
    }
    // Untabled parameters use the same location for both fog variants.
    if (location >= 0 && !table_)
        *handle = {{location, location}, {location, 0}};
    Trace("GetParameterHandle %s %s -> %d", name_.c_str(), name, location);
    return location >= 0;
}

void HeadlessProgram::ReleaseParameter(NQGLParamHandle* handle)
{
    // The location is traced before the handle is reset to all -1.
    Trace("ReleaseParameter %s %d", name_.c_str(), handle ? handle->location[0] : -1);
    if (handle)
        *handle = {{-1, -1}, {-1, -1}};
}

int HeadlessProgram::IsParameterValid(const NQGLParamHandle* handle, NQGL* gl)
{
    // Fog on selects the second variant slot. A null gl counts as fog off.
    int variant = gl && gl->GetFogEnable() ? 1 : 0;
    int valid;
    {
        std::lock_guard<std::mutex> guard(parameterLock_);
        // The bound is read under the lock because the list can grow concurrently.
        valid = handle && handle->location[variant] >= 0 &&
                handle->location[variant] < static_cast<int>(parameters_.size());
    }
    Trace("IsParameterValid %s %d -> %d", name_.c_str(), handle ? handle->location[variant] : -1, valid);
    return valid;
}

// Both reserved entries do nothing but leave a trace line.
void HeadlessProgram::EffectReserved1() { Trace("EffectReserved1 %s", name_.c_str()); }
void HeadlessProgram::EffectReserved2() { Trace("EffectReserved2 %s", name_.c_str()); }

}  // namespace headless
