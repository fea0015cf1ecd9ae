#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "scene/gl_image.h"
#include "scene/skybox.h"
#include "shell/gl_context.h"
#include "shell/mat4.h"
#include "shell/scene_globals.h"
#include "surface/face_indices.h"
#include "surface/membrance_grid.h"
#include "surface/surface_state.h"

namespace {

constexpr GLsizeiptr kVec3dBytes = 3 * sizeof(double);  // one point or normal
constexpr GLsizeiptr kTriangleBytes = 3 * sizeof(uint32_t);

// The vertex buffer holds four vec3d slots per vertex of capacity (positions in
// the first quarter, normals from the second on, the rest unused) and the element
// buffer two triangles' worth of bytes per triangle of capacity.
GLsizeiptr vertexBufferBytes(int32_t vertexCapacity) {
    return GLsizeiptr(vertexCapacity) * 4 * kVec3dBytes;
}
GLsizeiptr normalOffset(int32_t vertexCapacity) { return GLsizeiptr(vertexCapacity) * kVec3dBytes; }
GLsizeiptr elementBufferBytes(int32_t faceCapacity) {
    return GLsizeiptr(faceCapacity) * 2 * kTriangleBytes;
}

// Positions and normals arrive as three doubles each and are converted to floats
// by GL, so the programs take ordinary vec3 attributes. The normals' offset follows
// the capacity. Needs surfaceVao and surfaceVbo bound.
void pointAttributes(const MembranceGrid& grid) {
    glVertexAttribPointer(grid.surfaceShader.posLocation, 3, GL_DOUBLE, GL_FALSE,
                          GLsizei(kVec3dBytes), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(grid.surfaceShader.posLocation);
    glVertexAttribPointer(grid.surfaceShader.normalLocation, 3, GL_DOUBLE, GL_FALSE,
                          GLsizei(kVec3dBytes),
                          reinterpret_cast<const void*>(normalOffset(grid.surfaceVertexCapacity)));
    glEnableVertexAttribArray(grid.surfaceShader.normalLocation);
}

// Room for at least `needed`, doubling so that a run of slightly larger meshes
// reallocates only a few times.
int32_t grownCapacity(int32_t capacity, size_t needed) {
    size_t grown = std::max<size_t>(size_t(capacity), 1);
    while (grown < needed) grown *= 2;
    return int32_t(std::min<size_t>(grown, size_t(INT32_MAX / 96)));
}

}  // namespace

// In the order the table declares its entries.
const MembranceGridGraphics MembranceGridGraphics::openGL = {
    &MembranceGrid::loadGridShader, &MembranceGrid::loadSurfaceShader,
    &MembranceGrid::createSurfaceBuffers, &MembranceGrid::uploadSurface,
    &MembranceGrid::deleteSurfaceBuffers};

void MembranceGrid::loadGridShader() {
    using namespace shaderLookup;
    ShaderProgram::load(gridShader, "Membrance_Grid_V.txt", "Membrance_Grid_F.txt",
                        {pos, pmv, r, normal});
}

void MembranceGrid::loadSurfaceShader() {
    using namespace shaderLookup;
    ShaderProgram::load(surfaceShader, "TRI_V.TXT", "tri_f.txt", {pos, normal, pmv, t});
    // The surface program has no "R"; its rLocation is printed as it is held, never
    // looked up (4294967295).
    std::cout << "vp: " << surfaceShader.posLocation << "  pmv: " << surfaceShader.pmvLocation
              << " R: " << surfaceShader.rLocation << " R2 " << surfaceShader.tLocation
              << " normal " << surfaceShader.normalLocation << '\n'
              << std::flush;
}

void MembranceGrid::createSurfaceBuffers() {
    surfaceVertexCapacity = gridSize * gridSize;
    surfaceFaceCapacity = 2 * gridSize * gridSize;

    glGenVertexArrays(1, &surfaceVao);
    glBindVertexArray(surfaceVao);

    glGenBuffers(1, &surfaceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, surfaceVbo);
    glBufferData(GL_ARRAY_BUFFER, vertexBufferBytes(surfaceVertexCapacity), nullptr,
                 GL_DYNAMIC_DRAW);
    pointAttributes(*this);

    // Bound while the vertex array is, so that the vertex array records it.
    glGenBuffers(1, &surfaceEbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surfaceEbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, elementBufferBytes(surfaceFaceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);

    // The vertex array goes first, so unbinding the element buffer does not reach it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MembranceGrid::deleteSurfaceBuffers() {
    deleteWhileContextCurrent([this] {
        glDeleteVertexArrays(1, &surfaceVao);
        glDeleteBuffers(1, &surfaceVbo);
        glDeleteBuffers(1, &surfaceEbo);
    });
}

void MembranceGrid::uploadSurface() {
    const size_t vertexCount = surfaceMesh.n_vertices();
    const size_t faceCount = surfaceMesh.n_faces();

    // A mesh beyond the layout would run its positions into the normals and its
    // triangles past the element buffer: grow both and keep drawing. The vertex
    // array is re-pointed because the normals' offset moves with the capacity.
    if (vertexCount > size_t(surfaceVertexCapacity)) {
        surfaceVertexCapacity = grownCapacity(surfaceVertexCapacity, vertexCount);
        GLint boundArray = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundArray);
        glBindVertexArray(surfaceVao);
        glBindBuffer(GL_ARRAY_BUFFER, surfaceVbo);
        glBufferData(GL_ARRAY_BUFFER, vertexBufferBytes(surfaceVertexCapacity), nullptr,
                     GL_DYNAMIC_DRAW);
        pointAttributes(*this);
        glBindVertexArray(GLuint(boundArray));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (faceCount > size_t(surfaceFaceCapacity)) {
        surfaceFaceCapacity = grownCapacity(surfaceFaceCapacity, faceCount);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surfaceEbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, elementBufferBytes(surfaceFaceCapacity), nullptr,
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    // Only the used front of each region is rewritten; the packed arrays go as the
    // mesh stores them (three doubles per vertex).
    const GLsizeiptr bytes = GLsizeiptr(vertexCount) * kVec3dBytes;
    glBindBuffer(GL_ARRAY_BUFFER, surfaceVbo);
    if (vertexCount > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, surfaceMesh.points());
        // The rebuild computes normals before every upload; a mesh without them
        // keeps whatever normals the buffer held rather than reading a missing array.
        if (surfaceMesh.has_vertex_normals())
            glBufferSubData(GL_ARRAY_BUFFER, normalOffset(surfaceVertexCapacity), bytes,
                            surfaceMesh.vertex_normals());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The index array is process-wide: created with n*n*6 zeros at the first upload.
    std::vector<uint32_t>& indices = surfaceState::surfaceIndices();
    if (indices.empty()) indices.assign(size_t(gridSize) * gridSize * 6, 0u);
    if (3 * faceCount > indices.size())
        indices.resize(3 * std::max(faceCount, size_t(surfaceFaceCapacity)), 0u);

    // Only the front this mesh fills is written and sent; the tail keeps what
    // earlier, larger meshes left there.
    const size_t k = writeFaceIndices(surfaceMesh, indices);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surfaceEbo);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(k * sizeof(uint32_t)), indices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MembranceGrid::drawSurface() {
    const GLuint program = surfaceShader.program;
    glUseProgram(program);
    glUniformMatrix4fv(GLint(surfaceShader.pmvLocation), 1, GL_FALSE, pmvMatrix.data());
    glUniformMatrix4fv(GLint(surfaceShader.tLocation), 1, GL_FALSE, sceneRotation.data());

    // The disc's texture and the sky box's cube map are read through the scene
    // objects without keeping them alive; before they exist nothing is bound.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneImage ? sceneImage->texture : 0);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, sceneSkybox ? sceneSkybox->cubeTexture : 0);
    glUniform1i(glGetUniformLocation(program, "cubeTex"), 1);

    // The element buffer holds no more triangles than its capacity, whatever the
    // mesh became after its last upload.
    const size_t faces = std::min(surfaceMesh.n_faces(), size_t(surfaceFaceCapacity));
    glBindVertexArray(surfaceVao);
    glDrawElements(GL_TRIANGLES, GLsizei(3 * faces), GL_UNSIGNED_INT, nullptr);

    // The disc and the sky box bind on the active unit, so unit 0 is left active.
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void MembranceGrid::drawContours() {
    glUseProgram(0);
    glLineWidth(5.0f);

    // The whole transform, projection included, goes into the modelview matrix.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The contour lines keep the rotation of the first frame they are drawn in.
    glMultMatrixf(multiply(pmvMatrix, surfaceState::frozenRotation.hold(sceneRotation)).data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    glColor3f(0.0f, 0.0f, 1.0f);
    // Drawn just above the disc, whatever heights the surface has.
    for (const Contour& contour : previousContours) {
        glBegin(GL_LINE_LOOP);
        for (const OpenMesh::VectorT<double, 3>& point : contour)
            glVertex3f(float(point[0]), float(point[1]), 0.001f);
        glEnd();
    }
}
