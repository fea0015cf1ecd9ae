#include "scene/gl_image.h"

// The IO header must precede the mesh type so that OpenMesh registers its readers.
#include <GL/glew.h>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <vector>

#include "scene/decoration_program.h"
#include "scene/decoration_state.h"
#include "scene/texture_image.h"
#include "shell/gl_context.h"
#include "shell/path_separators.h"
#include "shell/scene_globals.h"
#include "surface/face_indices.h"
#include "surface/tri_mesh.h"

GLImage::GLImage(const std::string& texturePath) {
    vao = 0;
    vbo = 0;
    ebo = 0;

    TriMesh mesh;
    // A missing or unreadable file leaves the mesh empty; the disc then draws nothing.
    OpenMesh::IO::read_mesh(mesh, normaliseSeparators("Texture\\circle.obj"));

    // 0.9 as a float, widened: the stored points are the file's times 0.8999999761581421.
    const double scale = 0.9f;
    for (TriMesh::VertexIter v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
        mesh.point(*v) *= scale;

    std::vector<uint32_t> indices;
    indexCount = int32_t(writeFaceIndices(mesh, indices));

    loadShader();

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The packed point array goes up as it lies: three doubles per vertex.
    glBufferData(GL_ARRAY_BUFFER, 24 * mesh.n_vertices(),
                 mesh.n_vertices() ? mesh.points() : nullptr, GL_STATIC_DRAW);
    glVertexAttribPointer(shader.posLocation, 3, GL_DOUBLE, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(shader.posLocation);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 4 * indices.size(),
                 indices.empty() ? nullptr : indices.data(), GL_STATIC_DRAW);
    // Unbind the vertex array first so that it keeps the element buffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    uploadTextureImage(GL_TEXTURE_2D, texturePath);
    filterLinearly(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLImage::~GLImage() {
    deleteWhileContextCurrent([this] {
        deleteDecorationObjects(vao, vbo, texture);
        glDeleteBuffers(1, &ebo);
    });
}

void GLImage::loadShader() { loadDecorationProgram(shader, "image_v.txt", "image_F.txt"); }

void GLImage::draw() {
    // The disc keeps the rotation of the first frame, whatever the drag does later.
    const Mat4& rotation = decorationState::frozenRotation.hold(sceneRotation);
    drawDecoration(shader, rotation, vao, GL_TEXTURE_2D, texture,
                   [this] { glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr); });
}
