#include "shell/shader_program.h"

#include <GL/glew.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "shell/path_separators.h"

namespace {

// Writes a message and ends the process. Standard output is flushed first because
// the program is often run with it piped.
[[noreturn]] void fail(const std::string& message) {
    std::cout << message << std::flush;
    std::exit(kShaderLoadFailure);
}

void compileOrFail(GLuint shader, const std::string& source) {
    // Handed over without lengths: the text ends at its first zero character.
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 0) length = 0;
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length + 1, nullptr, log.data());
    fail(std::string(log.data()) + "\n");
}

}  // namespace

std::string readShaderSource(std::istream& in) {
    // Appends after every read, the failing one at the end of the file included,
    // so the text always ends in one extra line feed.
    std::string source;
    while (in) {
        std::string line;
        std::getline(in, line);
        source += line;
        source += "\n";
    }
    return source;
}

void ShaderProgram::load(ShaderProgram& record, const char* vertexFile, const char* fragmentFile,
                         std::initializer_list<Lookup> lookups) {
    std::string source;
    {
        std::ifstream vertex(normaliseSeparators(vertexFile));
        // The message names vertex.txt whichever file it was.
        if (!vertex.is_open()) fail("failed to open vertex.txt\n");
        source = readShaderSource(vertex);
    }
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    compileOrFail(vertexShader, source);

    // Opened only once the vertex shader has compiled.
    std::ifstream fragment(normaliseSeparators(fragmentFile));
    if (!fragment.is_open()) fail("failed to open fragment.txt\n");
    source = readShaderSource(fragment);
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    compileOrFail(fragmentShader, source);

    // Shader objects stay attached and nothing here is ever deleted: programs
    // live until the process ends.
    record.program = glCreateProgram();
    glAttachShader(record.program, vertexShader);
    glAttachShader(record.program, fragmentShader);
    glLinkProgram(record.program);
    GLint status = GL_FALSE;
    glGetProgramiv(record.program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(record.program, GL_INFO_LOG_LENGTH, &length);
        if (length < 0) length = 0;
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetProgramInfoLog(record.program, length + 1, nullptr, log.data());
        fail(std::string(log.data()) + "\n");
    }

    // A name the program lacks gives -1, kept as 4294967295 without notice.
    for (const Lookup& lookup : lookups) {
        const GLint location = lookup.kind == Lookup::Attribute
                                   ? glGetAttribLocation(record.program, lookup.name)
                                   : glGetUniformLocation(record.program, lookup.name);
        record.*lookup.field = static_cast<uint32_t>(location);
    }
}
