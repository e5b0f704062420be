// The committed shader pair against what the program feeds it: it builds without a word from the driver,
// and every uniform that start-up and drawScene set is active with the GL type of the setter used, as are
// the four vertex inputs with the meshes' component counts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/program_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/content_frames.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/shader_build.hpp"
#include "tests/support/text_file.hpp"

namespace {

GLuint compile(GLenum stage, const std::string& path, std::string& log) {
    const GLuint shader = compileShader(stage, readTextFile(path));
    log = shaderInfoLog(shader);
    return shader;
}

TEST(ContentShaderPair, CompilesAndLinksWithEmptyInfoLogs) {
    REQUIRE_GL_CONTEXT();
    std::string vertexLog;
    std::string fragmentLog;
    const GLuint vertex =
        compile(GL_VERTEX_SHADER, assetPath("Brightvale_Lighting_Maps_shader.vs"), vertexLog);
    const GLuint fragment =
        compile(GL_FRAGMENT_SHADER, assetPath("Brightvale_Lighting_Maps_shader.fs"), fragmentLog);
    GLint compiled = GL_FALSE;
    glGetShaderiv(vertex, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
    glGetShaderiv(fragment, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
    // Not even a warning.
    EXPECT_EQ(vertexLog, "");
    EXPECT_EQ(fragmentLog, "");

    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_EQ(programInfoLog(program), "");
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

const char* typeName(GLenum type) {
    switch (type) {
    case GL_FLOAT:
        return "float";
    case GL_FLOAT_VEC2:
        return "vec2";
    case GL_FLOAT_VEC3:
        return "vec3";
    case GL_FLOAT_MAT4:
        return "mat4";
    case GL_INT:
        return "int";
    case GL_SAMPLER_2D:
        return "sampler2D";
    }
    return "another type";
}

// Name to GL type of every variable active in the linked program, of the kind that countParameter counts
// and getActive describes: the uniforms, or the vertex inputs.
template <typename GetActive>
std::map<std::string, GLenum> activeVariables(GLuint program, GLenum countParameter, GetActive getActive) {
    GLint count = 0;
    glGetProgramiv(program, countParameter, &count);
    std::map<std::string, GLenum> variables;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActive(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        variables[std::string(name, static_cast<std::size_t>(length))] = type;
    }
    return variables;
}

// From recorded calls: each uniform name that a setter reached, with the GL type that setter implies. An
// integer set while the textures are loaded points a sampler at its unit.
void collectSetUniforms(const std::vector<GlCall>& calls, bool samplers, std::map<std::string, GLenum>& set,
                        std::set<std::string>& missing) {
    std::map<long long, std::string> names;
    for (const GlCall& call : calls) {
        if (call.name == "glGetUniformLocation") {
            const long long location = std::stoll(call.result);
            if (location < 0) {
                missing.insert(call.args[1]);
            }
            names[location] = call.args[1];
            continue;
        }
        GLenum type = 0;
        if (call.name == "glUniform1i") {
            type = samplers ? GL_SAMPLER_2D : GL_INT;
        } else if (call.name == "glUniform3f") {
            type = GL_FLOAT_VEC3;
        } else if (call.name == "glUniformMatrix4fv") {
            type = GL_FLOAT_MAT4;
        } else {
            continue;
        }
        const auto named = names.find(call.intArg(0));
        ASSERT_NE(named, names.end()) << call.name << " at a location never looked up";
        set[named->second] = type;
    }
}

class ContentShaderInterface : public frames::ContentShaderTest {};

TEST_F(ContentShaderInterface, EveryUniformTheProgramSetsIsActiveWithTheTypeOfItsSetter) {
    std::map<std::string, GLenum> set;
    std::set<std::string> missing;
    {
        // Start-up's uniforms: the samplers, pointed at their units as the textures are loaded.
        GlRecorder recorder;
        const StartupResources again;
        collectSetUniforms(recorder.calls(), true, set, missing);
    }
    {
        // Above type 3 the marker is drawn too, so objectType takes both of its values.
        lightingTuning.renderingType = 4;
        freezeSceneClockAt(0.5);
        GlRecorder recorder;
        render([&] { bindMaterialTextures(startup_->textures()); });
        collectSetUniforms(recorder.calls(), false, set, missing);
    }
    std::string missingNames;
    for (const std::string& name : missing) {
        missingNames += " " + name;
    }
    EXPECT_EQ(missingNames, "") << "looked up, but not active in the program";
    // The ten samplers, the three matrices, viewPos, the four light and four material members, and the two
    // integers.
    EXPECT_EQ(set.size(), 24u);

    const std::map<std::string, GLenum> active =
        activeVariables(program().programId, GL_ACTIVE_UNIFORMS, glGetActiveUniform);
    for (const auto& [name, type] : set) {
        const auto found = active.find(name);
        if (found == active.end()) {
            ADD_FAILURE() << name << " is set but not active";
            continue;
        }
        EXPECT_EQ(found->second, type)
            << name << " is a " << typeName(found->second) << ", set as a " << typeName(type);
    }
    // Nothing else: a uniform the program never sets would read zero forever.
    for (const auto& [name, type] : active) {
        EXPECT_EQ(set.count(name), 1u) << name << " (" << typeName(type) << ") is active but never set";
    }
}

TEST_F(ContentShaderInterface, VertexInputsSitAtTheMeshesLocationsWithTheirComponentCounts) {
    const GLuint program = this->program().programId;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    EXPECT_EQ(count, 4);
    std::map<GLint, GLenum> typeAtLocation;
    for (const auto& [name, type] : activeVariables(program, GL_ACTIVE_ATTRIBUTES, glGetActiveAttrib)) {
        typeAtLocation[glGetAttribLocation(program, name.c_str())] = type;
    }
    const GLenum vectorOf[] = {0, GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
    for (const GLuint vertexArray : {meshes().squareMesh.vertexArray, meshes().cubeMesh.vertexArray}) {
        glBindVertexArray(vertexArray);
        for (GLuint location = 0; location < 4; ++location) {
            GLint components = 0;
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
            ASSERT_GE(components, 1);
            ASSERT_LE(components, 4);
            EXPECT_EQ(typeAtLocation[static_cast<GLint>(location)], vectorOf[components])
                << "location " << location << " is a "
                << typeName(typeAtLocation[static_cast<GLint>(location)]);
        }
    }
    glBindVertexArray(0);
}

} // namespace
