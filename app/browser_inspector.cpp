// The page's pixel inspector: the equations at a picked pixel, the GPU's pixel there, the vectors drawn.
#include "app/browser_inspector.hpp"

#include <glad/gl.h>

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "app/browser_page.hpp"
#include "app/startup.hpp"
#include "input/camera.hpp"
#include "input/program_state.hpp"
#include "render/material_sampling.hpp"
#include "render/pixel_equations.hpp"
#include "render/scene_raycast.hpp"

// Module.inspection: the record of the last pick or remake, or null once cleared; Module.onInspection is
// told each.
EM_JS(void, tellInspection, (const char* record), {
    Module['inspection'] = record ? JSON.parse(UTF8ToString(record)) : null;
    if (Module['onInspection']) {
        Module['onInspection'](Module['inspection']);
    }
});

namespace {

using namespace raycast;

// The vectors' length in world units, and their lines' width in pixels.
constexpr double vectorLength = 0.4;
constexpr double lineWidth = 3.0;
constexpr int vectorCount = 5;
// N, L, V, R, H: the page's legend (app/web/page_inspector.js) names the same colours.
constexpr std::array<std::array<float, 3>, vectorCount> vectorColours = {{
    {1.0f, 0.9f, 0.0f},  // N yellow
    {1.0f, 0.15f, 0.1f}, // L red
    {0.0f, 0.9f, 1.0f},  // V cyan: toward the eye, so it shows as the square at the point
    {1.0f, 0.0f, 1.0f},  // R magenta
    {0.1f, 1.0f, 0.25f}, // H green
}};

// What the page inspects: a window pixel (x from the left, y from the bottom) and, where it showed an object,
// the object's surface point there, which the vectors and the remakes follow as the object turns.
struct Inspection {
    bool active = false;
    int x = 0;
    int y = 0;
    bool onSurface = false;
    SurfacePoint point;
    int toggleS = 0;
    bool readBack = false; // the next frame's GPU pixel is read and the record written
};
Inspection inspection;

// The material images decoded again at the first pick: the page's run keeps no copies of its own.
std::optional<pixel::MaterialImageCopies> images;

// The moment the record is worked out at: the frame's.
double recordMoment = 0.0;
double recordClock() {
    return recordMoment;
}

const pixel::MaterialImageCopies& materialImages() {
    if (!images) {
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        images = pixel::decodeMaterialImages(maxSize);
    }
    return *images;
}

pixel::PixelEquation equationAt(int x, int y, const pixel::PixelScene& scene) {
    const pixel::MaterialImageCopies& copies = materialImages();
    return pixel::inspectPixel(x, y, scene, [&copies, x, y](const SurfaceHit& hit) {
        return pixel::sampleMaterials(copies, hit, x, y);
    });
}

// The record as JSON text, numbers written to six significant digits.
struct RecordText {
    std::string text;

    void raw(const char* s) { text += s; }
    void key(const char* name) {
        if (text.size() > 1 && text.back() != '{' && text.back() != '[') {
            text += ',';
        }
        text += '"';
        text += name;
        text += "\":";
    }
    void number(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", std::isfinite(v) ? v : 0.0);
        text += buffer;
    }
    void field(const char* name, double v) {
        key(name);
        number(v);
    }
    void field(const char* name, const char* s) {
        key(name);
        text += '"';
        text += s;
        text += '"';
    }
    void field(const char* name, const D3& v) {
        key(name);
        text += '[';
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                text += ',';
            }
            number(v[i]);
        }
        text += ']';
    }
    void field(const char* name, const std::array<int, 3>& v) {
        field(name, D3{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
    }
    void null(const char* name) {
        key(name);
        text += "null";
    }
    // A record of named numbers, or of named vectors.
    template <typename Value>
    void group(const char* name, std::initializer_list<std::pair<const char*, Value>> members) {
        key(name);
        text += '{';
        for (const auto& [member, value] : members) {
            field(member, value);
        }
        text += '}';
    }
};

std::array<int, 3> toBytes(const D3& c) {
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<int>(std::lround(std::clamp(c[i], 0.0, 1.0) * 255.0));
    }
    return out;
}

