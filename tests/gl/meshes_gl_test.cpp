// The two meshes as the driver holds them: buffer contents and sizes, vertex array state, winding, the
// calls that build and delete them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/linear_algebra.hpp"
#include "scene/meshes.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"

namespace {

// Reads the meshes made by createMeshes back from the GL context and compares them with the source
// tables and with literal values, then checks the GL calls themselves through a recorder. Small
// helpers query a buffer or a binding and turn table, vertex and call data into comparable values.
// The MeshesTest cases get a fresh pair of meshes from the fixture, which deletes them again
// unless the test has done so. The MeshCalls cases build their own meshes, because the moment when
// the recorder starts decides which calls it sees. All of them need a current GL context before
// the first GL call.
template <typename T>
std::vector<T> readBack(GLuint buffer) {
    // The copy-read target leaves every binding the meshes depend on untouched.
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &bytes);
    std::vector<T> data(static_cast<std::size_t>(bytes) / sizeof(T));
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, bytes, data.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return data;
}

// The value starts at -1 because GL leaves the output untouched when a query fails; no caller
// expects -1, so a failed query shows as a mismatch.
GLint bufferParameter(GLuint buffer, GLenum parameter) {
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint value = -1;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, parameter, &value);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return value;
}

GLint integer(GLenum parameter) {
    GLint value = -1;
    glGetIntegerv(parameter, &value);
    return value;
}

// Turns a table into a vector so that it compares with readBack's result by length and content,
// and a failure prints the elements.
template <typename Table>
std::vector<typename Table::value_type> asVector(const Table& table) {
    // The braces hold two iterators, not two elements: an iterator does not convert to the element
    // type, so the range constructor is chosen.
    return {table.begin(), table.end()};
}

// A buffer with the byte size and the content that it should hold, uploaded for static drawing.
template <typename T>
struct BufferContent {
    const char* name;
    GLuint buffer;
    GLint bytes;
    std::vector<T> table;
};

// T also picks the type in which readBack interprets the bytes, so floats and indices share one
// check. The size is compared on its own first, so that a table of the wrong length shows as a
// plain number of bytes.
template <typename T>
void expectBufferHolds(const BufferContent<T>& b) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(bufferParameter(b.buffer, GL_BUFFER_SIZE), b.bytes);
    EXPECT_EQ(bufferParameter(b.buffer, GL_BUFFER_USAGE), GL_STATIC_DRAW);
    // Exact equality is right even for floats, since an upload copies the bits and does no
    // arithmetic.
    EXPECT_EQ(readBack<T>(b.buffer), b.table);
}

// first counts floats, not vertices: cube vertex 2 has its position at 22 and its normal at 30.
// at() throws past the end, so a short buffer fails the test instead of reading stray memory.
Vec3 vec3At(const std::vector<float>& data, std::size_t first) {
    return {data.at(first), data.at(first + 1), data.at(first + 2)};
}

