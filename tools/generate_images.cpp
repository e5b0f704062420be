// Writes the seven material images of the two texture sets into OUTDIR, the same bytes on every run.
//
//   generate_images OUTDIR
//
// Set 1 (image_icon1*): a medallion set into a floor of slate tiles, a faceted gold star on blue enamel
// inside a brushed brass ring, with five silver studs between the star's points. Its four maps derive from
// one height field: the colour image (JPEG), an ambient-occlusion map, a specular map and a tangent-space
// normal map. Set 2 (image_icon2_w_transparency*): an autumn leaf with two insect-bitten holes on a fully
// transparent background, with ambient and specular maps of the same leaf.
//
// Conventions that a shader sampling these images relies on:
// - Every file is written top row first; the program flips images on load, so the top row lies at t = 1
//   and "up" in a picture is +t.
// - Normal map: tangent space, +x (red) towards increasing s (right), +y (green) towards increasing t
//   (up), +z (blue) out of the surface. Each component n in [-1, 1] is stored as round(128 + 127 n), so a
//   flat texel is exactly (128, 128, 255). Decode all three components with n = (texel * 255 - 128) / 127
//   and normalise: a flat texel gives (0, 0, 1) up to float rounding. (The common texel * 2 - 1 is off by
//   1/255 per component, a tilt of a third of a degree.)
// - Colour images hold albedo only, no baked lighting, as sRGB-encoded values (they look right on screen
//   as they are). Set 2's is RGBA with straight (not premultiplied) alpha; its fully transparent texels
//   carry the colour of the nearest visible texels, so filtering and mipmapping bring no dark fringe.
//   Set 2's ambient and specular maps are filled outside the leaf the same way.
// - Ambient maps are grey (r = g = b), 255 meaning unoccluded. Set 1's specular map is tinted where the
//   metals are (gold and brass reflect in their own colour); set 2's is grey. All maps have 3 channels.
//
// Only integer arithmetic and exactly rounded float operations (+ - * /, sqrt, floor, fabs) are used, no
// library transcendentals and no unseeded randomness, so the output does not depend on the C library or
// the optimisation level.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSet1Size = 512;
constexpr int kSet2Size = 512;
constexpr int kJpegQuality = 92; // above 90 stb keeps full-resolution chroma, so colour edges stay crisp
constexpr int kSupersamples = 4; // per axis, for the colour, specular and alpha edges
static_assert((kSet1Size & (kSet1Size - 1)) == 0 && (kSet2Size & (kSet2Size - 1)) == 0,
              "sizes are powers of two, for wrapping by mask and for the fill pyramid");

struct Rgb {
    float r, g, b;
};

Rgb operator*(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb mix(Rgb a, Rgb b, float t) {
    return a * (1.0f - t) + b * t;
}
Rgb bytes(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}
Rgb grey(float v) {
    return {v, v, v};
}

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}
float smoothstep01(float t) {
    return t * t * (3.0f - 2.0f * t);
}
unsigned char toByte(float v) {
    return static_cast<unsigned char>(clamp01(v) * 255.0f + 0.5f);
}

// A float plane of width x height values, addressed with wrap-around because the textures repeat.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Plane(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0.0f) {}
    float& at(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
    // Sizes are powers of two, so wrapping is a mask (negative coordinates included).
    float wrapped(int x, int y) const {
        return values[static_cast<size_t>(y & (height - 1)) * width + (x & (width - 1))];
    }
};

// An 8-bit image as stb_image_write takes it: rows top first, channels interleaved.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;

    Image(int w, int h, int c)
        : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, 0) {}
    unsigned char* texel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
    void setRgb(int x, int y, Rgb c) {
        unsigned char* p = texel(x, y);
        p[0] = toByte(c.r);
        p[1] = toByte(c.g);
        p[2] = toByte(c.b);
    }
};

// ---------------------------------------------------------------------------------------------------------
// Fixed-seed noise.

