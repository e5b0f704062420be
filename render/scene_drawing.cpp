// One frame's scene: ten spinning objects under a circling point light, and the light's marker.
#include "render/scene_drawing.hpp"

#include <cmath>

#include "gl/platform.hpp"
#include "gl/shader_program.hpp"
#include "input/program_state.hpp"
#include "scene/meshes.hpp"

// clang-format off
const std::array<Vec3, sceneObjectCount> objectPositions = {{
    { 0.0f,  0.0f,   0.0f},
    { 2.0f,  5.0f, -15.0f},
    {-1.5f, -2.2f,  -2.5f},
    {-3.8f, -2.0f, -12.3f},
    { 2.4f, -0.4f,  -3.5f},
    {-1.7f,  3.0f,  -7.5f},
    { 1.3f, -2.0f,  -2.5f},
    { 1.5f,  2.0f,  -2.5f},
    { 1.5f,  0.2f,  -1.5f},
    {-1.3f,  1.0f,  -1.5f},
}};

// Row i belongs with row i of objectPositions. rotateAboutAxis does not normalise, so any error in
// an axis's length slightly distorts the object as well as turning it.
const std::array<Vec3, sceneObjectCount> objectAxes = {{
    {-0.618f,  0.471f,  0.63f},
    { 0.061f, -0.979f,  0.193f},
    {-0.061f,  0.988f, -0.141f},
    { 0.849f, -0.328f,  0.413f},
    { 0.201f,  0.933f,  0.298f},
    {-0.488f,  0.859f, -0.154f},
    {-0.439f, -0.57f,  -0.695f},
    {-0.157f,  0.793f, -0.589f},
    { 0.424f,  0.727f,  0.541f},
    {-0.461f,  0.384f,  0.8f},
}};

// Shared by all ten objects while toggleM is 0. The CPU equations read the same values, so a
// change here reaches both.
const FixedMaterial fixedMaterial = {
    {0.95456815f, 0.4558037f,  0.30017674f},
    {0.99631304f, 0.49860096f, 0.31226495f},
    {0.4971616f,  0.49963212f, 0.49906477f},
};
// clang-format on

const Vec3 lightAmbient = {0.5f, 0.5f, 0.5f};
const Vec3 lightDiffuse = {0.5f, 0.5f, 0.5f};
// Also the colour that the CPU equations give the light's marker.
const Vec3 lightSpecular = {1.0f, 1.0f, 1.0f};

namespace {

constexpr float degreesToRadians = 0.017453292f;
// Each object is turned this much further than the one before it, so object 9 is 180 degrees ahead
// of object 0.
constexpr float objectPhaseDegrees = 20.0f;

} // namespace

// Builds the axis-angle matrix as the rows of n, then multiplies it onto m from the left. Matrices
// are stored row by row and act on column vectors. The angle is negated and the signs of the d
// terms are swapped to match, so the two cancel: for +90 degrees about z, d is -1, n[0][1] is -1
// and n[1][0] is 1, which takes x to y.
Mat4 rotateAboutAxis(const Mat4& m, float angle, Vec3 axis) {
    const float negated = -angle;
    const float c = static_cast<float>(std::cos(static_cast<double>(negated)));
    const float d = static_cast<float>(std::sin(static_cast<double>(negated)));
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float n[3][3] = {
        {t * x * x + c, t * x * y + d * z, t * x * z - d * y},
        {t * x * y - d * z, t * y * y + c, t * y * z + d * x},
        {t * x * z + d * y, t * y * z - d * x, t * z * z + c},
    };
    Mat4 result{};
    for (int k = 0; k < 3; ++k) {
        for (int col = 0; col < 4; ++col) {
            result[4 * k + col] = n[k][0] * m[col] + n[k][1] * m[4 + col] + n[k][2] * m[8 + col];
        }
    }
    // The rotation leaves the fourth row alone, so it is copied; result started as zeros and would
    // otherwise lose it.
    for (int col = 0; col < 4; ++col) {
        result[12 + col] = m[12 + col];
    }
    return result;
}

