#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene/gl_image.h"
#include "scene/skybox.h"
#include "shell/mat4.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "surface/membrance_grid.h"
#include "surface/surface_state.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/matrix_checks.h"

namespace {

constexpr size_t kPositionsAt = 0;
constexpr size_t kNormalsAt = 240000;  // n*n*24 for the 100 x 100 grid
constexpr unsigned char kSentinel = 0xA5;

// Bytes of `bytes` in [from, to) that differ from the sentinel.
size_t touchedBytes(const std::vector<unsigned char>& bytes, size_t from, size_t to) {
    return size_t(std::count_if(bytes.begin() + from, bytes.begin() + to,
                                [](unsigned char b) { return b != kSentinel; }));
}

// How many triangles one surface draw hands to GL.
GLuint trianglesDrawn(MembranceGrid& grid) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    grid.drawSurface();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

struct SurfaceGlTest : ::testing::Test {
    std::unique_ptr<MembranceGrid> grid;

    // The index array and the contour view's frozen rotation start as in a fresh
    // process, whichever cases ran before.
    void SetUp() override {
        surfaceState::resetForTests();
        ensureGlContext();
        enterDataCopy();
        grid = std::make_unique<MembranceGrid>(&MembranceGridGraphics::openGL);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(SurfaceGlTest, LoadingPrintsTheSurfaceProgramsLocationLine) {
    ::testing::internal::CaptureStdout();
    MembranceGrid second(&MembranceGridGraphics::openGL);
    const std::string line = ::testing::internal::GetCapturedStdout();
    const ShaderProgram& s = second.surfaceShader;
    EXPECT_EQ(line, "vp: " + std::to_string(s.posLocation) +
                        "  pmv: " + std::to_string(s.pmvLocation) + " R: 4294967295 R2 " +
                        std::to_string(s.tLocation) + " normal " +
                        std::to_string(s.normalLocation) + "\n");
    // Both programs declare and use every name they are asked for.
    for (uint32_t location : {s.posLocation, s.normalLocation, s.pmvLocation, s.tLocation})
        EXPECT_NE(location, 0xFFFFFFFFu);
    const ShaderProgram& g = second.gridShader;
    for (uint32_t location : {g.posLocation, g.pmvLocation, g.rLocation, g.normalLocation})
        EXPECT_NE(location, 0xFFFFFFFFu);
}

// The layout the upload and the draw rely on, as the grid creates it for n = 100:
// positions at byte 0 and normals at n*n*24 = 240000, three doubles (24 bytes) each,
// converted to floats by GL; a vertex buffer of n*n*96 = 960000 bytes and an element
// buffer of n*n*48 = 480000 bytes (2*n*n triangles of 12 bytes), both rewritten in
// part every step.
TEST_F(SurfaceGlTest, CreatedBuffersHaveTheirFixedLayout) {
    struct Attribute {
        const char* name;
        uint32_t location;
        uintptr_t offset;
    };
    const Attribute attributes[] = {
        {"pos", grid->surfaceShader.posLocation, 0},
        {"normal", grid->surfaceShader.normalLocation, 240000},
    };
    glBindVertexArray(grid->surfaceVao);
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        auto query = [&](GLenum name) {
            GLint value = -1;
            glGetVertexAttribiv(a.location, name, &value);
            return value;
        };
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_DOUBLE);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_INTEGER), GL_FALSE);
        EXPECT_EQ(GLuint(query(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)), grid->surfaceVbo);
        // The converting form: the program's float vectors would read raw doubles
        // from an array set with glVertexAttribLPointer.
        if (GLEW_ARB_vertex_attrib_64bit) {
            EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_LONG), GL_FALSE);
        }
        void* pointer = reinterpret_cast<void*>(1);
        glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), a.offset);
    }
    EXPECT_EQ(GLuint(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), grid->surfaceEbo);
    glBindVertexArray(0);

    struct Buffer {
        const char* name;
        GLenum target;
        GLuint buffer;
        GLint bytes;
    };
    const Buffer buffers[] = {
        {"vertices", GL_ARRAY_BUFFER, grid->surfaceVbo, 960000},
        {"elements", GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo, 480000},
    };
    for (const Buffer& b : buffers) {
        SCOPED_TRACE(b.name);
        glBindBuffer(b.target, b.buffer);
        GLint size = -1, usage = -1;
        glGetBufferParameteriv(b.target, GL_BUFFER_SIZE, &size);
        glGetBufferParameteriv(b.target, GL_BUFFER_USAGE, &usage);
        glBindBuffer(b.target, 0);
        EXPECT_EQ(size, b.bytes);
        EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
    }
    EXPECT_EQ(grid->surfaceVertexCapacity, 10000);
    EXPECT_EQ(grid->surfaceFaceCapacity, 20000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfaceGlTest, UploadRewritesOnlyTheUsedFrontOfEachRegion) {
    fillBuffer(GL_ARRAY_BUFFER, grid->surfaceVbo, kSentinel);
    fillLatticeMesh(grid->surfaceMesh, 7, 5);
    const size_t v = grid->surfaceMesh.n_vertices();
    grid->uploadSurface();

    const std::vector<unsigned char> bytes = readBufferBytes(GL_ARRAY_BUFFER, grid->surfaceVbo);
    ASSERT_EQ(bytes.size(), 960000u);
    EXPECT_TRUE(holdsAt(bytes, kPositionsAt, grid->surfaceMesh.points(), v));
    EXPECT_TRUE(holdsAt(bytes, kNormalsAt, grid->surfaceMesh.vertex_normals(), v));
    EXPECT_EQ(touchedBytes(bytes, 24 * v, kNormalsAt), 0u);
    EXPECT_EQ(touchedBytes(bytes, kNormalsAt + 24 * v, bytes.size()), 0u);
}