uint32_t mixBits(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

float hash01(int x, int y, uint32_t seed) {
    const uint32_t h =
        mixBits(static_cast<uint32_t>(x) * 0x9e3779b1u ^ mixBits(static_cast<uint32_t>(y) + seed));
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// Smooth value noise in [0, 1] on a lattice of `cells` x `cells` over a `size` square, periodic over the
// square so that a repeating texture shows no seam.
float valueNoise(float x, float y, int size, int cells, uint32_t seed) {
    const float fx = x * cells / size;
    const float fy = y * cells / size;
    const int ix = static_cast<int>(std::floor(fx));
    const int iy = static_cast<int>(std::floor(fy));
    const float tx = smoothstep01(fx - ix);
    const float ty = smoothstep01(fy - iy);
    auto lattice = [&](int i, int j) {
        return hash01(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed);
    };
    const float top = lattice(ix, iy) * (1.0f - tx) + lattice(ix + 1, iy) * tx;
    const float bottom = lattice(ix, iy + 1) * (1.0f - tx) + lattice(ix + 1, iy + 1) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

// Two octaves of value noise, in [0, 1].
float mottle(float x, float y, int size, int cells, uint32_t seed) {
    return 0.65f * valueNoise(x, y, size, cells, seed) + 0.35f * valueNoise(x, y, size, cells * 3, seed + 1);
}

// Smooth one-dimensional noise in [0, 1] with one lattice value per `cell`.
float noise1(float x, float cell, uint32_t seed) {
    const float f = x / cell;
    const int i = static_cast<int>(std::floor(f));
    const float t = smoothstep01(f - i);
    return hash01(i, 0, seed) * (1.0f - t) + hash01(i + 1, 0, seed) * t;
}

// ---------------------------------------------------------------------------------------------------------
// Maps derived from a height field (heights in texel units, so a slope of 1 is 45 degrees).

// Tangent-space normals by central differences. Image rows run downwards while t runs upwards, so the
// t-derivative takes the row above minus the row below.
Image normalMap(const Plane& height) {
    Image out(height.width, height.height, 3);
    auto encode = [](float n) { return static_cast<unsigned char>(std::floor(128.0f + 127.0f * n + 0.5f)); };
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            const float dhds = 0.5f * (height.wrapped(x + 1, y) - height.wrapped(x - 1, y));
            const float dhdt = 0.5f * (height.wrapped(x, y - 1) - height.wrapped(x, y + 1));
            const float inverseLength = 1.0f / std::sqrt(dhds * dhds + dhdt * dhdt + 1.0f);
            unsigned char* p = out.texel(x, y);
            p[0] = encode(-dhds * inverseLength);
            p[1] = encode(-dhdt * inverseLength);
            p[2] = encode(inverseLength);
        }
    }
    return out;
}

// Horizon-based ambient occlusion: in each of 16 directions, the highest horizon within a short distance,
// measured from the surface's own tangent plane, blocks that share of the sky (so a plain slope is as open
// as flat ground). Returns openness, 1 where nothing rises above the tangent plane.
Plane ambientOcclusion(const Plane& height, float strength) {
    static const std::array<std::array<float, 2>, 16> directions = {{{1.0f, 0.0f},
                                                                     {0.9238795f, 0.3826834f},
                                                                     {0.7071068f, 0.7071068f},
                                                                     {0.3826834f, 0.9238795f},
                                                                     {0.0f, 1.0f},
                                                                     {-0.3826834f, 0.9238795f},
                                                                     {-0.7071068f, 0.7071068f},
                                                                     {-0.9238795f, 0.3826834f},
                                                                     {-1.0f, 0.0f},
                                                                     {-0.9238795f, -0.3826834f},
                                                                     {-0.7071068f, -0.7071068f},
                                                                     {-0.3826834f, -0.9238795f},
                                                                     {0.0f, -1.0f},
                                                                     {0.3826834f, -0.9238795f},
                                                                     {0.7071068f, -0.7071068f},
                                                                     {0.9238795f, -0.3826834f}}};
    static const std::array<float, 10> distances = {1, 2, 3, 4, 6, 8, 11, 14, 18, 23};
    const float reach = 24.0f;

    struct Step {
        int dx, dy;
        float distance, falloff;
    };
    std::vector<Step> steps;
    for (const auto& d : directions) {
        for (float distance : distances) {
            const int dx = static_cast<int>(std::floor(d[0] * distance + 0.5f));
            const int dy = static_cast<int>(std::floor(d[1] * distance + 0.5f));
            const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            const float fade = length / reach;
            steps.push_back({dx, dy, length, 1.0f - fade * fade});
        }
    }

    Plane open(height.width, height.height);
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            const float here = height.wrapped(x, y);
            const float gx = 0.5f * (height.wrapped(x + 1, y) - height.wrapped(x - 1, y));
            const float gy = 0.5f * (height.wrapped(x, y + 1) - height.wrapped(x, y - 1));
            float blocked = 0.0f;
            for (size_t dir = 0; dir < directions.size(); ++dir) {
                const float slope = gx * directions[dir][0] + gy * directions[dir][1];
                const float tangent = slope / std::sqrt(slope * slope + 1.0f);
                float worst = 0.0f;
                for (size_t k = 0; k < distances.size(); ++k) {
                    const Step& s = steps[dir * distances.size() + k];
                    const float rise = height.wrapped(x + s.dx, y + s.dy) - here;
                    const float horizon = rise / std::sqrt(rise * rise + s.distance * s.distance);
                    worst = std::max(worst, (horizon - tangent) * s.falloff);
                }
                blocked += worst;
            }
            open.at(x, y) = clamp01(1.0f - strength * blocked / directions.size());
        }
    }
    return open;
}