Vec3 minus(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float dotProduct(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The counter-clockwise normal of triangle abc: it points at a viewer who sees a, b, c counter-clockwise.
Vec3 windingNormal(Vec3 a, Vec3 b, Vec3 c) {
    // For the square's first triangle, a = (0.5, 0.5, 0), b = (0.5, -0.5, 0) and c = (-0.5, 0.5,
    // 0) give the edges (0, -1, 0) and (-1, 0, 0), whose cross product is (0, 0, -1). The length
    // is twice the triangle's area, so callers use only the direction.
    return cross(minus(b, a), minus(c, a));
}

class MeshesTest : public testing::Test {
  protected:
    void SetUp() override {
        // Must come before createMeshes, which makes GL calls.
        REQUIRE_GL_CONTEXT();
        meshes_ = createMeshes();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, so without a window no GL call
        // may be made here. The flag prevents a second delete of names that GL is free to hand out
        // again.
        if (testWindow() != nullptr && !deleted_) {
            deleteMeshes(meshes_);
        }
    }

    // The nine object names in the order in which they are deleted: the square's six, then the
    // cube's three.
    std::vector<GLuint> allNames() const {
        const SquareMesh& s = meshes_.squareMesh;
        const CubeMesh& c = meshes_.cubeMesh;
        return {s.vertexArray, s.positionBuffer, s.colourBuffer, s.texCoordBuffer, s.normalBuffer,
                s.indexBuffer, c.vertexArray,    c.vertexBuffer, c.indexBuffer};
    }

    Meshes meshes_{};
    // Set by a test that deletes the meshes itself; TearDown then leaves them alone.
    bool deleted_ = false;
};

TEST_F(MeshesTest, BuffersHoldTheTablesWithTheirByteSizes) {
    const SquareMesh& s = meshes_.squareMesh;
    const CubeMesh& c = meshes_.cubeMesh;
    // The sizes are literals, so a table that gains or loses an element fails here. The square has
    // 4 vertices: 4 * 3 floats * 4 bytes = 48, and 4 * 2 * 4 = 32 for texture coordinates. The
    // cube has 24 vertices of 11 floats: 24 * 11 * 4 = 1056.
    const BufferContent<float> floatBuffers[] = {
        {"square positions", s.positionBuffer, 48, asVector(squarePositions)},
        {"square colours", s.colourBuffer, 48, asVector(squareColours)},
        {"square texture coordinates", s.texCoordBuffer, 32, asVector(squareTexCoords)},
        {"square normals", s.normalBuffer, 48, asVector(squareNormals)},
        {"cube vertices", c.vertexBuffer, 1056, asVector(cubeVertices)},
    };
    for (const BufferContent<float>& b : floatBuffers) {
        expectBufferHolds(b);
    }
    // Indices are 4 bytes each: 6 for the square's two triangles make 24 bytes, 36 for the cube's
    // twelve make 144.
    const BufferContent<GLuint> indexBuffers[] = {
        {"square indices", s.indexBuffer, 24, asVector(squareIndices)},
        {"cube indices", c.indexBuffer, 144, asVector(cubeIndices)},
    };
    for (const BufferContent<GLuint>& b : indexBuffers) {
        expectBufferHolds(b);
    }
}

// Written out here rather than taken from the tables, so that a wrong table cannot agree with itself.
TEST_F(MeshesTest, BuffersHoldTheSquareLiterally) {
    const SquareMesh& s = meshes_.squareMesh;
    // The corners run top right, bottom right, bottom left, top left as seen from +z. The order of
    // all the other square tables, the indices included, depends on this one.
    EXPECT_EQ(readBack<float>(s.positionBuffer),
              (std::vector<float>{0.5f, 0.5f, 0, 0.5f, -0.5f, 0, -0.5f, -0.5f, 0, -0.5f, 0.5f, 0}));
    EXPECT_EQ(readBack<float>(s.colourBuffer), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(readBack<float>(s.texCoordBuffer), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(readBack<float>(s.normalBuffer), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    // Two triangles that share the diagonal from corner 1 to corner 3.
    EXPECT_EQ(readBack<GLuint>(s.indexBuffer), (std::vector<GLuint>{0, 1, 3, 1, 2, 3}));
}

TEST_F(MeshesTest, CubeBufferFollowsTheFaceLayout) {
    const std::vector<float> v = readBack<float>(meshes_.cubeMesh.vertexBuffer);
    // 24 vertices of 11 floats. This has to be an ASSERT, because the loop below takes raw
    // pointers into the vector without a bounds check.
    ASSERT_EQ(v.size(), 264u);
    // Per face: the normal, in the order front, back, right, left, top, bottom.
    const Vec3 faceNormals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Per vertex within a face: colour and texture coordinate.
    const float faceColours[4][3] = {
        {0.193f, 0.76f, 0.562f}, {0.031f, 0.274f, 0.019f}, {0.563f, 0.373f, 0.07f}, {0.439f, 0.992f, 0.698f}};
    const float faceTexCoords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (std::size_t vertex = 0; vertex < 24; ++vertex) {
        SCOPED_TRACE("cube vertex " + std::to_string(vertex));
        // Each face owns four consecutive vertices. Vertex 9, for example, is corner 1 of face 2
        // (right), and its attributes start at float 99.
        const std::size_t face = vertex / 4;
        const std::size_t corner = vertex % 4;
        // Within a vertex, floats 0 to 2 are the position, 3 to 5 the colour, 6 and 7 the texture
        // coordinate and 8 to 10 the normal.
        const float* attributes = &v[vertex * 11];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::abs(attributes[k]), 0.5f) << "position component " << k;
            EXPECT_EQ(attributes[3 + k], faceColours[corner][k]) << "colour component " << k;
        }
        EXPECT_EQ(attributes[6], faceTexCoords[corner][0]);
        EXPECT_EQ(attributes[7], faceTexCoords[corner][1]);
        const Vec3 normal = vec3At(v, vertex * 11 + 8);
        EXPECT_EQ(normal.x, faceNormals[face].x);
        EXPECT_EQ(normal.y, faceNormals[face].y);
        EXPECT_EQ(normal.z, faceNormals[face].z);
        // On its face's plane.
        EXPECT_EQ(dotProduct(vec3At(v, vertex * 11), normal), 0.5f);
    }
    // Every corner as listed, written out here so that a face whose corners were turned by a place (which
    // keeps the winding and the face plane) still shows.
    // clang-format off
    const float corners[24][3] = {
        {-0.5f, -0.5f,  0.5f}, { 0.5f, -0.5f,  0.5f}, { 0.5f,  0.5f,  0.5f}, {-0.5f,  0.5f,  0.5f}, // front
        { 0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f,  0.5f, -0.5f}, { 0.5f,  0.5f, -0.5f}, // back
        { 0.5f, -0.5f,  0.5f}, { 0.5f, -0.5f, -0.5f}, { 0.5f,  0.5f, -0.5f}, { 0.5f,  0.5f,  0.5f}, // right
        {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f,  0.5f}, {-0.5f,  0.5f,  0.5f}, {-0.5f,  0.5f, -0.5f}, // left
        {-0.5f,  0.5f,  0.5f}, { 0.5f,  0.5f,  0.5f}, { 0.5f,  0.5f, -0.5f}, {-0.5f,  0.5f, -0.5f}, // top
        {-0.5f, -0.5f, -0.5f}, { 0.5f, -0.5f, -0.5f}, { 0.5f, -0.5f,  0.5f}, {-0.5f, -0.5f,  0.5f}, // bottom
    };
    // clang-format on
    for (std::size_t vertex = 0; vertex < 24; ++vertex) {
        // Compares the three position floats as one value, so a failure prints the whole corner
        // found and the one expected.
        EXPECT_EQ(std::vector<float>(v.begin() + vertex * 11, v.begin() + vertex * 11 + 3),
                  std::vector<float>(corners[vertex], corners[vertex] + 3))
            << "cube vertex " << vertex;
    }
    // Four distinct corners per face.
    for (std::size_t face = 0; face < 6; ++face) {
        for (std::size_t a = 0; a < 4; ++a) {
            for (std::size_t b = a + 1; b < 4; ++b) {
                // The squared distance is zero only when two corners coincide. For face 1 with
                // corners 0 and 2, the positions compared start at floats 44 and 66.
                const Vec3 d = minus(vec3At(v, (4 * face + a) * 11), vec3At(v, (4 * face + b) * 11));
                EXPECT_GT(dotProduct(d, d), 0.0f) << "face " << face << " corners " << a << ", " << b;
            }
        }
    }
}

// With the images flipped on load, t = 1 is an image's top row: it lies on the square's upper edge, so the
// square shows an image upright, and on the lower edge of the cube's four side faces, which show it
// mirrored top to bottom; along each of those edges s runs the way that the face turns seen from outside.
TEST_F(MeshesTest, TexturesLieUprightOnTheSquareAndFlippedOnTheCubeSides) {
    const std::vector<float> square = readBack<float>(meshes_.squareMesh.positionBuffer);
    const std::vector<float> squareUv = readBack<float>(meshes_.squareMesh.texCoordBuffer);
    for (std::size_t vertex = 0; vertex < 4; ++vertex) {
        SCOPED_TRACE("square vertex " + std::to_string(vertex));
        // Ties y to t and, on the next line, x to s. Vertex 1 has the texture coordinate (1, 0),
        // so it must lie at x = 0.5, y = -0.5.
        EXPECT_EQ(square[3 * vertex + 1], squareUv[2 * vertex + 1] == 1.0f ? 0.5f : -0.5f);
        EXPECT_EQ(square[3 * vertex], squareUv[2 * vertex] == 1.0f ? 0.5f : -0.5f);
    }
    const std::vector<float> v = readBack<float>(meshes_.cubeMesh.vertexBuffer);
    // Only front, back, right and left. The top and bottom faces have normals along y, for which y
    // is constant and the rightward vector below would be zero.
    for (std::size_t face = 0; face < 4; ++face) {
        const Vec3 normal = vec3At(v, (4 * face) * 11 + 8);
        // Seen from outside with y up, the face's rightward direction.
        const Vec3 rightward = {normal.z, 0.0f, -normal.x};
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const std::size_t at = (4 * face + corner) * 11;
            SCOPED_TRACE("face " + std::to_string(face) + " corner " + std::to_string(corner));
            const Vec3 position = vec3At(v, at);
            EXPECT_EQ(position.y, v[at + 7] == 1.0f ? -0.5f : 0.5f);
            // The rightward vector is the y axis crossed with the normal. For the right face the
            // normal (1, 0, 0) gives (0, 0, -1): corner 0 at z = 0.5 yields -0.5 and has s = 0,
            // corner 1 at z = -0.5 yields 0.5 and has s = 1.
            EXPECT_EQ(dotProduct(position, rightward), v[at + 6] == 1.0f ? 0.5f : -0.5f);
        }
    }
}

TEST_F(MeshesTest, CubeIndicesFollowTheFacePattern) {
    const std::vector<GLuint> indices = readBack<GLuint>(meshes_.cubeMesh.indexBuffer);
    ASSERT_EQ(indices.size(), 36u);
    for (GLuint face = 0; face < 6; ++face) {
        // The face's first vertex. Both triangles start from it and share the diagonal to b + 2;
        // face 2 gives 8, 9, 10, 8, 10, 11.
        const GLuint b = 4 * face;
        EXPECT_EQ(std::vector<GLuint>(indices.begin() + 6 * face, indices.begin() + 6 * face + 6),
                  (std::vector<GLuint>{b, b + 1, b + 2, b, b + 2, b + 3}))
            << "face " << face;
    }
}

TEST_F(MeshesTest, VertexArraysRecordAttributesAndIndexBuffer) {
    const SquareMesh& s = meshes_.squareMesh;
    const CubeMesh& c = meshes_.cubeMesh;
    // Stride and offset are in bytes, as GL reports them.
    struct Attribute {
        GLuint vertexArray;
        GLuint location;
        GLint size;
        GLint stride;
        std::uintptr_t offset;
        GLuint buffer;
    };
    // The square's attributes are tightly packed in separate buffers, so each stride is the
    // attribute's own size. The cube interleaves 11 floats, a stride of 44 bytes, with colour,
    // texture coordinate and normal after 3, 6 and 8 floats: offsets 12, 24 and 32.
    const Attribute attributes[] = {
        {s.vertexArray, 0, 3, 12, 0, s.positionBuffer}, {s.vertexArray, 1, 3, 12, 0, s.colourBuffer},
        {s.vertexArray, 2, 2, 8, 0, s.texCoordBuffer},  {s.vertexArray, 3, 3, 12, 0, s.normalBuffer},
        {c.vertexArray, 0, 3, 44, 0, c.vertexBuffer},   {c.vertexArray, 1, 3, 44, 12, c.vertexBuffer},
        {c.vertexArray, 2, 2, 44, 24, c.vertexBuffer},  {c.vertexArray, 3, 3, 44, 32, c.vertexBuffer},
    };
    for (const Attribute& a : attributes) {
        SCOPED_TRACE((a.vertexArray == s.vertexArray ? "square location " : "cube location ") +
                     std::to_string(a.location));
        // Attribute queries read the vertex array that is bound, so the right one has to be
        // current first.
        glBindVertexArray(a.vertexArray);
        const auto attribute = [&](GLenum parameter) {
            GLint value = -1;
            glGetVertexAttribiv(a.location, parameter, &value);
            return value;
        };
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE), a.size);
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        // False means that the shader receives floats, as glVertexAttribPointer sets up, rather
        // than integers.
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_INTEGER), GL_FALSE);
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE), a.stride);
        // Zero advances the attribute per vertex, not per instance.
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_DIVISOR), 0);
        // GL stores the buffer that was bound to GL_ARRAY_BUFFER when the attribute pointer was
        // set, so this shows that each pointer was set with its own buffer bound.
        EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(a.buffer));
        // Starts with all bits set, so that an expected offset of 0 can match only if the query
        // really wrote it.
        void* pointer = reinterpret_cast<void*>(~std::uintptr_t{0});
        glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), a.offset);
        glBindVertexArray(0);
    }
    for (const auto& [vertexArray, indexBuffer] :
         {std::pair{s.vertexArray, s.indexBuffer}, std::pair{c.vertexArray, c.indexBuffer}}) {
        glBindVertexArray(vertexArray);
        // The index buffer binding belongs to the vertex array, so binding the array alone must
        // bring it back; no draw has to bind it again.
        EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(indexBuffer));
        // Nothing beyond the four locations is switched on.
        GLint enabled = -1;
        glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE);
        glBindVertexArray(0);
    }
}

