// Programs of the OpenGL driver: GLSL text, one file holding both stages.
// A stage is compiled in two variants, without and with the macro FOG
// defined, since the engine keeps two locations per parameter; the driver
// puts "#version 330 core" and "#define VERTEX" or "#define FRAGMENT" (and
// "#define FOG") before the text. Vertex inputs are bound by name:
//
//   nq_Position 0   nq_Normal 1     nq_TexCoord 2   nq_TexCoord2 3
//   nq_Tangent 4    nq_Binormal 5   nq_Color 6
//
// and the fragment output is nq_FragColor.
//
// Parameters: a stage knows the uniforms its text declares ("uniform type
// name;" or "uniform type name[n];" on a line of its own; one inside an
// "#ifdef FOG" block only in the fog variant, one in an "#ifndef FOG" block
// only in the other); a linked program knows those the linker kept. A
// handle holds the parameter's index in the program's table for each
// variant it is present in, so look-ups and setters need no GL call and
// may come from any thread; the values wait in the table until a draw
// uploads them on the driver's thread. "name[n]" finds an array declared
// with n elements; a setter's flag word is the array element it starts at.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"

namespace nqglopengl {

// What one uniform holds and where it is in each variant.
struct GLParameter {
    std::string name;     // without "[n]"
    int arraySize = 1;    // 1 for a plain uniform
    int components = 4;   // floats an element: 1, 2, 3, 4 or 16; 0 a sampler
    bool plain = false;   // present in the variant without fog
    bool fog = false;     // present in the variant with fog
    GLint location[2] = {-1, -1};
    std::vector<float> values;   // arraySize * components once set
    NQGLTexture* texture = nullptr;
    int unit = 0;
};

class GLProgram final : public NQGLEffect, public headless::HeadlessObject {
public:
    enum Kind { kVertex = 0, kFragment = 1, kLinked = 2 };

    // Takes over the GL objects: two shaders (a stage) or two programs
    // (linked), index 0 without fog.
    GLProgram(headless::HeadlessGL* owner, int id, Kind kind, const GLuint objects[2],
              std::vector<GLParameter> parameters);
    ~GLProgram() override;

    Kind ProgramKind() const { return kind_; }
    GLuint Object(int variant) const { return objects_[variant]; }
    const void* Key() const override { return static_cast<const NQGLEffect*>(this); }

    // Uploads every value set so far to the program of the variant, which
    // the caller has made current; binds textures with bindTexture.
    template <class BindTexture>
    void Upload(int variant, BindTexture bindTexture);
    // Takes on the values of source's parameters of the same names (the
    // stages of a pair drawn without a linked program).
    void CopyValuesFrom(GLProgram& source);

    int SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                         int flags) override;
    int SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                          int flags) override;
    int SetVector4(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetVector3(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetVector2(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetFloat(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL* gl, int flags) override;
    int SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL* gl) override;
    int SetBuffer(const NQGLParamHandle* handle, NQGLCB* buffer, NQGL* gl) override;
    int GetParameterHandle(const char* name, NQGLParamHandle* handle) override;
    void ReleaseParameter(NQGLParamHandle* handle) override;
    int IsParameterValid(const NQGLParamHandle* handle, NQGL* gl) override;
    void EffectReserved1() override {}
    void EffectReserved2() override {}

private:
    GLParameter* Find(const NQGLParamHandle* handle);
    int SetFloats(const NQGLParamHandle* handle, const float* value, int count, int element);

    Kind kind_;
    GLuint objects_[2];
    std::mutex parameterLock_;
    std::vector<GLParameter> parameters_;
};

// Stage compiling and linking. Each logs through the plug-in's log with the
// program's name on failure and answers 0.
// An alpha-tested fragment stage runs the text's main and then the draw's
// alpha test (glbuiltin.h).
GLuint CompileStage(const std::string& name, const char* source, size_t length, int kind, bool fog,
                    bool alphaTested = false);
GLuint LinkStages(const std::string& name, GLuint vertexShader, GLuint fragmentShader);
// The uniforms the text declares, as the header above says.
std::vector<GLParameter> DeclaredParameters(const char* source, size_t length);
// The uniforms the two variants of a linked pair kept.
std::vector<GLParameter> LinkedParameters(const GLuint programs[2]);

// ---------------------------------------------------------------------------

template <class BindTexture>
void GLProgram::Upload(int variant, BindTexture bindTexture)
{
    std::lock_guard<std::mutex> guard(parameterLock_);
    for (GLParameter& p : parameters_) {
        GLint at = p.location[variant];
        if (at < 0)
            continue;
        if (p.components == 0) {
            if (p.texture) {
                bindTexture(p.texture, p.unit);
                glUniform1i(at, p.unit);
            }
            continue;
        }
        if (p.values.empty())
            continue;
        GLsizei n = GLsizei(p.values.size() / size_t(p.components));
        const float* v = p.values.data();
        switch (p.components) {
        case 1: glUniform1fv(at, n, v); break;
        case 2: glUniform2fv(at, n, v); break;
        case 3: glUniform3fv(at, n, v); break;
        case 16: glUniformMatrix4fv(at, n, GL_TRUE, v); break;
        default: glUniform4fv(at, n, v); break;
        }
    }
}

}  // namespace nqglopengl