Image greyImage(const Plane& values) {
    Image out(values.width, values.height, 3);
    for (int y = 0; y < values.height; ++y) {
        for (int x = 0; x < values.width; ++x) {
            out.setRgb(x, y, grey(values.wrapped(x, y)));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Set 1: the medallion in the tiled floor. Positions are in texels from the top-left corner, y downwards.

namespace medallion {

constexpr float kCentre = kSet1Size / 2.0f;
// The floor: tiles on a 64-texel pitch (so 8 x 8 of them repeat seamlessly), each with a flat top and a
// bevelled edge, separated by grooves with a flat floor.
constexpr float kTile = 64.0f;
constexpr float kGroutHalf = 2.5f;
constexpr float kTileBevel = 6.0f;
constexpr float kTileHeight = 5.0f;
// The medallion, by radius: a rounded brass ring, a circular groove (moat) between it and the tiles,
// inside it flat enamel carrying a faceted star whose summit is the centre and five studs in its notches.
constexpr float kRingInner = 170.0f;
constexpr float kRingOuter = 210.0f;
constexpr float kRingHeight = 9.0f;
constexpr float kMoatOuter = 216.0f;
constexpr float kStarOuter = 130.0f;
constexpr float kStarInner = 56.0f;
constexpr float kStarHeight = 26.0f;
constexpr float kStudOrbit = 150.0f;
constexpr float kStudRadius = 9.0f;
constexpr float kStudHeight = 6.0f;

enum class Region { Grout, Slate, Ring, Enamel, Star, Stud };

struct Point {
    Region region = Region::Enamel;
    float height = 0.0f;
    float radius = 0.0f; // distance from the centre
    int tileX = 0, tileY = 0;
};

// The star's ten outline vertices, counter-clockwise from the point at the top, in units of the radius
// (x right, y up): points at 90 + 72k degrees, notches halfway between.
const std::array<std::array<float, 2>, 10> starDirections = {{{0.0f, 1.0f},
                                                              {-0.5877853f, 0.8090170f},
                                                              {-0.9510565f, 0.3090170f},
                                                              {-0.9510565f, -0.3090170f},
                                                              {-0.5877853f, -0.8090170f},
                                                              {0.0f, -1.0f},
                                                              {0.5877853f, -0.8090170f},
                                                              {0.9510565f, -0.3090170f},
                                                              {0.9510565f, 0.3090170f},
                                                              {0.5877853f, 0.8090170f}}};

// Height of the faceted star at (x, y) relative to the centre (y up), or a negative value outside it.
// Each of its ten facets is the plane through the summit and one outline edge, so every facet has one
// constant normal: the light side of each point is unmistakable.
float starHeight(float x, float y) {
    for (size_t i = 0; i < starDirections.size(); ++i) {
        const size_t j = (i + 1) % starDirections.size();
        const float ra = (i % 2 == 0) ? kStarOuter : kStarInner;
        const float rb = (j % 2 == 0) ? kStarOuter : kStarInner;
        const float ax = starDirections[i][0] * ra, ay = starDirections[i][1] * ra;
        const float bx = starDirections[j][0] * rb, by = starDirections[j][1] * rb;
        // (x, y) = a * A + b * B; inside this facet's sector when a, b >= 0, inside the star when a + b <= 1.
        const float det = ax * by - ay * bx;
        const float a = (x * by - y * bx) / det;
        const float b = (ax * y - ay * x) / det;
        if (a >= 0.0f && b >= 0.0f) {
            return (a + b <= 1.0f) ? kStarHeight * (1.0f - a - b) : -1.0f;
        }
    }
    return kStarHeight; // the centre itself
}

// Distance from v to the nearest multiple of the tile pitch.
float gridDistance(float v) {
    const float m = v - kTile * std::floor(v / kTile);
    return std::min(m, kTile - m);
}

Point classify(float px, float py) {
    Point p;
    const float x = px - kCentre;
    const float y = kCentre - py;
    p.radius = std::sqrt(x * x + y * y);
    p.tileX = static_cast<int>(std::floor(px / kTile));
    p.tileY = static_cast<int>(std::floor(py / kTile));

    if (p.radius >= kMoatOuter) {
        const float edge = std::min(gridDistance(px), gridDistance(py));
        const float slope = kTileHeight / kTileBevel;
        const float tile = std::min(kTileHeight, std::max(0.0f, (edge - kGroutHalf) * slope));
        const float rim = (p.radius - kMoatOuter) * slope;
        p.height = std::min(tile, rim);
        p.region = (edge < kGroutHalf) ? Region::Grout : Region::Slate;
        return p;
    }
    if (p.radius >= kRingOuter) {
        p.region = Region::Grout;
        return p;
    }
    if (p.radius >= kRingInner) {
        const float q = (p.radius - 0.5f * (kRingInner + kRingOuter)) / (0.5f * (kRingOuter - kRingInner));
        p.region = Region::Ring;
        p.height = kRingHeight * (1.0f - q * q);
        return p;
    }
    const float star = starHeight(x, y);
    if (star >= 0.0f) {
        p.region = Region::Star;
        p.height = star;
        return p;
    }
    for (size_t k = 1; k < starDirections.size(); k += 2) {
        const float sx = starDirections[k][0] * kStudOrbit - x;
        const float sy = starDirections[k][1] * kStudOrbit - y;
        const float u2 = (sx * sx + sy * sy) / (kStudRadius * kStudRadius);
        if (u2 < 1.0f) {
            p.region = Region::Stud;
            p.height = kStudHeight * (1.0f - u2) * (1.0f - u2);
            return p;
        }
    }
    p.region = Region::Enamel;
    return p;
}

struct Surface {
    Rgb albedo;
    Rgb specular;
};

// The materials' grain, smooth at the scale of a texel, so it is evaluated once per texel and shared by
// the texel's supersamples.
struct Grain {
    float grit, stone, polish, speck;
};

Grain grain(float px, float py) {
    const int n = kSet1Size;
    return {valueNoise(px, py, n, 128, 11), mottle(px, py, n, 16, 23), mottle(px, py, n, 8, 24),
            valueNoise(px, py, n, 96, 41)};
}

Surface surface(float px, float py, const Grain& g) {
    const Point p = classify(px, py);
    switch (p.region) {
    case Region::Grout:
        return {bytes(60, 56, 52) * (0.85f + 0.3f * g.grit), grey(0.03f * g.grit)};
    case Region::Slate: {
        // Each tile has its own tone and a slight hue of its own; the mottling is the stone's grain, and
        // the polished patches of the grain catch more highlight.
        const int tx = ((p.tileX % 8) + 8) % 8, ty = ((p.tileY % 8) + 8) % 8;
        const float tone = 0.8f + 0.35f * hash01(tx, ty, 21);
        const float hue = hash01(tx, ty, 22);
        const Rgb stone =
            mix(bytes(82, 92, 110), bytes(96, 102, 92), hue) * (tone * (0.82f + 0.36f * g.stone));
        return {stone, grey(0.08f + 0.22f * g.polish)};
    }
    case Region::Ring: {
        // Turned brass: the grain runs round the ring.
        const float turned = 0.6f * noise1(p.radius, 0.9f, 31) + 0.4f * noise1(p.radius, 3.1f, 32);
        return {bytes(196, 146, 62) * (0.86f + 0.28f * turned),
                bytes(232, 196, 126) * (0.8f + 0.2f * turned)};
    }
    case Region::Enamel:
        return {bytes(28, 60, 140) * (0.9f + 0.2f * g.speck), grey(0.55f + 0.08f * g.speck)};
    case Region::Star:
        return {bytes(236, 188, 72), bytes(255, 224, 150)};
    case Region::Stud:
        return {bytes(198, 202, 210), grey(0.98f)};
    }
    return {grey(0.0f), grey(0.0f)};
}

} // namespace medallion

struct Set1 {
    Image colour, ambient, specular, normals;
};

Set1 makeSet1() {
    const int n = kSet1Size;
    Plane height(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            height.at(x, y) = medallion::classify(x + 0.5f, y + 0.5f).height;
        }
    }

    Image colour(n, n, 3), specular(n, n, 3);
    const float weight = 1.0f / (kSupersamples * kSupersamples);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            Rgb albedo{0, 0, 0}, shine{0, 0, 0};
            const medallion::Grain g = medallion::grain(x + 0.5f, y + 0.5f);
            for (int j = 0; j < kSupersamples; ++j) {
                for (int i = 0; i < kSupersamples; ++i) {
                    const medallion::Surface s =
                        medallion::surface(x + (i + 0.5f) / kSupersamples, y + (j + 0.5f) / kSupersamples, g);
                    albedo = albedo + s.albedo * weight;
                    shine = shine + s.specular * weight;
                }
            }
            colour.setRgb(x, y, albedo);
            specular.setRgb(x, y, shine);
        }
    }
    return {colour, greyImage(ambientOcclusion(height, 1.6f)), specular, normalMap(height)};
}

