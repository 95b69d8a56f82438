// The `base64` Lua module: standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/", "=" padding, no line breaks) over byte strings.
//
// Decoding reads whole groups of four characters and drops an incomplete
// last group. "A".."/" map to 0..63, a blank also maps to 62 (as "+": the
// form in which a "+" arrives after URL decoding), "=" maps to 0 and any
// other character to 255; each output byte keeps the low 8 bits. A group
// whose third character is "=" gives one byte, one whose fourth only is "="
// gives two, any other three.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

std::string Base64Encode(const void* data, size_t length);
std::string Base64Decode(const char* text, size_t length);

// Sets the global table `base64` {Encode, Decode}; leaves the stack as found.
void RegisterBase64Module(lua_State* L);
