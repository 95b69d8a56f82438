// The headless driver's program language. A program file holds the
// parameter declarations of one vertex and one fragment program, the way one
// source file of a shading language holds both entry points:
//
//   # a comment, to the end of the line
//   hlprogram 1                 the first line that is not blank or a comment
//   vertex                      the vertex program's parameters follow
//   ModelViewProj_matrix        present in both fog variants
//   Model_matrix_array[8]       an array, looked up under exactly this name
//   fogcolor fog                present only in the variant with fog
//   fragment                    the fragment program's parameters follow
//   BaseTexture nofog           present only in the variant without fog
//   end                         required; only blanks and comments after it
//
// A name is a letter or '_' followed by letters, digits and '_', at most 63
// characters, optionally followed by "[n]" with n from 1 to 4096. Each
// section appears at most once and each name at most once in a section.
// Compiling asks for the section of one kind; a file without it, or with any
// other line, does not compile. The parameter at declaration index i has
// location i in each variant it is present in.
//
// Text without the "hlprogram" line is free-form: every word of it that is
// looked up (up to a '[') is a parameter. Empty text and text with control
// characters other than tab, carriage return and line feed never compile.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace headless {

struct ProgramParameter {
    std::string name;  // with its "[n]" when it is an array
    bool plain;        // present in the variant without fog
    bool fog;          // present in the variant with fog
};

// The parameters of a declared program, by location.
struct ProgramTable {
    std::vector<ProgramParameter> parameters;

    // The location of name, or -1.
    int Find(const char* name) const;
};

enum ProgramKind : int { kVertexProgramKind = 0, kFragmentProgramKind = 1 };

// Compiles length bytes of source as a program of kind. True on success,
// with *table the declared parameters, or null for free-form text; false
// with *error saying what is wrong (and where) otherwise.
bool CompileProgramSource(const char* source, size_t length, int kind, std::shared_ptr<const ProgramTable>* table,
                          std::string* error);

// The parameters of a linked pair: the vertex program's, then those of the
// fragment program that the vertex program lacks; a name in both is present
// in every variant either has it in. Null (free-form) when either is.
std::shared_ptr<const ProgramTable> LinkProgramTables(const ProgramTable* vertex, const ProgramTable* fragment);

}  // namespace headless