// SetUp has just run createMeshes, so this is the state that it leaves. A vertex array left bound
// would pick up the next index buffer or attribute change meant for something else.
TEST_F(MeshesTest, LeavesNoVertexArrayAndNoArrayBufferBound) {
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(MeshesTest, CubeTrianglesWindCounterClockwiseSeenFromOutside) {
    const std::vector<float> v = readBack<float>(meshes_.cubeMesh.vertexBuffer);
    const std::vector<GLuint> indices = readBack<GLuint>(meshes_.cubeMesh.indexBuffer);
    ASSERT_EQ(v.size(), 264u);
    ASSERT_EQ(indices.size(), 36u);
    // Marks the vertices that the indices reach, so that the count at the end finds any vertex no
    // triangle uses.
    std::vector<bool> used(24, false);
    for (std::size_t t = 0; t < 12; ++t) {
        SCOPED_TRACE("cube triangle " + std::to_string(t));
        // Two triangles per face, in face order: triangles 4 and 5 belong to face 2.
        const std::size_t face = t / 2;
        Vec3 corners[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const GLuint index = indices[3 * t + k];
            // Stops before the index is used on the flags, whose operator[] does no bounds check.
            ASSERT_LT(index, 24u);
            // Only vertices of the triangle's own face.
            EXPECT_EQ(index / 4, face) << "index " << index;
            used[index] = true;
            corners[k] = vec3At(v, index * 11);
        }
        // Triangle 0 has the edges (1, 0, 0) and (1, 1, 0), so its winding normal is (0, 0, 1).
        // Its centroid has z = 0.5, which makes the dot product 0.5.
        const Vec3 winding = windingNormal(corners[0], corners[1], corners[2]);
        const Vec3 centroid = {(corners[0].x + corners[1].x + corners[2].x) / 3,
                               (corners[0].y + corners[1].y + corners[2].y) / 3,
                               (corners[0].z + corners[1].z + corners[2].z) / 3};
        // Away from the cube's centre (the origin), and along the normal stored with each corner.
        EXPECT_GT(dotProduct(winding, centroid), 0.0f);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_GT(dotProduct(winding, vec3At(v, indices[3 * t + k] * 11 + 8)), 0.0f);
        }
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 24);
}

