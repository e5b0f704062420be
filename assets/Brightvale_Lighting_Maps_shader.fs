#version 330 core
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
    vec3 shinyNess;
};
struct MaterialTextureSet {
    sampler2D texture;
    sampler2D ambient;
    sampler2D diffuse;
    sampler2D specular;
    sampler2D normalMap;
};

in vec3 vertexColour;
out vec4 fragColour;

uniform vec3 viewPos;
uniform Light light;
uniform Material material;
uniform MaterialTextureSet mtrlTex1;
uniform MaterialTextureSet mtrlTex2;
uniform int renderingType;
uniform int objectType;

void main()
{
    fragColour = vec4(vertexColour, 1.0);
}
