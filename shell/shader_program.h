#pragma once

#include <cstdint>
#include <initializer_list>
#include <istream>
#include <string>

// A linked GL program and the locations its owner looks up in it. A location is
// stored as GL returns it, so a name the program lacks is held as 4294967295 (-1).
// Fields nobody looks up keep 4294967295 as well.
struct ShaderProgram {
    uint32_t program = 0;
    uint32_t posLocation = 0xFFFFFFFFu;     // attribute "pos"
    uint32_t pmvLocation = 0xFFFFFFFFu;     // uniform "PMV"
    uint32_t rLocation = 0xFFFFFFFFu;       // uniform "R"
    uint32_t tLocation = 0xFFFFFFFFu;       // uniform "T"
    uint32_t normalLocation = 0xFFFFFFFFu;  // attribute "normal"

    struct Lookup {
        enum Kind { Attribute, Uniform } kind;
        const char* name;
        uint32_t ShaderProgram::*field;
    };

    // Compiles vertexFile and fragmentFile, links them into program and looks up
    // each name of lookups in order into its field. Any failure (a file that does
    // not open, a failed compile or link) prints its message to standard output and
    // ends the process with a non-zero status.
    static void load(ShaderProgram& record, const char* vertexFile, const char* fragmentFile,
                     std::initializer_list<Lookup> lookups);
};

// The lookups the programs make, one per name; a program's list of them fixes the
// order in which its locations are looked up.
namespace shaderLookup {
constexpr ShaderProgram::Lookup pos{ShaderProgram::Lookup::Attribute, "pos",
                                    &ShaderProgram::posLocation};
constexpr ShaderProgram::Lookup normal{ShaderProgram::Lookup::Attribute, "normal",
                                       &ShaderProgram::normalLocation};
constexpr ShaderProgram::Lookup pmv{ShaderProgram::Lookup::Uniform, "PMV",
                                    &ShaderProgram::pmvLocation};
constexpr ShaderProgram::Lookup r{ShaderProgram::Lookup::Uniform, "R", &ShaderProgram::rLocation};
constexpr ShaderProgram::Lookup t{ShaderProgram::Lookup::Uniform, "T", &ShaderProgram::tLocation};
}  // namespace shaderLookup

// The source text of a shader file: every line followed by "\n", then one more "\n".
std::string readShaderSource(std::istream& in);

// Exit status of a shader that cannot be loaded.
constexpr int kShaderLoadFailure = 1;