TEST_F(SurfaceGlTest, IndicesFollowEachFacesHalfedgeOrder) {
    fillBuffer(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo, kSentinel);
    fillLatticeMesh(grid->surfaceMesh, 6, 4);
    grid->uploadSurface();

    const TriMesh& mesh = grid->surfaceMesh;
    const std::vector<unsigned char> bytes =
        readBufferBytes(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
    const size_t f = mesh.n_faces();
    ASSERT_EQ(f, 30u);
    std::vector<uint32_t> indices(3 * f);
    std::memcpy(indices.data(), bytes.data(), indices.size() * sizeof(uint32_t));
    const auto added = meshTriangles(mesh);
    for (size_t i = 0; i < f; ++i) {
        SCOPED_TRACE("face " + std::to_string(i));
        const TriMesh::FaceHandle face(static_cast<int>(i));
        // Starts at the end of the face's own halfedge and keeps the face's cyclic order.
        EXPECT_EQ(indices[3 * i],
                  uint32_t(mesh.to_vertex_handle(mesh.halfedge_handle(face)).idx()));
        const auto& t = added[i];
        bool rotation = false;
        for (int r = 0; r < 3; ++r)
            rotation = rotation || (indices[3 * i] == uint32_t(t[r]) &&
                                    indices[3 * i + 1] == uint32_t(t[(r + 1) % 3]) &&
                                    indices[3 * i + 2] == uint32_t(t[(r + 2) % 3]));
        EXPECT_TRUE(rotation);
    }
    EXPECT_EQ(touchedBytes(bytes, 12 * f, bytes.size()), 0u);
    EXPECT_EQ(trianglesDrawn(*grid), GLuint(f));
}

TEST_F(SurfaceGlTest, EmptyMeshUploadsAndDrawsNothing) {
    fillBuffer(GL_ARRAY_BUFFER, grid->surfaceVbo, kSentinel);
    fillBuffer(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo, kSentinel);
    grid->uploadSurface();  // a fresh grid's mesh: no vertices, no faces, no normals
    const auto vertexBytes = readBufferBytes(GL_ARRAY_BUFFER, grid->surfaceVbo);
    const auto indexBytes = readBufferBytes(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
    EXPECT_EQ(touchedBytes(vertexBytes, 0, vertexBytes.size()), 0u);
    EXPECT_EQ(touchedBytes(indexBytes, 0, indexBytes.size()), 0u);
    EXPECT_EQ(trianglesDrawn(*grid), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfaceGlTest, DrawLeavesNoProgramArrayOrTextureBoundAndUnitZeroActive) {
    fillLatticeMesh(grid->surfaceMesh, 5, 5);
    grid->uploadSurface();
    GLuint textures[2];
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textures[1]);
    glUseProgram(grid->gridShader.program);

    EXPECT_EQ(trianglesDrawn(*grid), 32u);

    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_CUBE_MAP), 0);
    glActiveTexture(GL_TEXTURE0);
    // The samplers point at the units the two textures were bound on.
    const GLuint program = grid->surfaceShader.program;
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "tex"), &unit);
    EXPECT_EQ(unit, 0);
    glGetUniformiv(program, glGetUniformLocation(program, "cubeTex"), &unit);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(2, textures);
}

