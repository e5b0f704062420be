// The square and cube meshes: their vertex data, and their creation and deletion on the GPU.
#pragma once

#include <glad/gl.h>

#include <array>

#include "gl/platform.hpp"

// Attribute locations shared by both meshes and the vertex shader.
enum VertexAttribute : GLuint {
    positionAttribute = 0,
    colourAttribute = 1,
    texCoordAttribute = 2,
    normalAttribute = 3
};

// One buffer per attribute, plus the index buffer.
struct SquareMesh {
    GLuint vertexArray;
    GLuint positionBuffer;
    GLuint colourBuffer;
    GLuint texCoordBuffer;
    GLuint normalBuffer;
    GLuint indexBuffer;
    MeshIndices indices;
};

// All four attributes interleaved in one buffer, plus the index buffer.
struct CubeMesh {
    GLuint vertexArray;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    MeshIndices indices;
};

struct Meshes {
    SquareMesh squareMesh;
    CubeMesh cubeMesh;
};

constexpr GLsizei squareIndexCount = 6;
constexpr GLsizei cubeIndexCount = 36;

// The constant tables the buffers are filled from.
extern const std::array<float, 12> squarePositions;
extern const std::array<float, 12> squareColours;
extern const std::array<float, 8> squareTexCoords;
extern const std::array<float, 12> squareNormals;
extern const std::array<GLuint, squareIndexCount> squareIndices;
constexpr int cubeFloatsPerVertex = 11;
extern const std::array<float, 24 * cubeFloatsPerVertex> cubeVertices;
extern const std::array<GLuint, cubeIndexCount> cubeIndices;

// Leaves no vertex array bound and nothing bound to GL_ARRAY_BUFFER.
Meshes createMeshes();
void deleteMeshes(const Meshes& meshes);