double degreesBetween(const D3& a, const D3& b) {
    return std::acos(std::clamp(dot(a, b), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

const char* const imageNames[pixel::materialImageCount] = {
    "mtrlTex1.texture", "mtrlTex1.ambient", "mtrlTex1.specular", "mtrlTex1.normalMap",
    "mtrlTex2.texture", "mtrlTex2.ambient", "mtrlTex2.specular", "mtrlTex2.normalMap"};
const char* const imageRoles[pixel::materialImageCount] = {
    "colour",       "ambient",       "specular",           "normal map", "leaf colour and alpha",
    "leaf ambient", "leaf specular", "leaf height (alpha)"};

std::string recordOf(const pixel::PixelEquation& e, const pixel::PixelScene& scene, int x, int y,
                     const unsigned char* gpu) {
    RecordText r;
    r.raw("{");
    r.field("x", x);
    r.field("y", raycast::windowHeight - 1 - y);
    r.field("type", e.renderingType);
    r.field("seconds", recordMoment);
    const bool lit = e.subject == pixel::PixelSubject::object && e.renderingType >= 4;
    r.field("exponent", e.subject == pixel::PixelSubject::object
                            ? e.exponent
                            : std::max(static_cast<double>(scene.shininess), 1.0));
    const char* const subjects[] = {"background", "object", "marker"};
    r.field("subject", subjects[static_cast<int>(e.subject)]);
    std::array<int, 3> colour = toBytes(e.colour);
    if (e.subject == pixel::PixelSubject::background) {
        colour = toBytes({clearColour[0], clearColour[1], clearColour[2]});
    }
    if (e.subject == pixel::PixelSubject::object) {
        r.field("object", e.object);
        r.field("shape", e.cube ? "cube" : "square");
        r.key("material");
        r.raw("{");
        r.field("kind", e.material.presetRow >= 0 ? "preset" : "fixed");
        if (e.material.presetRow >= 0) {
            r.field("row", e.material.presetRow);
        }
        r.field("ambient", e.material.ambient);
        r.field("diffuse", e.material.diffuse);
        r.field("specular", e.material.specular);
        r.field("shininess", e.material.shininess);
        r.raw("}");
    }
    if (e.subject != pixel::PixelSubject::background) {
        r.field("position", e.position);
        r.field("normal", e.normal);
        if (e.renderingType == 9 || e.renderingType == 11) {
            r.field("mappedNormal", e.mappedNormal);
        }
        r.field("L", e.l);
        r.field("V", e.v);
        r.field("R", e.r);
        r.field("H", e.h);
        r.field("lightReaches", e.lightReaches ? 1.0 : 0.0);
        r.group<double>("dots", {{"NL", e.nDotL}, {"RV", e.rDotV}, {"NH", e.nDotH}});
    }
    struct Angle {
        const char* name;
        const D3& a;
        const D3& b;
    };
    const Angle angles[] = {{"NL", e.mappedNormal, e.l},
                            {"NV", e.mappedNormal, e.v},
                            {"RV", e.r, e.v},
                            {"NH", e.mappedNormal, e.h},
                            {"LV", e.l, e.v}};
    r.key("angles");
    r.raw("{");
    for (const Angle& angle : angles) {
        if (lit) {
            r.field(angle.name, degreesBetween(angle.a, angle.b));
        } else {
            r.null(angle.name);
        }
    }
    r.raw("}");
    r.key("texels");
    r.raw("[");
    for (int image = 0; image < pixel::materialImageCount; ++image) {
        if (pixel::reads(e.readMask, static_cast<pixel::MaterialImage>(image))) {
            const pixel::TexelRead& t = e.samples.texels[static_cast<std::size_t>(image)];
            r.raw(r.text.back() == '[' ? "{" : ",{");
            r.field("image", imageNames[image]);
            r.field("role", imageRoles[image]);
            r.field("rgb", t.rgb);
            r.field("alpha", t.alpha);
            r.raw("}");
        }
    }
    r.raw("]");
    if (e.subject == pixel::PixelSubject::object) {
        r.field("ka", e.ka);
        r.field("kd", e.kd);
        r.field("ks", e.ks);
        r.group<double>("factors", {{"diffuse", e.diffuseFactor}, {"specular", e.specularFactor}});
        r.group<D3>("terms", {{"ambient", e.ambient}, {"diffuse", e.diffuse}, {"specular", e.specular}});
        r.field("sum", e.colour);
    }
    r.field("colour", colour);
    if (gpu != nullptr) {
        const std::array<int, 3> drawn = {gpu[0], gpu[1], gpu[2]};
        r.field("gpu", drawn);
        int difference = 0;
        for (int i = 0; i < 3; ++i) {
            difference = std::max(difference, std::abs(drawn[i] - colour[i]));
        }
        r.field("difference", difference);
    } else {
        r.null("gpu");
        r.null("difference");
    }
    r.raw("}");
    return r.text;
}

// The scene of the frame just drawn at column x, its clock standing at the frame's moment.
pixel::PixelScene sceneOfFrame(int x) {
    recordMoment = sceneClock != nullptr ? sceneClock() : 0.0;
    pixel::PixelScene scene = pagePixelScene(x);
    scene.clock = recordClock;
    return scene;
}

// Takes the object's point under the pixel, for the vectors and the remakes to follow.
void anchorAt(int x, int y) {
    const pixel::PixelScene scene = sceneOfFrame(x);
    const pixel::PixelEquation e = equationAt(x, y, scene);
    inspection.onSurface = e.subject != pixel::PixelSubject::background;
    inspection.point = {e.hit.object, e.hit.triangle, e.hit.b1, e.hit.b2};
    inspection.toggleS = scene.toggleS;
}

// Where the followed point is now; false when it has none or it lies behind the camera.
bool followedPoint(SurfaceHit& hit, double& wx, double& wy) {
    if (!inspection.onSurface || inspection.toggleS != inputFlags.toggleS || sceneClock == nullptr) {
        return false;
    }
    recordMoment = sceneClock();
    hit = surfaceAt(inspection.point, recordClock, inspection.toggleS);
    return projectToWindow(hit.position, wx, wy);
}

// The overlay's GL objects, made in the run's context at the first frame that needs them and deleted as
// the run ends (releaseInspectorOverlay); a new run makes them again.
struct OverlayGl {
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
};
OverlayGl overlay;

constexpr int floatsPerVertex = 5; // window position in NDC, colour
constexpr int vertexCount = vectorCount * 6;

GLuint compiled(GLenum stage, const char* text) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

bool overlayReady() {
    if (overlay.program != 0 && glIsProgram(overlay.program) == GL_TRUE) {
        return true;
    }
    const GLuint vertex = compiled(GL_VERTEX_SHADER, "#version 300 es\n"
                                                     "in vec2 position;\n"
                                                     "in vec3 colour;\n"
                                                     "out vec3 lineColour;\n"
                                                     "void main() {\n"
                                                     "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                                     "    lineColour = colour;\n"
                                                     "}\n");
    const GLuint fragment = compiled(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                         "precision mediump float;\n"
                                                         "in vec3 lineColour;\n"
                                                         "out vec4 fragColour;\n"
                                                         "void main() {\n"
                                                         "    fragColour = vec4(lineColour, 1.0);\n"
                                                         "}\n");
    overlay.program = glCreateProgram();
    glAttachShader(overlay.program, vertex);
    glAttachShader(overlay.program, fragment);
    glBindAttribLocation(overlay.program, 0, "position");
    glBindAttribLocation(overlay.program, 1, "colour");
    glLinkProgram(overlay.program);
    // The program keeps what it linked.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(overlay.program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(overlay.program);
        overlay = OverlayGl{};
        return false;
    }
    glGenVertexArrays(1, &overlay.vertexArray);
    glGenBuffers(1, &overlay.buffer);
    glBindVertexArray(overlay.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, overlay.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * floatsPerVertex * vertexCount, nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(float) * floatsPerVertex, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(float) * floatsPerVertex,
                          reinterpret_cast<const void*>(sizeof(float) * 2));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    return true;
}

// One vector as a quad lineWidth wide from window point a to b (V, which points at the eye, as a square).
void putQuad(float* out, double ax, double ay, double bx, double by, const std::array<float, 3>& colour) {
    double dx = bx - ax;
    double dy = by - ay;
    const double length = std::hypot(dx, dy);
    double nx = 0.0;
    double ny = 0.0;
    if (length < lineWidth) {
        // A square of twice the width, centred on the point.
        ax -= lineWidth;
        bx = ax + 2.0 * lineWidth;
        by = ay;
        dx = bx - ax;
        dy = 0.0;
        ny = lineWidth;
    } else {
        nx = -dy / length * lineWidth * 0.5;
        ny = dx / length * lineWidth * 0.5;
    }
    const double corners[6][2] = {{ax - nx, ay - ny}, {bx - nx, by - ny}, {bx + nx, by + ny},
                                  {ax - nx, ay - ny}, {bx + nx, by + ny}, {ax + nx, ay + ny}};
    for (int v = 0; v < 6; ++v) {
        float* vertex = out + v * floatsPerVertex;
        vertex[0] = static_cast<float>(2.0 * corners[v][0] / raycast::windowWidth - 1.0);
        vertex[1] = static_cast<float>(2.0 * corners[v][1] / raycast::windowHeight - 1.0);
        vertex[2] = colour[0];
        vertex[3] = colour[1];
        vertex[4] = colour[2];
    }
}

void drawVectors() {
    SurfaceHit hit;
    double wx = 0.0;
    double wy = 0.0;
    if (!followedPoint(hit, wx, wy)) {
        return;
    }
    const pixel::PixelScene scene = pagePixelScene(static_cast<int>(wx));
    const int px = static_cast<int>(std::floor(wx));
    const int py = static_cast<int>(std::floor(wy));
    const pixel::MaterialImageCopies& copies = materialImages();
    const pixel::SceneLight light = pixel::sceneLight(recordClock);
    const pixel::SurfaceMaterial material =
        hit.object == markerObject ? pixel::SurfaceMaterial{}
                                   : pixel::objectMaterial(hit.object, scene.toggleM, scene.shininess);
    std::optional<pixel::PixelEquation> e =
        pixel::shadeHit(scene.renderingType, hit, light, widen(camera.position), material,
                        pixel::sampleMaterials(copies, hit, px, py));
    if (!e) {
        // The cut-out discards the leaf here now: the surface's own vectors, without the map's.
        e = pixel::shadeHit(1, hit, light, widen(camera.position), material, {});
    }
    const D3 directions[vectorCount] = {e->mappedNormal, e->l, e->v, e->r, e->h};
    std::array<float, floatsPerVertex * vertexCount> vertices{};
    int quads = 0;
    // V's square last, over the point where the other lines start.
    for (const int i : {0, 1, 3, 4, 2}) {
        double ex = 0.0;
        double ey = 0.0;
        if (!projectToWindow(add(hit.position, scale(directions[i], vectorLength)), ex, ey)) {
            continue;
        }
        putQuad(&vertices[static_cast<std::size_t>(quads * 6 * floatsPerVertex)], wx, wy, ex, ey,
                vectorColours[static_cast<std::size_t>(i)]);
        ++quads;
    }
    if (quads == 0 || !overlayReady()) {
        return;
    }
    // Over everything the frame drew; the frames set the state they rely on again, but for these two.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(overlay.program);
    glBindVertexArray(overlay.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, overlay.buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(float) * floatsPerVertex * 6 * quads),
                    vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, quads * 6);
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void writeRecord(const unsigned char* gpu) {
    const pixel::PixelScene scene = sceneOfFrame(inspection.x);
    const pixel::PixelEquation e = equationAt(inspection.x, inspection.y, scene);
    tellInspection(recordOf(e, scene, inspection.x, inspection.y, gpu).c_str());
}

} // namespace

void inspectDrawnFrame() {
    if (!inspection.active) {
        return;
    }
    // The squares became cubes or back: the point is taken again from the same pixel.
    if (inspection.toggleS != inputFlags.toggleS) {
        anchorAt(inspection.x, inspection.y);
        inspection.readBack = true;
    }
    if (inspection.readBack) {
        inspection.readBack = false;
        // Before the vectors are drawn over it, from the frame the page is about to show.
        unsigned char gpu[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(inspection.x, inspection.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, gpu);
        writeRecord(gpu);
    }
    drawVectors();
}

void releaseInspectorOverlay() {
    if (overlay.program != 0) {
        glDeleteProgram(overlay.program);
        glDeleteVertexArrays(1, &overlay.vertexArray);
        glDeleteBuffers(1, &overlay.buffer);
    }
    overlay = OverlayGl{};
}

extern "C" {

// Inspects the program's buffer pixel (x, y), x from the left and y from the top: Module.inspection at
// once from the equations, then again with the GPU's pixel after the next frame.
EMSCRIPTEN_KEEPALIVE void pageInspectPixel(int x, int y) {
    if (x < 0 || x >= raycast::windowWidth || y < 0 || y >= raycast::windowHeight) {
        return;
    }
    inspection.active = true;
    inspection.x = x;
    inspection.y = raycast::windowHeight - 1 - y;
    anchorAt(inspection.x, inspection.y);
    inspection.readBack = true;
    writeRecord(nullptr);
}

// The inspection made again where its point is now (the picture runs): the record after the next frame.
EMSCRIPTEN_KEEPALIVE void pageRemakeInspection() {
    if (!inspection.active) {
        return;
    }
    SurfaceHit hit;
    double wx = 0.0;
    double wy = 0.0;
    if (followedPoint(hit, wx, wy) && wx >= 0.0 && wx < raycast::windowWidth && wy >= 0.0 &&
        wy < raycast::windowHeight) {
        inspection.x = static_cast<int>(wx);
        inspection.y = static_cast<int>(wy);
    }
    inspection.readBack = true;
}

EMSCRIPTEN_KEEPALIVE void pageClearInspection() {
    inspection = Inspection{};
    tellInspection(nullptr);
}

} // extern "C"
