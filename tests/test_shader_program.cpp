#include <GL/glew.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/shader_program.h"
#include "tests/support/fresh_process.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kVertex =
    "#version 130\n"
    "in vec3 pos;\n"
    "in vec3 normal;\n"
    "uniform mat4 PMV;\n"
    "uniform mat4 T;\n"
    "uniform mat4 R;\n"  // declared, never used: not active
    "out vec3 n;\n"
    "void main() {\n"
    "    n = normal;\n"
    "    gl_Position = PMV * T * vec4(pos, 1.0);\n"
    "}";  // no line feed after the last line
const char* const kFragment =
    "#version 130\n"
    "in vec3 n;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(n, 1.0); }\n";
const char* const kBroken = "#version 130\nvoid main() { this is not glsl }\n";
const char* const kNoMain = "#version 130\nin vec3 pos;\n";

// A fresh temporary directory as the working directory, removed afterwards.
class ShaderFiles {
public:
    ShaderFiles() {
        dir = makeTempDir("liquid-shader");
        if (dir.empty()) ADD_FAILURE() << "no temporary directory";
        previous = fs::current_path();
        fs::current_path(dir);
    }
    ~ShaderFiles() {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void write(const std::string& name, const std::string& text) const {
        writeTextFile(name, text);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path dir;
    fs::path previous;
};

// The surface program's lookups.
void loadSurfaceLike(ShaderProgram& record, const char* vertex, const char* fragment) {
    ShaderProgram::load(
        record, vertex, fragment,
        {{ShaderProgram::Lookup::Attribute, "pos", &ShaderProgram::posLocation},
         {ShaderProgram::Lookup::Attribute, "normal", &ShaderProgram::normalLocation},
         {ShaderProgram::Lookup::Uniform, "PMV", &ShaderProgram::pmvLocation},
         {ShaderProgram::Lookup::Uniform, "T", &ShaderProgram::tLocation},
         {ShaderProgram::Lookup::Uniform, "R", &ShaderProgram::rLocation}});
}

// Runs a load in the death-test child with its standard output sent to a file, so
// the parent can compare the exact text. The child opens its own GL context: the
// parent of a death test must not hold one when it forks.
void loadWithOutputTo(const char* outputFile, const char* vertex, const char* fragment) {
    const int fd = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    ensureGlContext();
    ShaderProgram record;
    loadSurfaceLike(record, vertex, fragment);
    std::exit(100);  // not reached when the load fails as it must
}

}  // namespace

TEST(ShaderSource, EveryLineGetsALineFeedAndThenOneMore) {
    struct Case {
        const char* name;
        std::string file;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"last line with line feed", "abc\n", "abc\n\n"},
        {"last line without line feed", "abc", "abc\n\n"},
        {"two lines", "a\nbc", "a\nbc\n\n"},
        {"one empty line", "\n", "\n\n"},
        {"empty file", "", "\n"},
        {"zero character is kept in the text", std::string("a\0b\n", 4),
         std::string("a\0b\n\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.file);
        EXPECT_EQ(readShaderSource(in), c.source);
    }
}

TEST(ShaderProgram, LoadsAndLooksUpEveryNameIntoItsField) {
    ensureGlContext();
    ShaderFiles files;
    files.write("surface_v.txt", kVertex);
    files.write("surface_f.txt", kFragment);
    ShaderProgram record;
    loadSurfaceLike(record, "surface_v.txt", "surface_f.txt");

    ASSERT_NE(record.program, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(record.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    struct Field {
        const char* name;
        bool attribute;
        uint32_t value;
    };
    for (const Field& f :
         {Field{"pos", true, record.posLocation}, Field{"normal", true, record.normalLocation},
          Field{"PMV", false, record.pmvLocation}, Field{"T", false, record.tLocation}}) {
        SCOPED_TRACE(f.name);
        const GLint expected = f.attribute ? glGetAttribLocation(record.program, f.name)
                                           : glGetUniformLocation(record.program, f.name);
        EXPECT_GE(expected, 0);
        EXPECT_EQ(f.value, static_cast<uint32_t>(expected));
    }
    EXPECT_NE(record.posLocation, record.normalLocation);
    EXPECT_NE(record.pmvLocation, record.tLocation);
    // "R" is declared but not active: -1, held as 4294967295.
    EXPECT_EQ(record.rLocation, 4294967295u);
}

TEST(ShaderProgram, ZeroCharacterEndsTheCompiledText) {
    ensureGlContext();
    ShaderFiles files;
    files.write("v.txt", std::string(kVertex) + '\0' + "this is not glsl\n");
    files.write("f.txt", kFragment);
    ShaderProgram record;
    loadSurfaceLike(record, "v.txt", "f.txt");
    GLint linked = GL_FALSE;
    glGetProgramiv(record.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
}

// The parent of these death tests must not hold a GL context when it forks, so the
// test runs in a process of its own, which has opened none (even when the binary
// repeats its tests and an earlier round has opened one).
TEST(ShaderProgramDeathTest, EveryLoadFailureWritesItsMessageAndExits) {
    if (!inFreshProcess()) return runInFreshProcess();
    struct Case {
        const char* name;
        const char* vertex;  // file text, or nullptr for no file
        const char* fragment;
        std::string message;  // exact output, or empty for a driver log
    };
    const std::vector<Case> cases = {
        {"no files at all", nullptr, nullptr, "failed to open vertex.txt\n"},
        {"vertex file missing", nullptr, kFragment, "failed to open vertex.txt\n"},
        {"fragment file missing", kVertex, nullptr, "failed to open fragment.txt\n"},
        {"vertex compile fails before the fragment file is opened", kBroken, nullptr, ""},
        {"fragment compile fails", kVertex, kBroken, ""},
        {"link fails", kNoMain, kFragment, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderFiles files;
        if (c.vertex) files.write("Some_V.txt", c.vertex);
        if (c.fragment) files.write("some_F.TXT", c.fragment);

        EXPECT_EXIT(loadWithOutputTo("out.txt", "Some_V.txt", "some_F.TXT"),
                    ::testing::ExitedWithCode(kShaderLoadFailure), "");

        const std::string out = files.read("out.txt");
        if (!c.message.empty()) {
            EXPECT_EQ(out, c.message);
        } else {
            // The driver's log, then one line feed; nothing else.
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), '\n');
            EXPECT_GT(out.size(), 1u) << "the log itself is not empty for these sources";
            EXPECT_EQ(out.find("failed to open"), std::string::npos) << out;
            EXPECT_EQ(out.find('\0'), std::string::npos);
        }
    }
}