TEST_F(SurfaceGlTest, ContoursKeepTheFirstRotationWhileTFollowsTheScene) {
    pmvMatrix = viewProjection(512, 512);
    const Mat4 first = rotate(Mat4(), 30.0f, Vec3{0.0f, 0.0f, 1.0f});
    const Mat4 dragged = rotate(Mat4(), 75.0f, Vec3{1.0f, 0.5f, 0.0f});
    const GLuint program = grid->surfaceShader.program;

    sceneRotation = first;
    grid->drawSurface();
    grid->drawContours();
    expectMatrixFloatEq(readUniformMatrix(program, grid->surfaceShader.tLocation), first);
    expectMatrixFloatEq(readUniformMatrix(program, grid->surfaceShader.pmvLocation), pmvMatrix);
    glMatrixMode(GL_MODELVIEW);
    expectMatrixFloatEq(readGlMatrix(GL_MODELVIEW_MATRIX), multiply(pmvMatrix, first));

    sceneRotation = dragged;
    grid->drawSurface();
    grid->drawContours();
    expectMatrixFloatEq(readUniformMatrix(program, grid->surfaceShader.tLocation), dragged);
    // The whole transform sits in the modelview; the projection is left at identity.
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_PROJECTION);
    expectMatrixFloatEq(readGlMatrix(GL_PROJECTION_MATRIX), Mat4());
    glMatrixMode(GL_MODELVIEW);
    expectMatrixFloatEq(readGlMatrix(GL_MODELVIEW_MATRIX), multiply(pmvMatrix, first));

    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 5.0f);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_F(SurfaceGlTest, ContourLinesLieJustAboveTheDiscAndEmptyOnesDrawNothing) {
    pmvMatrix = Mat4();
    sceneRotation = Mat4();
    glViewport(0, 0, 512, 512);
    glDepthRange(0.0, 1.0);
    grid->previousContours = {
        {{0.1, 0.2, 0.7}, {0.5, 0.2, -0.3}, {0.3, 0.6, 0.0}},
        {},
    };
    std::vector<GLfloat> feedback(256);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    grid->drawContours();
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);

    // With identity matrices window z is 0.5 + 0.5 * 0.001 for every point, whatever
    // the point's own z; the closed line of three points gives three segments.
    int segments = 0;
    for (GLint i = 0; i < used;) {
        const GLfloat token = feedback[size_t(i)];
        ASSERT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << "token " << token;
        for (int end = 0; end < 2; ++end) {
            const GLfloat* vertex = &feedback[size_t(i) + 1 + 3 * end];
            EXPECT_NEAR(vertex[2], 0.5005f, 1e-6f);
            EXPECT_GE(vertex[0], 0.5f * 512.0f);  // every x of the contour is positive
        }
        i += 7;
        ++segments;
    }
    EXPECT_EQ(segments, 3);
}

