// The OpenGL driver's own programs, in the project's GLSL conventions
// (glprogram.h): the 2D program for the screen-space kinds and the scene
// program for everything drawn without an engine program.
#pragma once

namespace nqglopengl {

extern const char kScreenProgram[];
extern const char kSceneProgram[];

}  // namespace nqglopengl
