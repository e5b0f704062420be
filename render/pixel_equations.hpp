// Each rendering type's equation at one pixel, worked out term by term in double precision from the scene's
// state: what the pixel's ray meets (render/scene_raycast.hpp), the vectors there, the texels the type reads
// and every term of its sum. The fragment shader draws; this states the same equations on the CPU, so that a
// frame can be checked against them and a pixel's working shown.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "render/scene_raycast.hpp"

namespace pixel {

using raycast::D3;
using raycast::SurfaceHit;

// The eight material images in load order (materialTextures): set 1's colour, occlusion, specular and
// normal maps, set 2's colour, occlusion and specular maps, and set 2's height (the alpha of its colour
// image, read through the normal-map unit).
enum MaterialImage { colour1, ambient1, specular1, normals1, colour2, ambient2, specular2, height2 };
constexpr int materialImageCount = 8;

// One bit per MaterialImage: the images that a rendering type reads (the marker's type 0 reads none).
unsigned readsOfType(int type);
constexpr bool reads(unsigned readMask, MaterialImage image) {
    return (readMask >> image & 1u) != 0;
}

constexpr double cutoutAlpha = 0.5;
constexpr double leafThickness = 0.01; // world units: the height is leafThickness times height2's alpha

struct TexelRead {
    D3 rgb{};
    double alpha = 0.0;
};

// What the images hold at a hit's texture coordinate, as the shader's reads return them. heightPerS and
// heightPerT are height2's alpha's rate of change per unit of s and of t there, the slope that the shader's
// derivatives of the height follow.
struct MaterialSamples {
    std::array<TexelRead, materialImageCount> texels{};
    double heightPerS = 0.0;
    double heightPerT = 0.0;
};

// Samples the images at a hit (hit.s, hit.t): the program's decoded images, or a test's own.
using MaterialSampler = std::function<MaterialSamples(const SurfaceHit&)>;

struct SceneLight {
    D3 position, ambient, diffuse, specular;
};
SceneLight sceneLight(SceneClock clock);

struct SurfaceMaterial {
    D3 ambient{}, diffuse{}, specular{};
    double shininess = 1.0; // the exponent as set; the equations raise to max(shininess, 1)
    int presetRow = -1;     // the material preset's row, or -1 for the fixed material
};
// Object i's material: the fixed one with the tuned exponent while toggleM is 0, else preset row i.
SurfaceMaterial objectMaterial(int object, int toggleM, float tunedShininess);

// The state a frame is drawn from, besides the camera (programState's camera).
struct PixelScene {
    SceneClock clock = nullptr;
    int toggleS = 0;
    int toggleM = 0;
    float shininess = 32.0f;
    int renderingType = 1;
};
// The program's own: inputFlags and lightingTuning at the given clock.
PixelScene currentPixelScene(SceneClock clock);

// The specular factors, zero where dot(N, L) <= 0: max(dot(R, V), 0)^s with R the reflection of -L about N
// (Phong), and max(dot(N, H), 0)^s with H = normalize(L + V) (Blinn-Phong).
D3 reflection(const D3& n, const D3& l);
double phongFactor(const D3& n, const D3& l, const D3& v, double exponent);
double blinnPhongFactor(const D3& n, const D3& l, const D3& v, double exponent);

enum class PixelSubject { background, object, marker };

// One pixel's working. The vectors are unit length; mappedNormal is the normal the type lights with (after
// the normal map for types 9 and 11, else normal). The terms are zero for the unlit types, whose colour is
// the unlit one; for the lit types colour = ambient + diffuse + specular. A background pixel has no colour
// here: it shows the frame's clear colour.
struct PixelEquation {
    PixelSubject subject = PixelSubject::background;
    int renderingType = 0;
    int object = -1; // 0 to 9 for an object
    bool cube = false;
    SurfaceMaterial material;
    int seenThrough = 0; // nearer hits that the cut-out discarded
    SurfaceHit hit;
    D3 position{}, normal{}, mappedNormal{}, l{}, v{}, r{}, h{};
    bool lightReaches = false;                    // the light is on the side of the surface seen
    double nDotL = 0.0, rDotV = 0.0, nDotH = 0.0; // with mappedNormal
    unsigned readMask = 0;
    MaterialSamples samples; // the images that readMask names, the rest zero as the shader sees them
    D3 kd{}, ka{}, ks{};     // the type's coefficients, from the material or the maps
    double exponent = 1.0;
    double diffuseFactor = 0.0, specularFactor = 0.0;
    D3 ambient{}, diffuse{}, specular{};
    D3 colour{};
};

// The colour that type gives this hit, term by term, or nothing where the cut-out discards it.
std::optional<PixelEquation> shadeHit(int type, const SurfaceHit& hit, const SceneLight& light, const D3& eye,
                                      const SurfaceMaterial& material, const MaterialSamples& samples);

// What a pixel whose ray meets these hits (nearest first, as castScene gives them) shows.
PixelEquation shadeHits(const std::vector<SurfaceHit>& hits, const PixelScene& scene,
                        const MaterialSampler& sampler);

// Window pixel (x, y), x from the left and y from the bottom, as the frame draws it from the scene's state.
PixelEquation inspectPixel(int x, int y, const PixelScene& scene, const MaterialSampler& sampler);

} // namespace pixel