TEST_F(MeshesTest, SquareTrianglesWindClockwiseSeenFromPlusZ) {
    const std::vector<float> positions = readBack<float>(meshes_.squareMesh.positionBuffer);
    const std::vector<float> normals = readBack<float>(meshes_.squareMesh.normalBuffer);
    const std::vector<GLuint> indices = readBack<GLuint>(meshes_.squareMesh.indexBuffer);
    ASSERT_EQ(positions.size(), 12u);
    ASSERT_EQ(indices.size(), 6u);
    for (std::size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE("square triangle " + std::to_string(t));
        Vec3 corners[3];
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_LT(indices[3 * t + k], 4u);
            corners[k] = vec3At(positions, indices[3 * t + k] * 3);
        }
        const Vec3 winding = windingNormal(corners[0], corners[1], corners[2]);
        // Counter-clockwise seen from -z is clockwise seen from +z, the side the normals point to.
        EXPECT_LT(winding.z, 0.0f);
        // The normal of the triangle's first corner stands for all three, as the square's normals
        // are equal. Under GL's default rule that counter-clockwise is the front, the side the
        // normals point to is the square's back face, which matters once culling is switched on.
        EXPECT_LT(dotProduct(winding, vec3At(normals, indices[3 * t] * 3)), 0.0f);
    }
}

