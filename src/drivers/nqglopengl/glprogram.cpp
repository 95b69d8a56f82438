// GLSL programs of the OpenGL driver (glprogram.h).
#include "drivers/nqglopengl/glprogram.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "drivers/nqglopengl/glbuiltin.h"

namespace nqglopengl {
namespace {

// A position in this list is the vertex attribute index LinkStages binds: nq_Position is 0 and
// nq_Color is 6.
const char* const kAttributes[] = {"nq_Position", "nq_Normal",   "nq_TexCoord", "nq_TexCoord2",
                                   "nq_Tangent",  "nq_Binormal", "nq_Color"};

// Floats an element of a GLSL type holds; 0 for samplers, -1 for a type the
// setters can't fill.
int Components(const std::string& type)
{
    // Exact type names only. An unlisted type such as "mat3" gives -1, and DeclaredParameters
    // skips its uniforms.
    static const struct {
        const char* type;
        int components;
    } kTypes[] = {{"float", 1}, {"vec2", 2}, {"vec3", 3}, {"vec4", 4}, {"mat4", 16},
                  {"sampler2D", 0}, {"samplerCube", 0}, {"sampler2DShadow", 0}};
    for (const auto& t : kTypes)
        if (type == t.type)
            return t.components;
    return -1;
}

// The same counts for the types GL reports for linked uniforms.
int Components(GLenum type)
{
    switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    case GL_FLOAT_MAT4: return 16;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW: return 0;
    default: return -1;
    }
}

std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so a log length of 0 still leaves a writable buffer.
    std::string text(size_t(std::max(length, 1)), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    // Cut at the terminator GL wrote, then trailing newlines are trimmed so the log fits on one
    // line.
    text.resize(std::strlen(text.c_str()));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Splits "name[8]" into "name" and 8 (1 without brackets); false when the
// brackets are malformed.
bool SplitArrayName(const std::string& text, std::string* name, int* size)
{
    size_t open = text.find('[');
    *name = text.substr(0, open);
    *size = 1;
    if (open == std::string::npos)
        return !name->empty();
    size_t close = text.find(']', open);
    // The ']' must be the last character and the brackets must hold something: "a[8]x" and "a[]"
    // fail.
    if (close == std::string::npos || close != text.size() - 1 || close == open + 1)
        return false;
    int n = 0;
    for (size_t i = open + 1; i < close; ++i) {
        // Checked before each digit is added, which keeps the size near a million at most, well
        // inside int.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || n > 100000)
            return false;
        n = n * 10 + (text[i] - '0');
    }
    *size = n;
    // A size of zero, as in "a[0]", is rejected.
    return n > 0 && !name->empty();
}

}  // namespace

GLuint CompileStage(const std::string& name, const char* source, size_t length, int kind, bool fog,
                    bool alphaTested)
{
    // Prepended to the program source: the GLSL version, the stage macro, and FOG for the fog
    // variant.
    std::string prelude = "#version 330 core\n";
    prelude += kind == GLProgram::kVertex ? "#define VERTEX\n" : "#define FRAGMENT\n";
    if (fog)
        prelude += "#define FOG\n";
    bool wrapped = alphaTested && kind == GLProgram::kFragment;
    // Renames the program's main so that the appended wrapper's own main can call it before its
    // alpha test.
    if (wrapped)
        prelude += "#define main nq_ProgramMain\n";
    // Restarts line numbering so compile errors point at lines of the engine's source, not the
    // prelude.
    prelude += "#line 1\n";
    GLuint shader = glCreateShader(kind == GLProgram::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* parts[3] = {prelude.c_str(), source, kAlphaTestWrapper};
    // Explicit lengths, so source need not be NUL-terminated. The third part is passed only when
    // the count is 3.
    const GLint lengths[3] = {GLint(prelude.size()), GLint(length), GLint(std::strlen(kAlphaTestWrapper))};
    glShaderSource(shader, wrapped ? 3 : 2, parts, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    // Failure is logged and 0 returned. The shader is deleted, and callers draw without the
    // program.
    headless::Log("OpenGL: program '%s' (%s%s) does not compile, drawn without it: %s\n", name.c_str(),
                  kind == GLProgram::kVertex ? "vertex" : "fragment", fog ? ", fog" : "",
                  InfoLog(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
}

GLuint LinkStages(const std::string& name, GLuint vertexShader, GLuint fragmentShader)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute and fragment output bindings take effect only at link, so they come first.
    for (GLuint i = 0; i < sizeof kAttributes / sizeof kAttributes[0]; ++i)
        glBindAttribLocation(program, i, kAttributes[i]);
    glBindFragDataLocation(program, 0, "nq_FragColor");
    glLinkProgram(program);
    // Detaching after link lets the shaders be freed when deleted. The linked program keeps its
    // code.
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragmentShader);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    headless::Log("OpenGL: program '%s' does not link, drawn without it: %s\n", name.c_str(),
                  InfoLog(program, true).c_str());
    glDeleteProgram(program);
    return 0;
}

std::vector<GLParameter> DeclaredParameters(const char* source, size_t length)
{
    std::vector<GLParameter> out;
    // A line scan, not GLSL parsing: only lines starting with "uniform type name" are seen.
    std::istringstream lines(std::string(source, length));
    std::string line;
    std::vector<int> blocks;  // per open #if: 1 fog only, 2 plain only, 0 both
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, type, declared;
        words >> first;
        if (first == "#ifdef" || first == "#ifndef" || first == "#if") {
            std::string macro;
            words >> macro;
            // "#ifdef FOG" gives 1 and "#ifndef FOG" gives 2. Any other macro, or any "#if", gives
            // 0, visible to both.
            blocks.push_back(macro != "FOG" || first == "#if" ? 0 : first == "#ifdef" ? 1 : 2);
        } else if (first == "#else" && !blocks.empty()) {
            // "#else" swaps fog-only and plain-only, and leaves 0 as it is.
            blocks.back() = blocks.back() == 1 ? 2 : blocks.back() == 2 ? 1 : 0;
        } else if (first == "#endif" && !blocks.empty()) {
            blocks.pop_back();
        }
        // For "uniform vec4 lights[4];" type is "vec4" and declared is "lights[4];". Words after
        // the first name are not read.
        if (first != "uniform" || !(words >> type >> declared))
            continue;
        declared.erase(std::remove(declared.begin(), declared.end(), ';'), declared.end());
        GLParameter p;
        p.components = Components(type);
        if (p.components < 0 || !SplitArrayName(declared, &p.name, &p.arraySize))
            continue;
        // Plain unless inside any fog-only block, fog unless inside any plain-only block. A
        // uniform under "#ifdef FOG" gets plain false and fog true.
        p.plain = std::find(blocks.begin(), blocks.end(), 1) == blocks.end();
        p.fog = std::find(blocks.begin(), blocks.end(), 2) == blocks.end();
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<GLParameter> LinkedParameters(const GLuint programs[2])
{
    std::vector<GLParameter> out;
    // Variant 0 is the plain program and variant 1 the fog one.
    for (int variant = 0; variant < 2; ++variant) {
        GLint count = 0;
        glGetProgramiv(programs[variant], GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char text[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(programs[variant], GLuint(i), sizeof text, &length, &size, &type, text);
            std::string name(text, size_t(length));
            // GL reports arrays as "name[0]". The suffix is cut so both variants and
            // GetParameterHandle use the base name.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
                name.resize(name.size() - 3);
            int components = Components(type);
            // Built-in uniforms and types the setters can't fill are skipped.
            if (components < 0 || name.compare(0, 3, "gl_") == 0)
                continue;
            auto same = [&name](const GLParameter& p) { return p.name == name; };
            auto found = std::find_if(out.begin(), out.end(), same);
            // A name gets one entry. The first variant that has it sets its size and components,
            // and the other only adds its flag and location.
            if (found == out.end()) {
                out.push_back(GLParameter());
                found = out.end() - 1;
                found->name = name;
                found->arraySize = size;
                found->components = components;
            }
            (variant ? found->fog : found->plain) = true;
            found->location[variant] = glGetUniformLocation(programs[variant], name.c_str());
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

GLProgram::GLProgram(headless::HeadlessGL* owner, int id, Kind kind, const GLuint objects[2],
                     std::vector<GLParameter> parameters)
    : HeadlessObject(owner, "prog", id), kind_(kind), objects_{objects[0], objects[1]},
      parameters_(std::move(parameters))
{
}

// Runs on the driver's thread, where its context is current.
GLProgram::~GLProgram()
{
    // Zero entries are variants that were not made. A linked program holds program objects,
    // otherwise they are shader objects.
    for (GLuint object : objects_) {
        if (!object)
            continue;
        if (kind_ == kLinked)
            glDeleteProgram(object);
        else
            glDeleteShader(object);
    }
}

void GLProgram::CopyValuesFrom(GLProgram& source)
{
    // scoped_lock takes both mutexes without deadlock whichever object copies from which.
    std::scoped_lock guard(parameterLock_, source.parameterLock_);
    for (GLParameter& p : parameters_)
        for (const GLParameter& s : source.parameters_)
            if (s.name == p.name) {
                // Matched by name, so indexes may differ. Empty source values keep this program's
                // own values, while texture and unit are always taken.
                if (!s.values.empty())
                    p.values = s.values;
                p.texture = s.texture;
                p.unit = s.unit;
            }
}

GLParameter* GLProgram::Find(const NQGLParamHandle* handle)
{
    if (!handle)
        return nullptr;
    // Handles hold indexes into parameters_, not GL locations. The plain index is used, and the
    // fog one when the parameter exists only in the fog variant.
    int index = handle->location[0] >= 0 ? handle->location[0] : handle->location[1];
    return index >= 0 && size_t(index) < parameters_.size() ? &parameters_[size_t(index)] : nullptr;
}

int GLProgram::SetFloats(const NQGLParamHandle* handle, const float* value, int count, int element)
{
    std::lock_guard<std::mutex> guard(parameterLock_);
    GLParameter* p = Find(handle);
    // Samplers (0 components) take no floats, and element must lie inside the array.
    if (!p || !value || p->components <= 0 || element < 0 || element >= p->arraySize)
        return 0;
    size_t size = size_t(p->arraySize) * size_t(p->components);
    // On first set, the values are sized to the whole array and zero-filled.
    if (p->values.size() != size)
        p->values.assign(size, 0.0f);
    size_t at = size_t(element) * size_t(p->components);
    // Clipped to the room left: a vec4[2] (8 floats) set at element 1 with a count of 16 copies 4.
    size_t n = std::min(size_t(count), size - at);
    std::copy(value, value + n, p->values.begin() + ptrdiff_t(at));
    return 1;
}

int GLProgram::SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL*, int flags)
{
    if (!data || length <= 0)
        return 0;
    // length is in bytes, rounded down to whole floats: 10 bytes give 2. flags goes on as the
    // element to start at.
    std::vector<float> floats(size_t(length) / sizeof(float));
    std::memcpy(floats.data(), data, floats.size() * sizeof(float));
    return SetFloats(handle, floats.data(), int(floats.size()), flags);
}

int GLProgram::SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl, int flags)
{
    return SetParameterData(handle, data, length, gl, flags);
}

int GLProgram::SetVector4(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats(handle, value, 4, flags);
}

int GLProgram::SetVector3(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats(handle, value, 3, flags);
}

int GLProgram::SetVector2(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats(handle, value, 2, flags);
}

int GLProgram::SetFloat(const NQGLParamHandle* handle, const float* value, NQGL*, int flags)
{
    return SetFloats(handle, value, 1, flags);
}

int GLProgram::SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL*, int flags)
{
    // A null matrix passes null, and SetFloats returns 0.
    return SetFloats(handle, value ? value->m : nullptr, 16, flags);
}

int GLProgram::SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL*)
{
    std::lock_guard<std::mutex> guard(parameterLock_);
    GLParameter* p = Find(handle);
    // Only samplers take a texture, on units 0 to 15.
    if (!p || p->components != 0 || unit < 0 || unit > 15)
        return 0;
    p->texture = texture;
    p->unit = unit;
    return 1;
}

// Always 0: buffers are not supported.
int GLProgram::SetBuffer(const NQGLParamHandle*, NQGLCB*, NQGL*) { return 0; }

int GLProgram::GetParameterHandle(const char* name, NQGLParamHandle* handle)
{
    if (!handle)
        return 0;
    *handle = NQGLParamHandle{{-1, -1}, {-1, -1}};
    std::string base;
    int size = 0;
    if (!name || !SplitArrayName(name, &base, &size))
        return 0;
    // Size must match only when the name has brackets: "lights" finds any size, "lights[4]" only
    // size 4.
    bool wantsArray = std::strchr(name, '[') != nullptr;
    std::lock_guard<std::mutex> guard(parameterLock_);
    for (size_t i = 0; i < parameters_.size(); ++i) {
        const GLParameter& p = parameters_[i];
        if (p.name != base || (wantsArray && p.arraySize != size))
            continue;
        // -1 for a variant the parameter is absent from, so IsParameterValid answers per variant.
        handle->location[0] = p.plain ? int(i) : -1;
        handle->location[1] = p.fog ? int(i) : -1;
        // Texture fields are set only for samplers.
        if (p.components == 0)
            handle->texture[0] = handle->texture[1] = int(i);
        return 1;
    }
    return 0;
}

void GLProgram::ReleaseParameter(NQGLParamHandle* handle)
{
    if (handle)
        *handle = NQGLParamHandle{{-1, -1}, {-1, -1}};
}

int GLProgram::IsParameterValid(const NQGLParamHandle* handle, NQGL* gl)
{
    if (!handle)
        return 0;
    // The fog variant is chosen when gl has fog enabled. A null gl checks the plain one.
    int variant = gl && gl->GetFogEnable() ? 1 : 0;
    return handle->location[variant] >= 0 ? 1 : 0;
}

}  // namespace nqglopengl
