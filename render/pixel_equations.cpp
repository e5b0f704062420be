// Each rendering type's equation at one pixel, in double precision.
#include "render/pixel_equations.hpp"

#include <algorithm>
#include <cmath>

#include "input/program_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"

namespace pixel {

using namespace raycast;

namespace {

// Works out the colour a rendering type gives one pixel, together with the terms behind it.
// inspectPixel casts the pixel's ray, shadeHits walks the hits from nearest to farthest, and
// shadeHit shades one of them or returns nothing for a cut-out texel, so that the next hit is
// tried. Inside shadeHit the order matters: the images are filtered by readsOfType, the
// coefficients and mapped normal are chosen, the dot products are taken with that normal, and
// sumTerms then adds up the light.
constexpr unsigned bit(MaterialImage image) {
    return 1u << image;
}
constexpr unsigned maps1 = bit(colour1) | bit(ambient1) | bit(specular1);
constexpr unsigned maps2 = bit(colour2) | bit(ambient2) | bit(specular2);

D3 multiply(const D3& a, const D3& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

// A normal-map texel in tangent space: (texel * 255 - 128) / 127, so the flat (128, 128, 255) is (0, 0, 1).
D3 decodeNormal(const TexelRead& t) {
    D3 n{};
    for (int i = 0; i < 3; ++i) {
        // The range is not symmetric: a channel of 1.0 gives 1, while 0.0 gives -128 / 127, about
        // -1.008. The vector is generally not unit length, so fromTangentSpace normalises after
        // combining.
        n[i] = (t.rgb[i] * 255.0 - 128.0) / 127.0;
    }
    return n;
}

// v less its part along the unit n.
D3 alongSurface(const D3& v, const D3& n) {
    return sub(v, scale(n, dot(n, v)));
}

// Tangent-space n to world space: x along the surface's +s, y along +t, z along the surface normal ng.
D3 fromTangentSpace(const SurfaceHit& hit, const D3& ng, const D3& n) {
    // The gradients lie in the triangle's plane, which an interpolated normal need not be
    // perpendicular to, so the part along ng is removed first. Normalising drops the texture's
    // scale and keeps the direction.
    const D3 t = normalised(alongSurface(hit.sGradient, ng));
    const D3 b = normalised(alongSurface(hit.tGradient, ng));
    return normalised(add(add(scale(t, n[0]), scale(b, n[1])), scale(ng, n[2])));
}

// The leaf's rim: the normal leans away from where the height leafThickness * alpha rises, N - grad h, with
// grad h the height's gradient along the surface.
D3 bumpedByHeight(const SurfaceHit& hit, const D3& ng, const D3& n1, const MaterialSamples& samples) {
    // Not normalised, unlike in fromTangentSpace: the gradient's length is s per world unit, which
    // turns height per s into height per world unit. With a length of 1 and heightPerS of 10, the
    // slope after leafThickness is 0.1.
    const D3 perS = scale(alongSurface(hit.sGradient, ng), samples.heightPerS);
    const D3 perT = scale(alongSurface(hit.tGradient, ng), samples.heightPerT);
    return normalised(sub(n1, scale(add(perS, perT), leafThickness)));
}

// The lit sum with the coefficients and the normal in place: ambient always; diffuse and specular only where
// the light reaches the side seen, the specular Phong's for type 6 and Blinn-Phong's otherwise.
void sumTerms(PixelEquation& e, const SceneLight& light) {
    e.ambient = multiply(light.ambient, e.ka);
    if (e.renderingType >= 5 && e.lightReaches) {
        // lightReaches tests the surface's normal, but nDotL uses the mapped one, which can still
        // lean away from the light and go negative.
        e.diffuseFactor = std::max(e.nDotL, 0.0);
        e.diffuse = scale(multiply(light.diffuse, e.kd), e.diffuseFactor);
    }
    if (e.renderingType >= 6 && e.lightReaches) {
        e.specularFactor = e.renderingType == 6 ? phongFactor(e.mappedNormal, e.l, e.v, e.exponent)
                                                : blinnPhongFactor(e.mappedNormal, e.l, e.v, e.exponent);
        e.specular = scale(multiply(light.specular, e.ks), e.specularFactor);
    }
    // The sum is not clamped: the fixed material's red can reach about 0.477 + 0.498 + 0.497 =
    // 1.47.
    e.colour = add(add(e.ambient, e.diffuse), e.specular);
}

} // namespace

unsigned readsOfType(int type) {
    switch (type) {
    case 2:
        return bit(colour1);
    case 3:
        return bit(colour1) | bit(colour2);
    case 8:
        return maps1;
    case 9:
        return maps1 | bit(normals1);
    case 10:
        return maps2;
    case 11:
        // Type 11 names all eight images, so its mask is 255.
        return maps1 | bit(normals1) | maps2 | bit(height2);
    default:
        return 0;
    }
}

SceneLight sceneLight(SceneClock clock) {
    return {widen(lightPosition(clock)), widen(lightAmbient), widen(lightDiffuse), widen(lightSpecular)};
}

SurfaceMaterial objectMaterial(int object, int toggleM, float tunedShininess) {
    if (toggleM == 0) {
        return {widen(fixedMaterial.ambient), widen(fixedMaterial.diffuse), widen(fixedMaterial.specular),
                tunedShininess, -1};
    }
    // The object number is the row index, so it must be a real object's number; shadeHits never
    // asks for the marker's.
    const MaterialPreset& p = materialPresets[static_cast<std::size_t>(object)];
    return {widen(p.ambient), widen(p.diffuse), widen(p.specular), p.shinyNess.x, object};
}

// The flags and tuning are copied now, but the clock is kept as a function and read later, when
// the hits and the light are worked out.
PixelScene currentPixelScene(SceneClock clock) {
    return {clock, inputFlags.toggleS, inputFlags.toggleM, lightingTuning.specularShinyness,
            lightingTuning.renderingType};
}

D3 reflection(const D3& n, const D3& l) {
    // n must be unit length. With n = (0, 0, 1) and l = (0.6, 0, 0.8), the dot product is 0.8 and
    // the result (-0.6, 0, 0.8).
    return sub(scale(n, 2.0 * dot(n, l)), l);
}

double phongFactor(const D3& n, const D3& l, const D3& v, double exponent) {
    // Without this test a light behind the surface could still give a highlight: n = (0, 0, 1), l
    // = (0.8, 0, -0.6) and v = (-0.8, 0, 0.6) make dot(R, V) 0.28.
    if (dot(n, l) <= 0.0) {
        return 0.0;
    }
    return std::pow(std::max(dot(reflection(n, l), v), 0.0), exponent);
}

double blinnPhongFactor(const D3& n, const D3& l, const D3& v, double exponent) {
    if (dot(n, l) <= 0.0) {
        return 0.0;
    }
    // The same exponent gives a wider highlight than Phong's: for n and v both (0, 0, 1), l =
    // (0.6, 0, 0.8) and exponent 32, this is about 0.185 against 0.0008.
    return std::pow(std::max(dot(n, normalised(add(l, v))), 0.0), exponent);
}

std::optional<PixelEquation> shadeHit(int type, const SurfaceHit& hit, const SceneLight& light, const D3& eye,
                                      const SurfaceMaterial& material, const MaterialSamples& samples) {
    PixelEquation e;
    e.renderingType = type;
    e.hit = hit;
    e.position = hit.position;
    e.v = normalised(sub(eye, hit.position));
    e.l = normalised(sub(light.position, hit.position));
    // Turned toward the viewer: a square's front is its -z side while its normal attribute says +z.
    e.normal = dot(hit.normal, e.v) < 0.0 ? scale(hit.normal, -1.0) : hit.normal;
    // Uses the surface's own normal, so a normal map cannot light a side that faces away from the
    // light.
    e.lightReaches = dot(e.normal, e.l) > 0.0;
    if (hit.object == markerObject) {
        e.subject = PixelSubject::marker;
        e.mappedNormal = e.normal;
        e.colour = light.specular;
        return e;
    }
    e.subject = PixelSubject::object;
    e.object = hit.object;
    e.material = material;
    // Keeps the power well behaved: with an exponent of 0, pow(0, 0) would be 1 and the highlight
    // would cover surfaces it should miss.
    e.exponent = std::max(material.shininess, 1.0);
    e.readMask = readsOfType(type);
    // Images the type does not name stay zero, so a case below that reads a new image needs its
    // bit in readsOfType too.
    for (int image = 0; image < materialImageCount; ++image) {
        if (reads(e.readMask, static_cast<MaterialImage>(image))) {
            e.samples.texels[static_cast<std::size_t>(image)] =
                samples.texels[static_cast<std::size_t>(image)];
        }
    }
    if (reads(e.readMask, height2)) {
        e.samples.heightPerS = samples.heightPerS;
        e.samples.heightPerT = samples.heightPerT;
    }
    const auto& texel = e.samples.texels;
    e.mappedNormal = e.normal;
    switch (type) {
    case 8:
    case 9:
        e.kd = texel[colour1].rgb;
        e.ka = multiply(texel[ambient1].rgb, e.kd);
        e.ks = texel[specular1].rgb;
        if (type == 9) {
            e.mappedNormal = fromTangentSpace(hit, e.normal, decodeNormal(texel[normals1]));
        }
        break;
    case 10:
        // An alpha of exactly 0.5 is kept.
        if (texel[colour2].alpha < cutoutAlpha) {
            return std::nullopt;
        }
        e.kd = texel[colour2].rgb;
        e.ka = multiply(texel[ambient2].rgb, e.kd);
        e.ks = texel[specular2].rgb;
        break;
    case 11: {
        const double a = std::clamp(texel[colour2].alpha, 0.0, 1.0);
        e.kd = mix(texel[colour1].rgb, texel[colour2].rgb, a);
        e.ka = multiply(mix(texel[ambient1].rgb, texel[ambient2].rgb, a), e.kd);
        e.ks = mix(texel[specular1].rgb, texel[specular2].rgb, a);
        // The leaf hides set 1's relief, and its rim is bump mapped by the height.
        const D3 tangentNormal = mix(decodeNormal(texel[normals1]), {0.0, 0.0, 1.0}, a);
        e.mappedNormal =
            bumpedByHeight(hit, e.normal, fromTangentSpace(hit, e.normal, tangentNormal), e.samples);
        break;
    }
    default:
        e.ka = material.ambient;
        e.kd = material.diffuse;
        e.ks = material.specular;
        break;
    }
    // Must follow the switch above, since r and the dot products use the final mapped normal, and
    // sumTerms reads nDotL.
    e.r = reflection(e.mappedNormal, e.l);
    e.h = normalised(add(e.l, e.v));
    e.nDotL = dot(e.mappedNormal, e.l);
    e.rDotV = dot(e.r, e.v);
    e.nDotH = dot(e.mappedNormal, e.h);
    switch (type) {
    case 1:
        e.colour = hit.colour;
        break;
    case 2:
        e.colour = texel[colour1].rgb;
        break;
    case 3:
        e.colour = mix(texel[colour1].rgb, texel[colour2].rgb, texel[colour2].alpha);
        break;
    default:
        sumTerms(e, light);
        break;
    }
    return e;
}

PixelEquation shadeHits(const std::vector<SurfaceHit>& hits, const PixelScene& scene,
                        const MaterialSampler& sampler) {
    const SceneLight light = sceneLight(scene.clock);
    const D3 eye = widen(camera.position);
    int discarded = 0;
    for (const SurfaceHit& hit : hits) {
        // The unlit types 1 to 3 show no marker.
        if (hit.object == markerObject && scene.renderingType <= 3) {
            // Skipped without being counted as discarded, so seenThrough counts cut-out hits
            // alone.
            continue;
        }
        const SurfaceMaterial material = hit.object == markerObject
                                             ? SurfaceMaterial{}
                                             : objectMaterial(hit.object, scene.toggleM, scene.shininess);
        // With no sampler the texels are all zero, so type 10 sees alpha 0 and discards each
        // object hit.
        std::optional<PixelEquation> e = shadeHit(scene.renderingType, hit, light, eye, material,
                                                  sampler ? sampler(hit) : MaterialSamples{});
        if (e) {
            e->cube = e->subject == PixelSubject::object && scene.toggleS != 0;
            e->seenThrough = discarded;
            return *e;
        }
        ++discarded;
    }
    PixelEquation background;
    background.renderingType = scene.renderingType;
    background.seenThrough = discarded;
    return background;
}

PixelEquation inspectPixel(int x, int y, const PixelScene& scene, const MaterialSampler& sampler) {
    // The marker is cast only for types above 3, as drawScene draws it. The clock is read
    // separately for the objects and the light, so they match one instant only if it stands still.
    return shadeHits(castScene(pixelRay(x, y), scene.clock, scene.toggleS, scene.renderingType > 3), scene,
                     sampler);
}

} // namespace pixel