TEST_F(MeshesTest, DeleteMeshesLeavesNoObjectAlive) {
    const std::vector<GLuint> names = allNames();
    const SquareMesh& s = meshes_.squareMesh;
    const CubeMesh& c = meshes_.cubeMesh;
    for (const GLuint name : names) {
        EXPECT_NE(name, 0u);
    }
    // GL reports a generated name as an object only once it has been bound, so these checks prove
    // more than the non-zero names above. They also give the GL_FALSE results after the delete
    // their meaning.
    EXPECT_EQ(glIsVertexArray(s.vertexArray), GL_TRUE);
    EXPECT_EQ(glIsVertexArray(c.vertexArray), GL_TRUE);
    for (const GLuint buffer : {s.positionBuffer, s.colourBuffer, s.texCoordBuffer, s.normalBuffer,
                                s.indexBuffer, c.vertexBuffer, c.indexBuffer}) {
        EXPECT_EQ(glIsBuffer(buffer), GL_TRUE) << "buffer " << buffer;
    }
    deleteMeshes(meshes_);
    // Keeps TearDown from deleting the same names again. The names in meshes_ stay readable, which
    // the checks below rely on.
    deleted_ = true;
    EXPECT_EQ(glIsVertexArray(s.vertexArray), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(c.vertexArray), GL_FALSE);
    for (const GLuint buffer : {s.positionBuffer, s.colourBuffer, s.texCoordBuffer, s.normalBuffer,
                                s.indexBuffer, c.vertexBuffer, c.indexBuffer}) {
        EXPECT_EQ(glIsBuffer(buffer), GL_FALSE) << "buffer " << buffer;
    }
}