// ---------------------------------------------------------------------------------------------------------
// Set 2: the leaf. It lies on the diagonal, stem at the lower left, tip at the upper right.

namespace leaf {

constexpr float kBaseX = 118.0f, kBaseY = 400.0f; // where the stem meets the blade
constexpr float kTipX = 430.0f, kTipY = 88.0f;
constexpr float kHalfWidth = 128.0f; // the blade's widest half-width
constexpr float kBend = 34.0f;       // the midrib's sideways bow at mid-length
constexpr int kVeinsPerSide = 7;

enum class Region { Outside, Blade, Vein, Rim, Stem };

struct Point {
    Region region = Region::Outside;
    float along = 0.0f;  // 0 at the base, 1 at the tip
    float across = 0.0f; // distance from the midrib as a share of the half-width there, 0 to 1
    float height = 0.0f;
};

struct Hole {
    float along, across, radius; // across is signed, as a share of the half-width
};
const std::array<Hole, 2> holes = {{{0.60f, 0.42f, 21.0f}, {0.38f, -0.52f, 10.0f}}};

const float kLength = std::sqrt((kTipX - kBaseX) * (kTipX - kBaseX) + (kTipY - kBaseY) * (kTipY - kBaseY));

float halfWidth(float along) {
    // sqrt(u) (1 - u) peaks at u = 1/3 at 0.3849: round at the base, pointed at the tip.
    return kHalfWidth / 0.3849002f * std::sqrt(along) * (1.0f - along);
}
float midribOffset(float along) {
    return 4.0f * kBend * along * (1.0f - along);
}

// The texel position of a point given along the axis and signed across the midrib in texels.
void position(float along, float side, float& px, float& py) {
    const float ux = (kTipX - kBaseX) / kLength, uy = (kTipY - kBaseY) / kLength;
    const float offset = midribOffset(along) + side;
    px = kBaseX + ux * along * kLength - uy * offset;
    py = kBaseY + uy * along * kLength + ux * offset;
}

Point classify(float px, float py) {
    Point p;
    const float ux = (kTipX - kBaseX) / kLength, uy = (kTipY - kBaseY) / kLength;
    const float dx = px - kBaseX, dy = py - kBaseY;
    const float along = (dx * ux + dy * uy) / kLength;
    const float offset = -dx * uy + dy * ux;

    // The stem, a thin tapering stalk beyond the base.
    if (along < 0.02f && along > -0.15f) {
        const float half = 5.5f - 16.0f * std::max(0.0f, -along);
        if (std::fabs(offset) < half) {
            p.region = Region::Stem;
            p.height = 2.5f;
            return p;
        }
    }
    if (along <= 0.0f || along >= 1.0f) {
        return p;
    }
    const float width = halfWidth(along);
    const float side = offset - midribOffset(along);
    if (std::fabs(side) >= width) {
        return p;
    }
    p.along = along;
    p.across = std::fabs(side) / width;
    const float edgeDistance = width - std::fabs(side);

    for (const Hole& h : holes) {
        float hx = 0, hy = 0;
        position(h.along, h.across * halfWidth(h.along), hx, hy);
        const float d = std::sqrt((px - hx) * (px - hx) + (py - hy) * (py - hy)) - h.radius;
        if (d < 0.0f) {
            return Point{};
        }
        if (d < 3.5f) {
            p.region = Region::Rim;
            p.height = 1.5f + d / 3.5f;
            return p;
        }
    }

    // Veins: the midrib, and side veins that leave it at regular intervals and sweep towards the tip along
    // lines of slope 0.8 (dividing by sqrt(1 + 0.8^2) turns the offset from such a line into a distance).
    float vein = std::fabs(side) - (3.4f - 2.4f * along);
    if (p.across < 0.93f) {
        for (int k = 0; k < kVeinsPerSide; ++k) {
            const float start = 0.08f + 0.118f * k;
            const float d = std::fabs((along - start) * kLength - 0.8f * std::fabs(side)) / 1.2806248f;
            vein = std::min(vein, d - (1.9f * (1.0f - p.across) + 0.5f));
        }
    }
    // The blade is slightly puffed between the veins and thins to its edge; the veins sit in grooves.
    p.height = 2.0f + 3.0f * std::min(1.0f, edgeDistance / 14.0f) - 2.2f * (1.0f - clamp01(vein / 5.0f));
    p.region = (vein < 0.0f) ? Region::Vein : Region::Blade;
    return p;
}

struct Surface {
    bool visible;
    Rgb albedo;
    float specular;
    float height;
};

// The blade turns from deep green at the base, through yellow, to orange and red at the tip and edges.
Rgb autumn(float t) {
    static const std::array<Rgb, 5> palette = {bytes(38, 104, 40), bytes(92, 156, 44), bytes(196, 196, 58),
                                               bytes(236, 150, 40), bytes(206, 74, 34)};
    const float f = clamp01(t) * (palette.size() - 1);
    const size_t i = std::min(static_cast<size_t>(f), palette.size() - 2);
    return mix(palette[i], palette[i + 1], f - i);
}

// `blotch` is the leaf's mottling at the texel, smooth enough to be shared by the texel's supersamples.
Surface surface(float px, float py, float blotch) {
    const Point p = classify(px, py);
    const float ripeness = 0.05f + 0.7f * p.along + 0.35f * p.across * p.across + 0.3f * (blotch - 0.5f);
    switch (p.region) {
    case Region::Outside:
        break;
    case Region::Blade:
        return {true, autumn(ripeness), 0.5f - 0.25f * clamp01(ripeness), p.height};
    case Region::Vein:
        return {true, mix(autumn(ripeness), bytes(236, 228, 150), 0.55f), 0.22f, p.height};
    case Region::Rim:
        return {true, bytes(128, 72, 30) * (0.85f + 0.3f * blotch), 0.06f, p.height};
    case Region::Stem:
        return {true, bytes(120, 92, 42), 0.15f, p.height};
    }
    return {false, grey(0.0f), 0.0f, 0.0f};
}

} // namespace leaf

