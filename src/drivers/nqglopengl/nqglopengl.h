// The OpenGL render driver plug-in: its file below the build's "drivers"
// directory and the name of its record, which "VideoDriver" in
// "config.ini" names to choose it.
#pragma once

#define NQGLOPENGL_FILE "nqglopengl.so"
#define NQGLOPENGL_NAME "OpenGL"