Mat4 projectionMatrix(float zoom) {
    // Half the field of view, in radians. For a zoom of 90 its tangent is 1, so the x scale is 1
    // and the y scale 1.333333. A zoom of 0 would divide by zero below.
    const float half = zoom * degreesToRadians * 0.5f;
    const float f = 1.0f / static_cast<float>(std::tan(static_cast<double>(half)));
    // The y scale is 1.333333 times the x scale: zoom is the horizontal field of view of a 4:3 view.
    return {
        f,    0.0f,          0.0f,       0.0f,        //
        0.0f, f * 1.333333f, 0.0f,       0.0f,        //
        0.0f, 0.0f,          -1.002002f, -0.2002002f, //
        0.0f, 0.0f,          -1.0f,      0.0f,        //
    };
}

// Stores the function, not a time. drawScene calls through it, so it must be set to a real
// function before the first frame.
void installSceneClock(SceneClock clock) {
    sceneClock = clock;
}

Vec3 lightPosition(SceneClock clock) {
    // Each coordinate takes a fresh clock reading and is computed in double before narrowing.
    const float x = static_cast<float>(std::sin(clock()) * static_cast<double>(1.1549369f) * 1.5);
    // The path is an ellipse at constant height: x swings about 1.73 either side of 0, and z about
    // 5.87 either side of -3, from roughly -8.87 to 2.87.
    const float z = static_cast<float>(std::cos(clock()) * static_cast<double>(1.9571513f) * 3.0 - 3.0);
    return {x, lightHeight, z};
}

Mat4 lampMatrix(Vec3 light) {
    // The height is taken from lightHeight rather than light.y; lightPosition returns that same
    // height. There is no scaling, so the marker is the cube mesh at its own size.
    return translationMatrix({light.x, lightHeight, light.z});
}

Mat4 objectModelMatrix(unsigned i, SceneClock clock) {
    // The clock's seconds are used directly as radians, so an object turns once in about 6.28
    // seconds. At clock 0, object 3 stands at 3 * 20 = 60 degrees, about 1.047 radians.
    const float angle =
        static_cast<float>(clock()) + static_cast<float>(i) * objectPhaseDegrees * degreesToRadians;
    Mat4 model = rotateAboutAxis(identityMatrix(), angle, objectAxes[i]);
    const Vec3 p = objectPositions[i];
    const float offset[3] = {p.x, p.y, p.z};
    // Multiplies by a translation from the left without building it. The rotation's last row is
    // (0, 0, 0, 1), so only the fourth column changes, and the object spins about its own origin
    // before being moved into place.
    for (int k = 0; k < 3; ++k) {
        for (int col = 0; col < 4; ++col) {
            model[4 * k + col] += offset[k] * model[12 + col];
        }
    }
    return model;
}

