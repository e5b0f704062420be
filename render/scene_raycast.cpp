// The scene as the frame draws it, cast in double precision on the CPU.
#include "render/scene_raycast.hpp"

#include <algorithm>
#include <cmath>

#include "input/program_state.hpp"
#include "scene/meshes.hpp"

namespace raycast {

// Finds what a pixel's ray meets by intersecting it with the triangles of the objects and the
// marker in world space, using the same matrices as the drawn frame. pixelRay undoes the view and
// projection to get a ray from the near to the far plane, castScene runs castMesh over each mesh
// and sorts the hits, and surfaceOf fills in a hit's normals, colour, texture coordinates and
// gradients. surfaceAt rebuilds such a hit from its triangle and weights without a ray. The camera
// is shared state read on each projection, and the meshes are built once and then reused.
D3 add(const D3& a, const D3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
D3 sub(const D3& a, const D3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 scale(const D3& a, double k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
double dot(const D3& a, const D3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
D3 normalised(const D3& a) {
    const double length = std::sqrt(dot(a, a));
    // A zero vector stays zero instead of becoming a division by zero.
    return length > 0.0 ? scale(a, 1.0 / length) : D3{0.0, 0.0, 0.0};
}
D3 mix(const D3& a, const D3& b, double t) {
    // t is not clamped, so a weight outside 0 to 1 extrapolates; callers clamp where that matters.
    return add(scale(a, 1.0 - t), scale(b, t));
}
D3 widen(Vec3 v) {
    return {v.x, v.y, v.z};
}

namespace {

// Row by row, like Mat4.
using M4 = std::array<double, 16>;

// The product a b, element (r, c) the dot product of a's row r and b's column c.
M4 multiply(const M4& a, const M4& b) {
    M4 m{};
    for (int e = 0; e < 16; ++e) {
        // The index of the first element in e's row: element 6 has r = 4 and c = 2, the second row
        // and third column.
        const int r = e / 4 * 4;
        const int c = e % 4;
        m[e] = a[r] * b[c] + a[r + 1] * b[4 + c] + a[r + 2] * b[8 + c] + a[r + 3] * b[12 + c];
    }
    return m;
}

M4 widen(const Mat4& m) {
    M4 out{};
    std::copy(m.begin(), m.end(), out.begin());
    return out;
}

// Gauss-Jordan with partial pivoting; the matrices here are all well conditioned.
M4 inverse(M4 m) {
    // Starts as the identity and receives each row operation that m does; once m is the identity,
    // this is the inverse.
    M4 inv{};
    for (int i = 0; i < 4; ++i) {
        inv[5 * i] = 1.0;
    }
    for (int col = 0; col < 4; ++col) {
        // Takes the largest remaining entry of the column as the pivot, which avoids dividing by a
        // zero or very small one.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(m[4 * r + col]) > std::fabs(m[4 * pivot + col])) {
                pivot = r;
            }
        }
        for (int c = 0; c < 4; ++c) {
            std::swap(m[4 * col + c], m[4 * pivot + c]);
            std::swap(inv[4 * col + c], inv[4 * pivot + c]);
        }
        // Copied first, because the loop overwrites this element while the rest of the row still
        // has to be divided by it. The factor f below is copied for the same reason.
        const double p = m[4 * col + col];
        for (int c = 0; c < 4; ++c) {
            m[4 * col + c] /= p;
            inv[4 * col + c] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) {
                continue;
            }
            const double f = m[4 * r + col];
            for (int c = 0; c < 4; ++c) {
                m[4 * r + c] -= f * m[4 * col + c];
                inv[4 * r + c] -= f * inv[4 * col + c];
            }
        }
    }
    return inv;
}

D3 transformPoint(const M4& m, const D3& p) {
    D3 out{};
    double w = m[15];
    for (int r = 0; r < 3; ++r) {
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    }
    w += m[12] * p[0] + m[13] * p[1] + m[14] * p[2];
    // Model matrices give w = 1 and are unaffected, but a point taken back through the inverse
    // projection is wrong without this division.
    return scale(out, 1.0 / w);
}

M4 viewProjection() {
    // The view is applied first, then the projection. It is rebuilt from the current camera on
    // each call, so the camera must not move between calls whose results are compared.
    return multiply(widen(projectionMatrix(camera.zoom)), widen(camera.viewMatrix()));
}

struct Vertex {
    D3 position;
    D3 colour;
    double s, t;
    D3 normal;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<unsigned> indices;
};

const Mesh& squareTriangles() {
    // Built on the first call and shared afterwards; callers get a reference to the one constant
    // mesh.
    static const Mesh mesh = [] {
        Mesh m;
        for (int v = 0; v < 4; ++v) {
            m.vertices.push_back(
                {{squarePositions[3 * v], squarePositions[3 * v + 1], squarePositions[3 * v + 2]},
                 {squareColours[3 * v], squareColours[3 * v + 1], squareColours[3 * v + 2]},
                 squareTexCoords[2 * v],
                 squareTexCoords[2 * v + 1],
                 {squareNormals[3 * v], squareNormals[3 * v + 1], squareNormals[3 * v + 2]}});
        }
        m.indices.assign(squareIndices.begin(), squareIndices.end());
        return m;
    }();
    return mesh;
}

const Mesh& cubeTriangles() {
    static const Mesh mesh = [] {
        Mesh m;
        for (int v = 0; v < 24; ++v) {
            // Each vertex is a run of floats: position at 0, colour at 3, s and t at 6 and 7,
            // normal at 8. The stride must cover all eleven.
            const float* f = &cubeVertices[static_cast<std::size_t>(v * cubeFloatsPerVertex)];
            m.vertices.push_back({{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7], {f[8], f[9], f[10]}});
        }
        m.indices.assign(cubeIndices.begin(), cubeIndices.end());
        return m;
    }();
    return mesh;
}

// transpose(inverse(the upper 3x3 of m)), as a row-major 3x3.
std::array<double, 9> normalMatrix(const M4& m) {
    // Only the upper 3x3 is used, so translation does not affect normals. The determinant must not
    // be zero; for a pure rotation the result is the rotation itself.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[4], e = m[5], f = m[6];
    const double g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The cofactor matrix over the determinant is the transposed inverse.
    return {(e * i - f * h) / det,  -(d * i - f * g) / det, (d * h - e * g) / det,
            -(b * i - c * h) / det, (a * i - c * g) / det,  -(a * h - b * g) / det,
            (b * f - c * e) / det,  -(a * f - c * d) / det, (a * e - b * d) / det};
}

D3 apply(const std::array<double, 9>& n, const D3& v) {
    return {n[0] * v[0] + n[1] * v[1] + n[2] * v[2], n[3] * v[0] + n[4] * v[1] + n[5] * v[2],
            n[6] * v[0] + n[7] * v[1] + n[8] * v[2]};
}

// The in-plane vector g with dot(g, e1) = d1 and dot(g, e2) = d2.
D3 planeGradient(const D3& e1, const D3& e2, double d1, double d2) {
    // Writes g as x * e1 + y * e2 and solves the two equations by Cramer's rule. With e1 = (2, 0,
    // 0), e2 = (0, 4, 0), d1 = 1 and d2 = 0, det is 64, x is 0.25 and g is (0.5, 0, 0): the value
    // rises by 0.5 per world unit along x. A triangle without area makes det zero.
    const double a11 = dot(e1, e1), a12 = dot(e1, e2), a22 = dot(e2, e2);
    const double det = a11 * a22 - a12 * a12;
    const double x = (d1 * a22 - d2 * a12) / det;
    const double y = (d2 * a11 - d1 * a12) / det;
    return add(scale(e1, x), scale(e2, y));
}

// The hit at barycentric weights (b1, b2) of the mesh's triangle tri under model m; its distance is left 0.
SurfaceHit surfaceOf(const Mesh& mesh, const M4& m, int object, std::size_t tri, double b1, double b2) {
    const std::array<double, 9> n = normalMatrix(m);
    const Vertex& v0 = mesh.vertices[mesh.indices[3 * tri]];
    const Vertex& v1 = mesh.vertices[mesh.indices[3 * tri + 1]];
    const Vertex& v2 = mesh.vertices[mesh.indices[3 * tri + 2]];
    const D3 p0 = transformPoint(m, v0.position);
    const D3 e1 = sub(transformPoint(m, v1.position), p0);
    const D3 e2 = sub(transformPoint(m, v2.position), p0);
    // The first vertex takes what the other two weights leave. Nothing here keeps the point inside
    // the triangle; castMesh checks that before calling.
    const double b0 = 1.0 - b1 - b2;
    SurfaceHit hit;
    hit.object = object;
    hit.triangle = static_cast<int>(tri);
    hit.b1 = b1;
    hit.b2 = b2;
    hit.position = add(p0, add(scale(e1, b1), scale(e2, b2)));
    const D3 modelNormal = add(add(scale(v0.normal, b0), scale(v1.normal, b1)), scale(v2.normal, b2));
    hit.normal = normalised(apply(n, modelNormal));
    // Comes from the winding order, not from the normal attribute, so it can point the opposite
    // way to hit.normal.
    hit.geometricNormal = normalised(cross(e1, e2));
    hit.colour = add(add(scale(v0.colour, b0), scale(v1.colour, b1)), scale(v2.colour, b2));
    hit.s = b0 * v0.s + b1 * v1.s + b2 * v2.s;
    hit.t = b0 * v0.t + b1 * v1.t + b2 * v2.t;
    hit.sGradient = planeGradient(e1, e2, v1.s - v0.s, v2.s - v0.s);
    hit.tGradient = planeGradient(e1, e2, v1.t - v0.t, v2.t - v0.t);
    return hit;
}

void castMesh(const Ray& ray, const Mesh& mesh, const Mat4& model, int object,
              std::vector<SurfaceHit>& hits) {
    const M4 m = widen(model);
    const double rayLength = std::sqrt(dot(ray.direction, ray.direction));
    for (std::size_t tri = 0; tri * 3 < mesh.indices.size(); ++tri) {
        const D3 p0 = transformPoint(m, mesh.vertices[mesh.indices[3 * tri]].position);
        const D3 e1 = sub(transformPoint(m, mesh.vertices[mesh.indices[3 * tri + 1]].position), p0);
        const D3 e2 = sub(transformPoint(m, mesh.vertices[mesh.indices[3 * tri + 2]].position), p0);
        // Counter-clockwise on screen, so front facing, exactly when the wound normal meets the ray head-on.
        if (dot(cross(e1, e2), ray.direction) >= 0.0) {
            // Also skips triangles seen edge-on. Those that remain have det above zero, since det
            // equals minus this dot product, so the divisions below are sound.
            continue;
        }
        // Moller-Trumbore.
        const D3 pv = cross(ray.direction, e2);
        const double det = dot(e1, pv);
        const D3 tv = sub(ray.origin, p0);
        const double b1 = dot(tv, pv) / det;
        const D3 qv = cross(tv, e1);
        const double b2 = dot(ray.direction, qv) / det;
        const double k = dot(e2, qv) / det;
        // The limits are inclusive, so a ray through an edge shared by two triangles can hit both.
        // k runs from 0 at the near plane to 1 at the far plane, and anything outside is clipped
        // as in the frame.
        if (b1 < 0.0 || b2 < 0.0 || b1 + b2 > 1.0 || k < 0.0 || k > 1.0) {
            continue;
        }
        SurfaceHit hit = surfaceOf(mesh, m, object, tri, b1, b2);
        // k is a fraction of the unnormalised direction, so the ray's length turns it into world
        // units from the near plane.
        hit.distance = k * rayLength;
        // Where the ray meets the plane, which the weights give again only to rounding.
        hit.position = add(ray.origin, scale(ray.direction, k));
        hits.push_back(hit);
    }
}

M4 modelOf(int object, SceneClock clock) {
    return widen(object == markerObject ? lampMatrix(lightPosition(clock))
                                        : objectModelMatrix(static_cast<unsigned>(object), clock));
}

} // namespace

Ray pixelRay(int x, int y) {
    const M4 inv = inverse(viewProjection());
    // The half moves to the pixel's centre. For a width of 800, x = 0 gives 2 * 0.5 / 800 - 1 =
    // -0.99875.
    const double ndcX = 2.0 * (x + 0.5) / windowWidth - 1.0;
    const double ndcY = 2.0 * (y + 0.5) / windowHeight - 1.0;
    const D3 nearPoint = transformPoint(inv, {ndcX, ndcY, -1.0});
    const D3 farPoint = transformPoint(inv, {ndcX, ndcY, 1.0});
    // Left unnormalised on purpose: castMesh relies on the direction spanning exactly from the
    // near plane to the far plane.
    return {nearPoint, sub(farPoint, nearPoint)};
}

bool projectToWindow(const D3& p, double& x, double& y) {
    const M4 vp = viewProjection();
    double clip[4];
    for (int r = 0; r < 4; ++r) {
        clip[r] = vp[4 * r] * p[0] + vp[4 * r + 1] * p[1] + vp[4 * r + 2] * p[2] + vp[4 * r + 3];
    }
    // A point level with the eye or behind it has no place in the window; x and y are then left
    // unchanged. Points beyond the window's edges are not rejected.
    if (clip[3] <= 0.0) {
        return false;
    }
    x = (clip[0] / clip[3] + 1.0) * 0.5 * windowWidth;
    y = (clip[1] / clip[3] + 1.0) * 0.5 * windowHeight;
    return true;
}

bool projectToPixel(const D3& p, int& x, int& y) {
    double wx = 0.0;
    double wy = 0.0;
    if (!projectToWindow(p, wx, wy)) {
        return false;
    }
    // Rounds down rather than toward zero, so -0.3 becomes pixel -1 and a point just outside the
    // window does not land in pixel 0.
    x = static_cast<int>(std::floor(wx));
    y = static_cast<int>(std::floor(wy));
    return true;
}

// Meets the pixel's ray with the endless plane through the hit, so the point may lie outside the
// triangle. The normal appears above and below the division, so its sign does not matter.
bool onPixelPlane(const SurfaceHit& hit, int x, int y, D3& point) {
    const Ray ray = pixelRay(x, y);
    const double along = dot(ray.direction, hit.geometricNormal);
    // The ray runs parallel to the plane; point is left unchanged.
    if (along == 0.0) {
        return false;
    }
    point = add(ray.origin,
                scale(ray.direction, dot(sub(hit.position, ray.origin), hit.geometricNormal) / along));
    return true;
}

std::vector<SurfaceHit> castScene(const Ray& ray, SceneClock clock, int toggleS, bool withMarker) {
    std::vector<SurfaceHit> hits;
    const Mesh& objectMesh = toggleS == 0 ? squareTriangles() : cubeTriangles();
    for (unsigned i = 0; i < sceneObjectCount; ++i) {
        castMesh(ray, objectMesh, objectModelMatrix(i, clock), static_cast<int>(i), hits);
    }
    // The marker is cast as a cube whatever toggleS says, as drawScene draws it.
    if (withMarker) {
        castMesh(ray, cubeTriangles(), lampMatrix(lightPosition(clock)), markerObject, hits);
    }
    // castMesh adds hits in mesh order, while shadeHits needs the nearest first. Hits at equal
    // distances come in no particular order.
    std::sort(hits.begin(), hits.end(),
              [](const SurfaceHit& a, const SurfaceHit& b) { return a.distance < b.distance; });
    return hits;
}

SurfaceHit surfaceAt(const SurfacePoint& point, SceneClock clock, int toggleS) {
    const Mesh& mesh = point.object == markerObject || toggleS != 0 ? cubeTriangles() : squareTriangles();
    const std::size_t triangles = mesh.indices.size() / 3;
    // Brings any triangle number into range: in a mesh of two triangles 5 becomes 1, and a
    // negative number becomes 0.
    const std::size_t tri = point.triangle >= 0 ? static_cast<std::size_t>(point.triangle) % triangles : 0;
    // No ray is involved, so back faces are not skipped and the distance stays 0.
    return surfaceOf(mesh, modelOf(point.object, clock), point.object, tri, point.b1, point.b2);
}

} // namespace raycast