// ---- Call order, through the recorder ----

std::string callText(const GlCall& call) {
    // Writes a call as it would look in source, with numbers in decimal: binding buffer 5 to
    // GL_ARRAY_BUFFER becomes "glBindBuffer(34962, 5)".
    std::string text = call.name + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        text += (i == 0 ? "" : ", ") + call.args[i];
    }
    return text + ")";
}

std::vector<std::string> callTexts(const std::vector<GlCall>& calls) {
    std::vector<std::string> texts;
    std::transform(calls.begin(), calls.end(), std::back_inserter(texts), callText);
    return texts;
}

// long long holds every GLuint, GLenum and int passed in without loss, so names and constants come
// out as plain decimals.
std::string n(long long value) {
    return std::to_string(value);
}

// Decimal like the other arguments. This lets the test check that an upload reads from the table
// itself and not from a copy.
std::string address(const void* p) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

TEST(MeshCalls, CreateMeshesCallsGlInOrder) {
    REQUIRE_GL_CONTEXT();
    GlRecorder recorder;
    const Meshes meshes = createMeshes();
    // Taken before the delete below, so that only the calls of createMeshes are compared.
    const std::vector<std::string> actual = callTexts(recorder.calls());
    deleteMeshes(meshes);

    const SquareMesh& s = meshes.squareMesh;
    const CubeMesh& c = meshes.cubeMesh;
    const std::string arrayBuffer = n(GL_ARRAY_BUFFER);
    const std::string elementBuffer = n(GL_ELEMENT_ARRAY_BUFFER);
    const std::string staticDraw = n(GL_STATIC_DRAW);
    const std::string floatType = n(GL_FLOAT);
    // The object names come from the returned meshes, since the driver chooses them. This also
    // checks that each generated name ended up in the right member.
    std::vector<std::string> expected = {
        "glGenVertexArrays(1, " + n(s.vertexArray) + ")", "glGenBuffers(1, " + n(s.positionBuffer) + ")",
        "glGenBuffers(1, " + n(s.colourBuffer) + ")",     "glGenBuffers(1, " + n(s.texCoordBuffer) + ")",
        "glGenBuffers(1, " + n(s.normalBuffer) + ")",     "glGenBuffers(1, " + n(s.indexBuffer) + ")",
        "glBindVertexArray(" + n(s.vertexArray) + ")",
    };
    struct SquareAttribute {
        GLuint buffer;
        int bytes;
        const float* data;
        int location;
        int components;
        int stride;
    };
    const SquareAttribute squareAttributes[] = {
        {s.positionBuffer, 48, squarePositions.data(), 0, 3, 12},
        {s.colourBuffer, 48, squareColours.data(), 1, 3, 12},
        {s.texCoordBuffer, 32, squareTexCoords.data(), 2, 2, 8},
        {s.normalBuffer, 48, squareNormals.data(), 3, 3, 12},
    };
    // The order within each group matters: both glBufferData and glVertexAttribPointer act on the
    // buffer bound to GL_ARRAY_BUFFER at that moment.
    for (const SquareAttribute& a : squareAttributes) {
        expected.push_back("glBindBuffer(" + arrayBuffer + ", " + n(a.buffer) + ")");
        expected.push_back("glBufferData(" + arrayBuffer + ", " + n(a.bytes) + ", " + address(a.data) + ", " +
                           staticDraw + ")");
        expected.push_back("glVertexAttribPointer(" + n(a.location) + ", " + n(a.components) + ", " +
                           floatType + ", 0, " + n(a.stride) + ", 0)");
        expected.push_back("glEnableVertexAttribArray(" + n(a.location) + ")");
    }
    // The index buffer is bound while the square's vertex array is still current, or the array
    // would not record it. It is not unbound before the array is, because that would clear the
    // record.
    const std::vector<std::string> rest = {
        "glBindBuffer(" + elementBuffer + ", " + n(s.indexBuffer) + ")",
        "glBufferData(" + elementBuffer + ", 24, " + address(squareIndices.data()) + ", " + staticDraw + ")",
        "glBindVertexArray(0)",
        "glGenVertexArrays(1, " + n(c.vertexArray) + ")",
        "glGenBuffers(1, " + n(c.vertexBuffer) + ")",
        "glGenBuffers(1, " + n(c.indexBuffer) + ")",
        "glBindVertexArray(" + n(c.vertexArray) + ")",
        "glBindBuffer(" + arrayBuffer + ", " + n(c.vertexBuffer) + ")",
        "glBufferData(" + arrayBuffer + ", 1056, " + address(cubeVertices.data()) + ", " + staticDraw + ")",
        "glVertexAttribPointer(0, 3, " + floatType + ", 0, 44, 0)",
        "glEnableVertexAttribArray(0)",
        "glVertexAttribPointer(1, 3, " + floatType + ", 0, 44, 12)",
        "glEnableVertexAttribArray(1)",
        "glVertexAttribPointer(2, 2, " + floatType + ", 0, 44, 24)",
        "glEnableVertexAttribArray(2)",
        "glVertexAttribPointer(3, 3, " + floatType + ", 0, 44, 32)",
        "glEnableVertexAttribArray(3)",
        "glBindBuffer(" + elementBuffer + ", " + n(c.indexBuffer) + ")",
        "glBufferData(" + elementBuffer + ", 144, " + address(cubeIndices.data()) + ", " + staticDraw + ")",
        "glBindVertexArray(0)",
        "glBindBuffer(" + arrayBuffer + ", 0)",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(actual, expected);
}

TEST(MeshCalls, DeleteMeshesDeletesOneObjectPerCallInOrder) {
    REQUIRE_GL_CONTEXT();
    const Meshes meshes = createMeshes();
    // Starts after createMeshes, so the list holds the delete calls alone.
    GlRecorder recorder;
    deleteMeshes(meshes);
    const SquareMesh& s = meshes.squareMesh;
    const CubeMesh& c = meshes.cubeMesh;
    // Every call has a count of 1. Each vertex array goes before its buffers, and the square
    // before the cube.
    EXPECT_EQ(callTexts(recorder.calls()), (std::vector<std::string>{
                                               "glDeleteVertexArrays(1, " + n(s.vertexArray) + ")",
                                               "glDeleteBuffers(1, " + n(s.positionBuffer) + ")",
                                               "glDeleteBuffers(1, " + n(s.colourBuffer) + ")",
                                               "glDeleteBuffers(1, " + n(s.texCoordBuffer) + ")",
                                               "glDeleteBuffers(1, " + n(s.normalBuffer) + ")",
                                               "glDeleteBuffers(1, " + n(s.indexBuffer) + ")",
                                               "glDeleteVertexArrays(1, " + n(c.vertexArray) + ")",
                                               "glDeleteBuffers(1, " + n(c.vertexBuffer) + ")",
                                               "glDeleteBuffers(1, " + n(c.indexBuffer) + ")",
                                           }));
}

} // namespace