TEST_F(SurfaceGlTest, MeshAboveCapacityGrowsTheBuffersAndIsDrawnWhole) {
    TriMesh& mesh = grid->surfaceMesh;
    fillLatticeMesh(mesh, 110, 100);  // 11000 vertices, 21582 triangles
    const size_t v = mesh.n_vertices();
    const size_t f = mesh.n_faces();
    ASSERT_GT(v, 10000u);
    ASSERT_GT(f, 20000u);
    grid->uploadSurface();

    const size_t capacity = size_t(grid->surfaceVertexCapacity);
    ASSERT_GE(capacity, v);
    ASSERT_GE(size_t(grid->surfaceFaceCapacity), f);
    const auto vertexBytes = readBufferBytes(GL_ARRAY_BUFFER, grid->surfaceVbo);
    EXPECT_EQ(vertexBytes.size(), capacity * 96);
    EXPECT_TRUE(holdsAt(vertexBytes, 0, mesh.points(), v));
    EXPECT_TRUE(holdsAt(vertexBytes, capacity * 24, mesh.vertex_normals(), v));

    glBindVertexArray(grid->surfaceVao);
    void* offset = nullptr;
    glGetVertexAttribPointerv(grid->surfaceShader.normalLocation, GL_VERTEX_ATTRIB_ARRAY_POINTER,
                              &offset);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), capacity * 24);
    glGetVertexAttribPointerv(grid->surfaceShader.posLocation, GL_VERTEX_ATTRIB_ARRAY_POINTER,
                              &offset);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), 0u);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(grid->surfaceEbo));
    glBindVertexArray(0);

    const auto indexBytes = readBufferBytes(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
    ASSERT_GE(indexBytes.size(), 12 * f);
    const auto added = meshTriangles(mesh);
    const uint32_t* indices = reinterpret_cast<const uint32_t*>(indexBytes.data());
    size_t mismatched = 0;
    for (size_t i = 0; i < f; ++i) {
        const auto& t = added[i];
        const uint32_t* got = indices + 3 * i;
        bool rotation = false;
        for (int r = 0; r < 3; ++r)
            rotation =
                rotation || (got[0] == uint32_t(t[r]) && got[1] == uint32_t(t[(r + 1) % 3]) &&
                             got[2] == uint32_t(t[(r + 2) % 3]));
        mismatched += !rotation;
    }
    EXPECT_EQ(mismatched, 0u);
    EXPECT_EQ(trianglesDrawn(*grid), GLuint(f));

    // A smaller mesh afterwards goes into the grown buffers as usual.
    fillLatticeMesh(mesh, 20, 20);
    grid->uploadSurface();
    EXPECT_EQ(size_t(grid->surfaceVertexCapacity), capacity);
    EXPECT_EQ(trianglesDrawn(*grid), GLuint(mesh.n_faces()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfaceGlTest, BuffersAreDeletedOnlyWhileAContextIsCurrent) {
    const GLuint vao = grid->surfaceVao, vbo = grid->surfaceVbo, ebo = grid->surfaceEbo;
    grid.reset();
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ebo));

    // At process exit the window, and with it the context, is already gone.
    auto second = std::make_unique<MembranceGrid>(&MembranceGridGraphics::openGL);
    const GLuint vbo2 = second->surfaceVbo;
    withoutCurrentContext([&] { second.reset(); });
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(glIsBuffer(vbo2));
}