// Fills the texels outside `visible` so that texture filtering and mipmapping, which average visible and
// invisible texels alike, meet no foreign colour at the edge. The first few rings outside take the colour
// of the nearest visible texels exactly (each new texel averages its already filled 8-neighbours); beyond
// them a pull-push pyramid fills the rest with a smooth blur of the nearby colours, which is what the
// coarser mipmap levels average anyway. Everything wraps like the repeating texture.
void fillInvisible(Image& image, const std::vector<bool>& visible) {
    const int w = image.width, h = image.height;
    const int channels = std::min(image.channels, 3);
    constexpr int kExactRings = 6;

    std::vector<bool> filled = visible;
    std::vector<bool> queued = visible;
    auto neighbour = [&](int index, int i, int j) {
        return ((index / w + j) & (h - 1)) * w + ((index % w + i) & (w - 1));
    };
    auto enqueueNeighbours = [&](int index, std::vector<int>& ring) {
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int other = neighbour(index, i, j);
                if (!queued[other]) {
                    queued[other] = true;
                    ring.push_back(other);
                }
            }
        }
    };
    std::vector<int> ring, next;
    for (int index = 0; index < w * h; ++index) {
        if (visible[index]) {
            enqueueNeighbours(index, ring);
        }
    }
    for (int pass = 0; pass < kExactRings && !ring.empty(); ++pass) {
        std::sort(ring.begin(), ring.end()); // texel order, so the result does not depend on the gathering
        for (int index : ring) {
            std::array<int, 3> sum = {0, 0, 0};
            int count = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const int other = neighbour(index, i, j);
                    if (filled[other]) {
                        const unsigned char* q = image.texel(other % w, other / w);
                        for (int c = 0; c < channels; ++c) {
                            sum[c] += q[c];
                        }
                        ++count;
                    }
                }
            }
            unsigned char* p = image.texel(index % w, index / w);
            for (int c = 0; c < channels; ++c) {
                p[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            }
        }
        for (int index : ring) {
            filled[index] = true;
        }
        next.clear();
        for (int index : ring) {
            enqueueNeighbours(index, next);
        }
        ring.swap(next);
    }

    // Pull: average the filled texels of each 2 x 2 block into the next coarser level, down to 1 x 1.
    struct Level {
        int size;
        std::vector<float> colour; // `channels` floats per texel
        std::vector<bool> known;
    };
    std::vector<Level> levels;
    levels.push_back({w, std::vector<float>(static_cast<size_t>(w) * h * channels), filled});
    for (int index = 0; index < w * h; ++index) {
        for (int c = 0; c < channels; ++c) {
            levels[0].colour[static_cast<size_t>(index) * channels + c] =
                image.pixels[static_cast<size_t>(index) * image.channels + c];
        }
    }
    while (levels.back().size > 1) {
        const Level& fine = levels.back();
        const int size = fine.size / 2;
        Level coarse{size, std::vector<float>(static_cast<size_t>(size) * size * channels, 0.0f),
                     std::vector<bool>(static_cast<size_t>(size) * size, false)};
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                std::array<float, 3> sum = {0, 0, 0};
                int count = 0;
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        const size_t child = static_cast<size_t>(2 * y + j) * fine.size + 2 * x + i;
                        if (fine.known[child]) {
                            for (int c = 0; c < channels; ++c) {
                                sum[c] += fine.colour[child * channels + c];
                            }
                            ++count;
                        }
                    }
                }
                const size_t index = static_cast<size_t>(y) * size + x;
                if (count > 0) {
                    coarse.known[index] = true;
                    for (int c = 0; c < channels; ++c) {
                        coarse.colour[index * channels + c] = sum[c] / count;
                    }
                }
            }
        }
        levels.push_back(std::move(coarse));
    }
    // Push: from the coarsest level up, each unknown texel takes the bilinear sample of the level below it.
    for (size_t k = levels.size() - 1; k-- > 0;) {
        Level& fine = levels[k];
        const Level& coarse = levels[k + 1];
        const int mask = coarse.size - 1;
        for (int y = 0; y < fine.size; ++y) {
            for (int x = 0; x < fine.size; ++x) {
                const size_t index = static_cast<size_t>(y) * fine.size + x;
                if (fine.known[index]) {
                    continue;
                }
                // The texel's centre lies a quarter of a coarse texel from the centre of its parent.
                const int x0 = (x % 2 == 0) ? x / 2 - 1 : x / 2, y0 = (y % 2 == 0) ? y / 2 - 1 : y / 2;
                const float fx = (x % 2 == 0) ? 0.75f : 0.25f, fy = (y % 2 == 0) ? 0.75f : 0.25f;
                const std::array<std::array<float, 3>, 4> taps = {
                    {{static_cast<float>(x0), static_cast<float>(y0), (1 - fx) * (1 - fy)},
                     {static_cast<float>(x0 + 1), static_cast<float>(y0), fx * (1 - fy)},
                     {static_cast<float>(x0), static_cast<float>(y0 + 1), (1 - fx) * fy},
                     {static_cast<float>(x0 + 1), static_cast<float>(y0 + 1), fx * fy}}};
                for (int c = 0; c < channels; ++c) {
                    float v = 0.0f;
                    for (const auto& tap : taps) {
                        const size_t source =
                            static_cast<size_t>(static_cast<int>(tap[1]) & mask) * coarse.size +
                            (static_cast<int>(tap[0]) & mask);
                        v += tap[2] * coarse.colour[source * channels + c];
                    }
                    fine.colour[index * channels + c] = v;
                }
                fine.known[index] = true;
            }
        }
    }
    for (int index = 0; index < w * h; ++index) {
        if (!filled[index]) {
            for (int c = 0; c < channels; ++c) {
                image.pixels[static_cast<size_t>(index) * image.channels + c] = static_cast<unsigned char>(
                    levels[0].colour[static_cast<size_t>(index) * channels + c] + 0.5f);
            }
        }
    }
}

