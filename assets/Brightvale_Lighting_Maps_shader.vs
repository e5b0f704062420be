#version 330 core
// Carries each vertex to world space, where the fragment stage does all of its lighting.

layout (location = 0) in vec3 aPosition;
layout (location = 1) in vec3 aColour;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec3 aNormal;

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;

out vec3 worldPosition;
out vec3 worldNormal; // not normalised here: the fragment stage normalises after interpolation
out vec3 vertexColour;
out vec2 texCoord;

void main()
{
    vec4 world = model * vec4(aPosition, 1.0);
    worldPosition = world.xyz;
    // The normal matrix keeps normals perpendicular to their surface under any non-uniform scale or
    // shear; the model matrices here are rigid, but the shader should not depend on that. A handful of
    // vertices per draw makes the per-vertex inverse cheap.
    worldNormal = mat3(transpose(inverse(model))) * aNormal;
    vertexColour = aColour;
    texCoord = aTexCoord;
    gl_Position = projection * view * world;
}