// The shaded surface shows the disc's stone through the water and the sky in it:
// drawn over the whole view it is far from one flat colour, and without the two
// textures it would be.
TEST_F(SurfaceGlTest, ShadedSurfaceShowsTheStoneAndTheSky) {
    sceneSkybox = std::make_shared<Skybox>();
    sceneImage = std::make_shared<GLImage>("Texture\\stone.jpg");
    pmvMatrix = viewProjection(512, 512);
    sceneRotation = Mat4();
    fillLatticeMesh(grid->surfaceMesh, 60, 60);
    grid->uploadSurface();

    auto render = [&]() {
        glViewport(0, 0, 512, 512);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        grid->drawSurface();
        glFinish();
        std::vector<unsigned char> pixels(200 * 200 * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(156, 156, 200, 200, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        double sum = 0.0, squares = 0.0;
        for (unsigned char p : pixels) {
            sum += p;
            squares += double(p) * p;
        }
        const double mean = sum / double(pixels.size());
        return std::pair<double, double>(mean,
                                         std::sqrt(squares / double(pixels.size()) - mean * mean));
    };
    const auto [mean, spread] = render();
    EXPECT_GT(mean, 20.0) << "the surface is drawn and lit";
    EXPECT_GT(spread, 12.0) << "the stone's texture shows through";

    sceneImage.reset();
    sceneSkybox.reset();
    const auto [plainMean, plainSpread] = render();
    EXPECT_LT(plainSpread, spread / 2.0);
    (void)plainMean;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// The surface's index array: allocated once, at the first upload, with room for two
// triangles per grid cell, and reused by every later upload. Each upload sends only
// the indices of the current faces; whatever an earlier, larger mesh left behind
// them, in the array and in the element buffer, stays there and is never drawn.
namespace {

// An index as the sentinel-filled element buffer holds it before any upload.
constexpr uint32_t kUnwrittenIndex = 0x01010101u * kSentinel;

// Entries [from, to) of `values` as a vector, for comparisons that print both sides.
std::vector<uint32_t> slice(const std::vector<uint32_t>& values, size_t from, size_t to) {
    return std::vector<uint32_t>(values.begin() + std::ptrdiff_t(from),
                                 values.begin() + std::ptrdiff_t(to));
}

TEST_F(SurfaceGlTest, IndexArrayIsAllocatedAtTheFirstUploadWithTwoTrianglesPerCell) {
    // The fixture puts the surface's state back as a fresh process has it: no upload
    // has run yet, whatever ran before in this process.
    const std::vector<uint32_t>& indices = surfaceState::surfaceIndices();
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(indices.capacity(), 0u) << "nothing is allocated before the first upload";

    fillLatticeMesh(grid->surfaceMesh, 5, 4);
    grid->uploadSurface();
    const size_t n = size_t(grid->gridSize);
    ASSERT_EQ(indices.size(), n * n * 6);
    const std::vector<uint32_t> sent = uploadOrderIndices(grid->surfaceMesh);
    ASSERT_EQ(sent.size(), 72u);
    EXPECT_EQ(slice(indices, 0, sent.size()), sent);
    EXPECT_EQ(size_t(std::count(indices.begin() + std::ptrdiff_t(sent.size()), indices.end(), 0u)),
              indices.size() - sent.size())
        << "the rest of the array is the zeros it was created with";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfaceGlTest, SmallerMeshAfterALargerOneReusesTheIndexArrayAndSendsOnlyItsOwnFaces) {
    fillBuffer(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo, kSentinel);
    TriMesh& mesh = grid->surfaceMesh;
    fillLatticeMesh(mesh, 30, 20);  // 1102 triangles
    grid->uploadSurface();
    const std::vector<uint32_t> larger = uploadOrderIndices(mesh);
    ASSERT_EQ(larger.size(), 3u * 1102u);

    const std::vector<uint32_t>& indices = surfaceState::surfaceIndices();
    const uint32_t* storage = indices.data();
    const size_t capacity = indices.capacity();
    const size_t size = indices.size();
    ASSERT_EQ(size, size_t(grid->gridSize) * grid->gridSize * 6);
    ASSERT_EQ(slice(indices, 0, larger.size()), larger);
    {
        const std::vector<uint32_t> elements =
            ::readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
        ASSERT_GT(elements.size(), larger.size());
        ASSERT_EQ(slice(elements, 0, larger.size()), larger);
        ASSERT_EQ(elements[larger.size()], kUnwrittenIndex)
            << "the larger upload sent only its own";
    }

    fillLatticeMesh(mesh, 6, 4);  // 30 triangles
    grid->uploadSurface();
    const std::vector<uint32_t> smaller = uploadOrderIndices(mesh);
    ASSERT_EQ(smaller.size(), 90u);

    // The same storage, neither reallocated nor resized.
    EXPECT_EQ(indices.data(), storage);
    EXPECT_EQ(indices.capacity(), capacity);
    EXPECT_EQ(indices.size(), size);
    // The smaller mesh's indices at the front; behind them the larger mesh's stale
    // tail, kept as it was.
    EXPECT_EQ(slice(indices, 0, smaller.size()), smaller);
    EXPECT_EQ(slice(indices, smaller.size(), larger.size()),
              slice(larger, smaller.size(), larger.size()));

    // The element buffer got the smaller mesh's indices alone: the larger mesh's tail
    // is still there from its own upload, and nothing went beyond it.
    const std::vector<uint32_t> elements =
        ::readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
    ASSERT_GT(elements.size(), larger.size());
    EXPECT_EQ(slice(elements, 0, smaller.size()), smaller);
    EXPECT_EQ(slice(elements, smaller.size(), larger.size()),
              slice(larger, smaller.size(), larger.size()));
    EXPECT_EQ(size_t(std::count(elements.begin() + std::ptrdiff_t(larger.size()), elements.end(),
                                kUnwrittenIndex)),
              elements.size() - larger.size())
        << "no upload sent indices beyond its own faces";

    // And the draw takes the smaller mesh's triangles only.
    EXPECT_EQ(trianglesDrawn(*grid), GLuint(mesh.n_faces()));
    EXPECT_EQ(mesh.n_faces(), 30u);

    // The stale tail is not sent later either: with the element buffer marked again,
    // the next upload of the smaller mesh writes its own indices and nothing else,
    // while the array keeps the larger mesh's tail.
    fillBuffer(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo, kSentinel);
    grid->uploadSurface();
    const std::vector<uint32_t> again =
        ::readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, grid->surfaceEbo);
    ASSERT_EQ(again.size(), elements.size());
    EXPECT_EQ(slice(again, 0, smaller.size()), smaller);
    EXPECT_EQ(size_t(std::count(again.begin() + std::ptrdiff_t(smaller.size()), again.end(),
                                kUnwrittenIndex)),
              again.size() - smaller.size())
        << "the stale tail was sent again";
    EXPECT_EQ(slice(indices, smaller.size(), larger.size()),
              slice(larger, smaller.size(), larger.size()));
    EXPECT_EQ(indices.data(), storage);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
