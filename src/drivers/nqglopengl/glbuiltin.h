// The OpenGL driver's own programs, in the project's GLSL conventions
// (glprogram.h): the 2D program for the screen-space kinds and the scene
// program for everything drawn without an engine program.
#pragma once

namespace nqglopengl {

extern const char kScreenProgram[];
extern const char kSceneProgram[];
// Put after an engine program's fragment stage compiled with "main" defined
// as nq_ProgramMain: runs it, then the alpha test of the draw.
extern const char kAlphaTestWrapper[];

}  // namespace nqglopengl