struct Set2 {
    Image colour, ambient, specular;
};

Set2 makeSet2() {
    const int n = kSet2Size;
    Plane height(n, n);
    Image colour(n, n, 4), specular(n, n, 3);
    std::vector<bool> visible(static_cast<size_t>(n) * n, false);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Colour, specular and height average the covered samples only (straight alpha), so an edge
            // texel is all leaf; alpha is the coverage.
            Rgb albedo{0, 0, 0};
            float shine = 0.0f, raised = 0.0f;
            int covered = 0;
            const float blotch = mottle(x + 0.5f, y + 0.5f, n, 12, 51);
            for (int j = 0; j < kSupersamples; ++j) {
                for (int i = 0; i < kSupersamples; ++i) {
                    const leaf::Surface s =
                        leaf::surface(x + (i + 0.5f) / kSupersamples, y + (j + 0.5f) / kSupersamples, blotch);
                    if (s.visible) {
                        albedo = albedo + s.albedo;
                        shine += s.specular;
                        raised += s.height;
                        ++covered;
                    }
                }
            }
            if (covered > 0) {
                height.at(x, y) = raised / covered;
                colour.setRgb(x, y, albedo * (1.0f / covered));
                specular.setRgb(x, y, grey(shine / covered));
                colour.texel(x, y)[3] = toByte(static_cast<float>(covered) / (kSupersamples * kSupersamples));
                visible[static_cast<size_t>(y) * n + x] = true;
            }
        }
    }
    Image ambient = greyImage(ambientOcclusion(height, 1.4f));
    fillInvisible(colour, visible);
    fillInvisible(ambient, visible);
    fillInvisible(specular, visible);
    return {colour, ambient, specular};
}

