// The scene as the frame draws it, cast in double precision on the CPU: what each window pixel's ray meets,
// with the position, normal, vertex colour and texture coordinate the rasteriser interpolates there.
#pragma once

#include <array>
#include <vector>

#include "render/scene_drawing.hpp"

namespace raycast {

using D3 = std::array<double, 3>;

D3 add(const D3& a, const D3& b);
D3 sub(const D3& a, const D3& b);
D3 scale(const D3& a, double k);
double dot(const D3& a, const D3& b);
D3 cross(const D3& a, const D3& b);
// Zero for a zero vector.
D3 normalised(const D3& a);
D3 mix(const D3& a, const D3& b, double t);
D3 widen(Vec3 v);

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
// The object number given to the light's marker.
constexpr int markerObject = -1;

struct Ray {
    D3 origin;    // on the near plane
    D3 direction; // to the far plane: the segment is origin + k * direction, k in [0, 1]
};

// The ray through the centre of window pixel (x, y), x from the left and y from the bottom as glReadPixels
// counts them, for the camera's current view and zoom.
Ray pixelRay(int x, int y);

// The window pixel (x from the left, y from the bottom) that world point p projects to; false when p lies
// behind the camera.
bool projectToPixel(const D3& p, int& x, int& y);
// The same in window coordinates, unrounded: the pixel's centre is at its indices plus 0.5.
bool projectToWindow(const D3& p, double& x, double& y);

struct SurfaceHit {
    double distance = 0.0; // from the ray's origin, in world units
    int object = 0;        // 0 to 9, or markerObject
    int triangle = 0;      // index of the mesh's triangle
    D3 position{};
    D3 normal{};          // the normal attribute through the normal matrix, normalised (not yet turned)
    D3 geometricNormal{}; // of the triangle as wound, so that it faces the camera
    D3 colour{};          // vertex colour
    double s = 0.0, t = 0.0;
    D3 sGradient{}, tGradient{}; // gradients of s and t along the triangle's plane, per world unit
    double b1 = 0.0, b2 = 0.0;   // barycentric weights of the triangle's second and third vertex
};

// A point of an object's surface, which stays the object's as it turns: its triangle and the weights there.
struct SurfacePoint {
    int object = 0; // 0 to 9, or markerObject
    int triangle = 0;
    double b1 = 0.0, b2 = 0.0;
};

// Every front face that the ray meets, nearest first. The objects are squares while toggleS is 0 and cubes
// otherwise; the marker cube is included when withMarker is set.
std::vector<SurfaceHit> castScene(const Ray& ray, SceneClock clock, int toggleS, bool withMarker);

// Where window pixel (x, y)'s ray meets the plane of hit's triangle; false when it runs along the plane.
bool onPixelPlane(const SurfaceHit& hit, int x, int y, D3& point);

// The hit at a surface point at the clock's time (its distance 0): the squares' triangles while toggleS is 0,
// else the cubes'; a triangle past the mesh's count wraps round.
SurfaceHit surfaceAt(const SurfacePoint& point, SceneClock clock, int toggleS);

} // namespace raycast
