// The square and cube meshes: their vertex data, and their creation and deletion on the GPU.
#include "scene/meshes.hpp"

#include "gl/platform.hpp"

// clang-format off
const std::array<float, 12> squarePositions = {
     0.5f,  0.5f, 0.0f,
     0.5f, -0.5f, 0.0f,
    -0.5f, -0.5f, 0.0f,
    -0.5f,  0.5f, 0.0f,
};
// One row per vertex in the order of squarePositions, because a single index picks the same row
// from all four square tables: red top right, green bottom right, blue bottom left, yellow top
// left. Adding or reordering a vertex means changing every table together.
const std::array<float, 12> squareColours = {
    1.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 1.0f,
    1.0f, 1.0f, 0.0f,
};
// Each pair is the corner's x and y plus 0.5, so (0.5, -0.5) gets (1, 0) and t grows upwards.
const std::array<float, 8> squareTexCoords = {
    1.0f, 1.0f,
    1.0f, 0.0f,
    0.0f, 0.0f,
    0.0f, 1.0f,
};
const std::array<float, 12> squareNormals = {
    0.0f, 0.0f, 1.0f,
    0.0f, 0.0f, 1.0f,
    0.0f, 0.0f, 1.0f,
    0.0f, 0.0f, 1.0f,
};
// Clockwise seen from +z, so a square is drawn only while its -z side faces the camera.
const std::array<GLuint, squareIndexCount> squareIndices = {0, 1, 3, 1, 2, 3};

// Every face repeats these colours and texture coordinates for its four vertices, in this order.
#define FACE_VERTEX_0 0.193f, 0.76f,  0.562f, 0.0f, 1.0f
// Each macro supplies floats 3 to 7 of a vertex, three of colour and two of texture coordinate. On
// the front face vertices 0 and 1 are the bottom edge and have t = 1, so t grows downwards there,
// opposite to the square.
#define FACE_VERTEX_1 0.031f, 0.274f, 0.019f, 1.0f, 1.0f
#define FACE_VERTEX_2 0.563f, 0.373f, 0.07f,  1.0f, 0.0f
#define FACE_VERTEX_3 0.439f, 0.992f, 0.698f, 0.0f, 0.0f

// position, colour, texture coordinate, normal
const std::array<float, 24 * cubeFloatsPerVertex> cubeVertices = {
    // front
    -0.5f, -0.5f,  0.5f, FACE_VERTEX_0,  0.0f,  0.0f,  1.0f,
     0.5f, -0.5f,  0.5f, FACE_VERTEX_1,  0.0f,  0.0f,  1.0f,
     0.5f,  0.5f,  0.5f, FACE_VERTEX_2,  0.0f,  0.0f,  1.0f,
    -0.5f,  0.5f,  0.5f, FACE_VERTEX_3,  0.0f,  0.0f,  1.0f,
    // back
     0.5f, -0.5f, -0.5f, FACE_VERTEX_0,  0.0f,  0.0f, -1.0f,
    -0.5f, -0.5f, -0.5f, FACE_VERTEX_1,  0.0f,  0.0f, -1.0f,
    -0.5f,  0.5f, -0.5f, FACE_VERTEX_2,  0.0f,  0.0f, -1.0f,
     0.5f,  0.5f, -0.5f, FACE_VERTEX_3,  0.0f,  0.0f, -1.0f,
    // right
     0.5f, -0.5f,  0.5f, FACE_VERTEX_0,  1.0f,  0.0f,  0.0f,
     0.5f, -0.5f, -0.5f, FACE_VERTEX_1,  1.0f,  0.0f,  0.0f,
     0.5f,  0.5f, -0.5f, FACE_VERTEX_2,  1.0f,  0.0f,  0.0f,
     0.5f,  0.5f,  0.5f, FACE_VERTEX_3,  1.0f,  0.0f,  0.0f,
    // left
    -0.5f, -0.5f, -0.5f, FACE_VERTEX_0, -1.0f,  0.0f,  0.0f,
    -0.5f, -0.5f,  0.5f, FACE_VERTEX_1, -1.0f,  0.0f,  0.0f,
    -0.5f,  0.5f,  0.5f, FACE_VERTEX_2, -1.0f,  0.0f,  0.0f,
    -0.5f,  0.5f, -0.5f, FACE_VERTEX_3, -1.0f,  0.0f,  0.0f,
    // top
    -0.5f,  0.5f,  0.5f, FACE_VERTEX_0,  0.0f,  1.0f,  0.0f,
     0.5f,  0.5f,  0.5f, FACE_VERTEX_1,  0.0f,  1.0f,  0.0f,
     0.5f,  0.5f, -0.5f, FACE_VERTEX_2,  0.0f,  1.0f,  0.0f,
    -0.5f,  0.5f, -0.5f, FACE_VERTEX_3,  0.0f,  1.0f,  0.0f,
    // bottom
    -0.5f, -0.5f, -0.5f, FACE_VERTEX_0,  0.0f, -1.0f,  0.0f,
     0.5f, -0.5f, -0.5f, FACE_VERTEX_1,  0.0f, -1.0f,  0.0f,
     0.5f, -0.5f,  0.5f, FACE_VERTEX_2,  0.0f, -1.0f,  0.0f,
    -0.5f, -0.5f,  0.5f, FACE_VERTEX_3,  0.0f, -1.0f,  0.0f,
};

#undef FACE_VERTEX_0
#undef FACE_VERTEX_1
#undef FACE_VERTEX_2
#undef FACE_VERTEX_3