// ---------------------------------------------------------------------------------------------------------

bool writePng(const std::filesystem::path& path, const Image& image) {
    return stbi_write_png(path.string().c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), image.width * image.channels) != 0;
}

bool writeJpeg(const std::filesystem::path& path, const Image& image) {
    return stbi_write_jpg(path.string().c_str(), image.width, image.height, image.channels,
                          image.pixels.data(), kJpegQuality) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: generate_images OUTDIR" << std::endl;
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::cerr << "generate_images: cannot create " << outDir.string() << ": " << error.message()
                  << std::endl;
        return 1;
    }

    const Set1 set1 = makeSet1();
    const Set2 set2 = makeSet2();
    struct Output {
        const char* name;
        const Image& image;
        bool jpeg;
    };
    const Output outputs[] = {
        {"image_icon1.jpg", set1.colour, true},
        {"image_icon1_ambient.png", set1.ambient, false},
        {"image_icon1_specular.png", set1.specular, false},
        {"image_icon1_normals.png", set1.normals, false},
        {"image_icon2_w_transparency.png", set2.colour, false},
        {"image_icon2_w_transparency_ambient.png", set2.ambient, false},
        {"image_icon2_w_transparency_specular.png", set2.specular, false},
    };
    int status = 0;
    for (const Output& output : outputs) {
        const std::filesystem::path path = outDir / output.name;
        if (!(output.jpeg ? writeJpeg(path, output.image) : writePng(path, output.image))) {
            std::cerr << "generate_images: cannot write " << path.string() << std::endl;
            status = 1;
        }
    }
    return status;
}