void drawScene(const ShaderProgram& program, const SquareMesh& squareMesh, const CubeMesh& cubeMesh,
               const MaterialPresets& presets) {
    // Only the function is held here. Each objectModelMatrix call reads the time afresh, so with a
    // running clock the objects are drawn at slightly different moments.
    const SceneClock clock = sceneClock;
    const Mat4 view = camera.viewMatrix();
    const Mat4 projection = projectionMatrix(camera.zoom);
    // Worked out once, so the position the objects are lit from and the marker's matrix agree
    // within the frame.
    const Vec3 light = lightPosition(clock);
    const Mat4 lamp = lampMatrix(light);

    // Looked up every frame: nothing is cached.
    const GLint modelLoc = program.uniformLocation("model");
    const GLint viewLoc = program.uniformLocation("view");
    const GLint projectionLoc = program.uniformLocation("projection");
    const GLint lightPositionLoc = program.uniformLocation("light.position");
    const GLint lightAmbientLoc = program.uniformLocation("light.ambient");
    const GLint lightDiffuseLoc = program.uniformLocation("light.diffuse");
    const GLint lightSpecularLoc = program.uniformLocation("light.specular");
    const GLint materialAmbientLoc = program.uniformLocation("material.ambient");
    const GLint materialDiffuseLoc = program.uniformLocation("material.diffuse");
    const GLint materialSpecularLoc = program.uniformLocation("material.specular");
    const GLint materialShinyNessLoc = program.uniformLocation("material.shinyNess");
    const GLint viewPosLoc = program.uniformLocation("viewPos");

    program.setUniformMat4(viewLoc, view);
    program.setUniformMat4(projectionLoc, projection);
    program.setUniformVec3(lightPositionLoc, light.x, light.y, light.z);
    program.setUniformVec3(lightAmbientLoc, lightAmbient.x, lightAmbient.y, lightAmbient.z);
    program.setUniformVec3(lightDiffuseLoc, lightDiffuse.x, lightDiffuse.y, lightDiffuse.z);
    program.setUniformVec3(lightSpecularLoc, lightSpecular.x, lightSpecular.y, lightSpecular.z);
    program.setUniformVec3(viewPosLoc, camera.position.x, camera.position.y, camera.position.z);

    const LightingTuning& tuning = lightingTuning;
    program.setUniformInt(program.uniformLocation("renderingType"), tuning.renderingType);
    const GLint objectTypeLoc = program.uniformLocation("objectType");
    // Set on each frame because uniforms keep their values: the marker at the end of the previous
    // frame may have left this at 0.
    program.setUniformInt(objectTypeLoc, 1);

    const bool cubes = inputFlags.toggleS != 0;
    // The indices and the vertex array must come from the same mesh, so both follow the one flag.
    const MeshIndices& objectIndices = cubes ? cubeMesh.indices : squareMesh.indices;
    glBindVertexArray(cubes ? cubeMesh.vertexArray : squareMesh.vertexArray);

    for (unsigned i = 0; i < sceneObjectCount; ++i) {
        if (inputFlags.toggleM == 0) {
            const float s = tuning.specularShinyness;
            const FixedMaterial& m = fixedMaterial;
            program.setUniformVec3(materialAmbientLoc, m.ambient.x, m.ambient.y, m.ambient.z);
            program.setUniformVec3(materialDiffuseLoc, m.diffuse.x, m.diffuse.y, m.diffuse.z);
            program.setUniformVec3(materialSpecularLoc, m.specular.x, m.specular.y, m.specular.z);
            // The uniform is a vector, so the single tuned exponent fills all three components; a
            // preset supplies its own three.
            program.setUniformVec3(materialShinyNessLoc, s, s, s);
        } else {
            const MaterialPreset& m = presets[i];
            program.setUniformVec3(materialAmbientLoc, m.ambient.x, m.ambient.y, m.ambient.z);
            program.setUniformVec3(materialDiffuseLoc, m.diffuse.x, m.diffuse.y, m.diffuse.z);
            program.setUniformVec3(materialSpecularLoc, m.specular.x, m.specular.y, m.specular.z);
            program.setUniformVec3(materialShinyNessLoc, m.shinyNess.x, m.shinyNess.y, m.shinyNess.z);
        }
        // Must be set before drawMesh, which draws with whatever matrix the uniform then holds.
        program.setUniformMat4(modelLoc, objectModelMatrix(i, clock));
        drawMesh(objectIndices);
    }

    // The unlit types 1 to 3 show no light marker.
    if (tuning.renderingType > 3) {
        program.setUniformInt(objectTypeLoc, 0);
        // The marker is a cube even when the objects are squares, so the cube's vertex array is
        // bound again here.
        glBindVertexArray(cubeMesh.vertexArray);
        program.setUniformMat4(modelLoc, lamp);
        drawMesh(cubeMesh.indices);
    }
}