// Two counter-clockwise triangles per face, seen from outside.
const std::array<GLuint, cubeIndexCount> cubeIndices = {
     0,  1,  2,  0,  2,  3,
     4,  5,  6,  4,  6,  7,
     8,  9, 10,  8, 10, 11,
    12, 13, 14, 12, 14, 15,
    16, 17, 18, 16, 18, 19,
    20, 21, 22, 20, 22, 23,
};
// clang-format on

namespace {

// Takes the size from the table's own type and length, so an edited table needs no second change
// here: cubeVertices gives 24 * 11 floats, 1056 bytes at four bytes each.
template <typename Table>
GLsizeiptr byteSize(const Table& table) {
    return static_cast<GLsizeiptr>(sizeof(typename Table::value_type) * table.size());
}

// Uploads one tightly packed table and points an attribute at it. The square's vertex array must
// already be bound, since it is what records the pointer and the enabling; the buffer is left
// bound to GL_ARRAY_BUFFER.
void fillSquareAttribute(GLuint buffer, const float* data, GLsizeiptr bytes, VertexAttribute location,
                         GLint components) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
    // The pointer call captures whichever buffer is bound to GL_ARRAY_BUFFER at that moment, so
    // the bind above has to come first. The stride is 12 bytes for three components and 8 for two.
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, components * GLsizei{sizeof(float)},
                          nullptr);
    glEnableVertexAttribArray(location);
}

// Points an attribute into the interleaved buffer, which must be bound along with the cube's
// vertex array. The offset is counted in floats: 6 for the texture coordinate becomes byte 24
// within a stride of 44.
void setCubeAttribute(VertexAttribute location, GLint components, std::size_t floatOffset) {
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE,
                          cubeFloatsPerVertex * GLsizei{sizeof(float)},
                          reinterpret_cast<const void*>(floatOffset * sizeof(float)));
    glEnableVertexAttribArray(location);
}

} // namespace

// Needs a current GL context. The caller owns the returned names and gives them back through
// deleteMeshes.
Meshes createMeshes() {
    Meshes meshes{};
    SquareMesh& square = meshes.squareMesh;
    glGenVertexArrays(1, &square.vertexArray);
    glGenBuffers(1, &square.positionBuffer);
    glGenBuffers(1, &square.colourBuffer);
    glGenBuffers(1, &square.texCoordBuffer);
    glGenBuffers(1, &square.normalBuffer);
    glGenBuffers(1, &square.indexBuffer);
    // Bound before any attribute or index buffer call, as those calls write into the bound vertex
    // array.
    glBindVertexArray(square.vertexArray);
    fillSquareAttribute(square.positionBuffer, squarePositions.data(), byteSize(squarePositions),
                        positionAttribute, 3);
    fillSquareAttribute(square.colourBuffer, squareColours.data(), byteSize(squareColours), colourAttribute,
                        3);
    fillSquareAttribute(square.texCoordBuffer, squareTexCoords.data(), byteSize(squareTexCoords),
                        texCoordAttribute, 2);
    fillSquareAttribute(square.normalBuffer, squareNormals.data(), byteSize(squareNormals), normalAttribute,
                        3);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, square.indexBuffer);
    square.indices = fillMeshIndices(squareIndices.data(), squareIndexCount);
    // The index buffer stays bound here so the vertex array records it.
    glBindVertexArray(0);

    CubeMesh& cube = meshes.cubeMesh;
    glGenVertexArrays(1, &cube.vertexArray);
    glGenBuffers(1, &cube.vertexBuffer);
    glGenBuffers(1, &cube.indexBuffer);
    glBindVertexArray(cube.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, cube.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, byteSize(cubeVertices), cubeVertices.data(), GL_STATIC_DRAW);
    // The offsets follow the column order of cubeVertices: 3 + 3 + 2 + 3 floats fill the 11 of
    // cubeFloatsPerVertex. A new column changes that constant and the offsets after it.
    setCubeAttribute(positionAttribute, 3, 0);
    setCubeAttribute(colourAttribute, 3, 3);
    setCubeAttribute(texCoordAttribute, 2, 6);
    setCubeAttribute(normalAttribute, 3, 8);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cube.indexBuffer);
    cube.indices = fillMeshIndices(cubeIndices.data(), cubeIndexCount);
    glBindVertexArray(0);
    // The attribute pointers keep their buffers; unbinding only tidies the global binding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return meshes;
}

// Needs the same context current. The struct is const and keeps its old names, so the meshes must
// not be drawn or deleted again afterwards; GL may hand those names out anew.
void deleteMeshes(const Meshes& meshes) {
    const SquareMesh& square = meshes.squareMesh;
    // A buffer still attached to a vertex array keeps its storage after its name is deleted, so
    // the vertex array goes first.
    glDeleteVertexArrays(1, &square.vertexArray);
    glDeleteBuffers(1, &square.positionBuffer);
    glDeleteBuffers(1, &square.colourBuffer);
    glDeleteBuffers(1, &square.texCoordBuffer);
    glDeleteBuffers(1, &square.normalBuffer);
    glDeleteBuffers(1, &square.indexBuffer);

    const CubeMesh& cube = meshes.cubeMesh;
    glDeleteVertexArrays(1, &cube.vertexArray);
    glDeleteBuffers(1, &cube.vertexBuffer);
    glDeleteBuffers(1, &cube.indexBuffer);
}
