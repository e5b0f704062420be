#version 330 core
// Carries each vertex to world space, where the fragment stage does all of its lighting, and hands that
// stage the values that stay the same for a whole draw.

layout (location = 0) in vec3 aPosition;
layout (location = 1) in vec3 aColour;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec3 aNormal;

struct Light {
    vec3 position;
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
};
struct Material {
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
    vec3 shinyNess; // the exponent, three times over
};

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
uniform vec3 viewPos;
uniform Light light;
uniform Material material;
uniform int objectType;

out vec3 worldPosition;
out vec3 worldNormal; // not normalised here: the fragment stage normalises after interpolation
out vec3 vertexColour;
out vec2 texCoord;

// The draw's own values, flat: the same at every vertex, so every fragment gets them as they are.
flat out vec3 eyePosition; // viewPos
flat out vec3 lightPosition;
flat out vec3 lightAmbient;
flat out vec3 lightDiffuse;
flat out vec3 lightSpecular;
flat out vec3 materialAmbient;
flat out vec3 materialDiffuse;
flat out vec3 materialSpecular;
flat out float shininess; // the exponent s = max(material.shinyNess.x, 1): the floor keeps pow defined
flat out int isMarker;    // 1 for the light's marker (objectType 0)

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

    eyePosition = viewPos;
    lightPosition = light.position;
    lightAmbient = light.ambient;
    lightDiffuse = light.diffuse;
    lightSpecular = light.specular;
    materialAmbient = material.ambient;
    materialDiffuse = material.diffuse;
    materialSpecular = material.specular;
    shininess = max(material.shinyNess.x, 1.0);
    isMarker = objectType == 0 ? 1 : 0;
}
