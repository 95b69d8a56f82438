// Fuzzes the headless render driver's program files (the language drawn in
// headlessprogram.h) through the driver's own calls.
//
//   input: [vertex program text] NUL [fragment program text] NUL
//          [names to look up, one a line]
//
// Both texts are compiled by a driver object; when both compile they are
// linked. Every name is looked up in each program made, and a handle found
// is set and released. A declared program's table holds each name once, at
// its location, in at least one fog variant; the linked table keeps the
// vertex program's parameters at their locations and holds every one of the
// fragment program's.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using headless::HeadlessGL;
using headless::HeadlessProgram;
using headless::ProgramTable;

HeadlessGL& Driver()
{
    static HeadlessGL* gl = new HeadlessGL(headless::StartSettings{"fuzz", {}, 64, 64, 32, 1});
    return *gl;
}

const ProgramTable* TableOf(NQGLEffect* program)
{
    auto* made = dynamic_cast<HeadlessProgram*>(program);
    return made ? made->Table() : nullptr;
}

void CheckTable(const ProgramTable* table)
{
    if (!table)
        return;
    for (size_t i = 0; i < table->parameters.size(); ++i) {
        const headless::ProgramParameter& p = table->parameters[i];
        Check(table->Find(p.name.c_str()) == static_cast<int>(i), "a parameter sits at its location, once");
        Check(p.plain || p.fog, "a parameter is present in a fog variant");
    }
}

void CheckLinked(const ProgramTable* vertex, const ProgramTable* fragment, const ProgramTable* linked)
{
    if (!vertex || !fragment) {
        Check(!linked, "a free-form program links free-form");
        return;
    }
    Check(linked != nullptr, "two declared programs link declared");
    for (size_t i = 0; i < vertex->parameters.size(); ++i)
        Check(linked->Find(vertex->parameters[i].name.c_str()) == static_cast<int>(i),
              "the vertex program's parameters keep their locations");
    for (const headless::ProgramParameter& p : fragment->parameters)
        Check(linked->Find(p.name.c_str()) >= 0, "the fragment program's parameters are linked");
}

void LookUp(HeadlessGL& gl, NQGLEffect* program, const std::vector<std::string>& names)
{
    if (!program)
        return;
    static const float kValues[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const std::string& name : names) {
        NQGLParamHandle handle{};
        if (!program->GetParameterHandle(name.c_str(), &handle))
            continue;
        program->IsParameterValid(&handle, &gl);
        program->SetVector4(&handle, kValues, &gl, 0);
        program->SetParameterData(&handle, kValues, sizeof kValues, &gl, 0);
        program->ReleaseParameter(&handle);
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < 64) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    HeadlessGL& gl = Driver();
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);
    NQGLEffect* vertex =
        gl.CreateVertexProgram(parts[0].data(), static_cast<uint32_t>(parts[0].size()), 0);
    NQGLEffect* fragment = gl.CreateFragmentProgram(parts[1].data(), static_cast<uint32_t>(parts[1].size()));
    CheckTable(TableOf(vertex));
    CheckTable(TableOf(fragment));
    NQGLEffect* linked = nullptr;
    if (vertex && fragment) {
        linked = gl.LinkProgram(vertex, fragment);
        Check(linked != nullptr, "two programs of this driver link");
        CheckTable(TableOf(linked));
        CheckLinked(TableOf(vertex), TableOf(fragment), TableOf(linked));
    }
    const std::vector<std::string> names = Lines(parts[2]);
    for (NQGLEffect* program : {vertex, fragment, linked})
        LookUp(gl, program, names);
    if (linked)
        gl.DeleteProgram(linked, 2);
    if (fragment)
        gl.DeleteProgram(fragment, 1);
    if (vertex)
        gl.DeleteProgram(vertex, 0);
    NQGLHeadless_ClearTrace();
    return 0;
}
