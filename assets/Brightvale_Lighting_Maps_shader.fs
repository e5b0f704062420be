#version 330 core
// Eleven rendering types, one step of real-time lighting each, and the light's marker (objectType 0).
//
// Lighting happens in world space, per fragment:
//   P  = worldPosition                V = normalize(viewPos - P)        L = normalize(light.position - P)
//   N  = normalize(worldNormal), turned toward the viewer: N = -N where dot(N, V) < 0
//   s  = max(material.shinyNess.x, 1)  (all three components hold the exponent; the floor keeps pow defined)
//
//   ambient   A = light.ambient  * Ka
//   diffuse   D = light.diffuse  * Kd * max(dot(N, L), 0)                              (Lambert)
//   Phong     S = light.specular * Ks * pow(max(dot(R, V), 0), s),  R = reflect(-L, N)
//   Blinn     S = light.specular * Ks * pow(max(dot(N, H), 0), s),  H = normalize(L + V)
//   S = 0 wherever dot(N, L) <= 0: a surface that the light does not reach has no highlight.
//   The light has no distance attenuation: the program gives it none.
//
//   type  colour                                    Ka, Kd, Ks
//    1    vertexColour                              unlit
//    2    C1 = mtrlTex1.texture                     unlit
//    3    mix(C1, C2.rgb, C2.a), C2 = mtrlTex2.texture, its alpha lays it over set 1; unlit
//    4    A                                         material.ambient
//    5    A + D                                     + material.diffuse
//    6    A + D + S(Phong)                          + material.specular, s
//    7    A + D + S(Blinn)                          as type 6, the same exponent s
//    8    A + D + S(Blinn), lighting maps           Kd = mtrlTex1.diffuse, Ka = O * Kd with the occlusion
//                                                   O = mtrlTex1.ambient, Ks = mtrlTex1.specular
//    9    type 8 with N from mtrlTex1.normalMap     (see "Normal maps"; D and S need dot(Ng, L) > 0 too)
//   10    type 8's equation with set 2's maps       Kd = mtrlTex2.diffuse (rgb), O = mtrlTex2.ambient,
//         (geometric N), and the fragment is        Ks = mtrlTex2.specular
//         discarded where mtrlTex2.diffuse.a < 0.5
//   11    the full model: set 1 normal mapped, with set 2's leaf laid over it by a = mtrlTex2.diffuse.a:
//         Kd, O, Ks = mix(set 1's, set 2's, a); N = normalize(TBN * mix(n1, (0, 0, 1), a)), n1 set 1's
//         decoded normal, so the leaf hides set 1's relief; then the leaf's rim is bump mapped with the
//         height h = 0.01 * mtrlTex2.normalMap.a (world units), read two mipmap levels blurrier:
//         N = normalize(N - grad h), grad h the gradient of h along the surface. (Set 2 has no normal map:
//         that unit holds set 2's own image, whose alpha serves as the leaf's height.) A + D + S(Blinn)
//   marker  light.specular, unlit: the colour the light's highlights show
//
// Blinn-Phong keeps Phong's exponent. The angle between N and H is about half the angle between R and V, so
// near the peak dot(N, H)^s is about dot(R, V)^(s / 4): with the same s the highlight is visibly wider, and
// multiplying s by four would make the two nearly alike. Keeping s shows the difference, and the exponent
// that Shift+Control tunes means the same on both types.
//
// Normal maps: a texel decodes as n = (texel * 255 - 128) / 127, so the flat texel (128, 128, 255) is
// exactly (0, 0, 1). n is tangent space: x along increasing s, y along increasing t, z along N. With no
// tangent attribute, the frame comes from screen-space derivatives of P and the texture coordinate: T and B
// are the directions in which s and t grow across the surface, made perpendicular to N; they follow the
// texture's own orientation, mirrored or not. The light reaches only the side of the surface that it is on:
// diffuse and specular vanish where dot(Ng, L) <= 0 for the unperturbed normal Ng.
//
// Gamma: colours are used as stored. The textures are uploaded as plain RGB/RGBA and the framebuffer is not
// sRGB, so texels, material colours and output are all display values, and the lighting sums them without
// linearising. The material presets and light colours were tuned by eye in exactly that space; converting
// to linear light would change what every preset looks like, and it would cost two pow() calls per colour on
// a CPU rasteriser. The price is the usual one: the terminator of N.L looks harsher than in linear light.
//
// Each type computes only what it shows: the switch on the uniform renderingType comes before any work, so
// a GPU runs one case per fragment. (A CPU rasteriser that runs every branch under a lane mask, as Mesa 22's
// llvmpipe does, pays for all the cases in the shader whichever it takes.)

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
struct MaterialTextureSet {
    sampler2D texture;
    sampler2D ambient;
    sampler2D diffuse;
    sampler2D specular;
    sampler2D normalMap;
};

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 vertexColour;
in vec2 texCoord;

out vec4 fragColour;

uniform vec3 viewPos;
uniform Light light;
uniform Material material;
uniform MaterialTextureSet mtrlTex1;
uniform MaterialTextureSet mtrlTex2;
uniform int renderingType;
uniform int objectType;

const float cutoutAlpha = 0.5;
const float leafThickness = 0.01; // world units; the objects are one unit across
const float rimBlur = 2.0;        // mipmap levels of extra blur for the leaf's height

// normalize() of a zero vector is undefined (NaN on most drivers); this returns zero instead.
vec3 safeNormalize(vec3 v)
{
    return v * inversesqrt(max(dot(v, v), 1e-24));
}

float shininess()
{
    return max(material.shinyNess.x, 1.0);
}

// The interpolated normal, turned toward the viewer. Culling lets only front faces through, and a square's
// front is its -z side while its normal attribute says +z: lit as given, the visible side would be lit from
// behind. Turning the normal lights whichever side is seen, and leaves the cube's outward normals as they are.
vec3 viewerFacingNormal(vec3 V)
{
    vec3 N = safeNormalize(worldNormal);
    return dot(N, V) < 0.0 ? -N : N;
}

float lambert(vec3 N, vec3 L)
{
    return max(dot(N, L), 0.0);
}

float phong(vec3 N, vec3 L, vec3 V)
{
    if (dot(N, L) <= 0.0) {
        return 0.0;
    }
    vec3 R = reflect(-L, N);
    return pow(max(dot(R, V), 0.0), shininess());
}

float blinnPhong(vec3 N, vec3 L, vec3 V)
{
    if (dot(N, L) <= 0.0) {
        return 0.0;
    }
    // L + V is zero only with the light exactly behind the surface point from the eye, already excluded
    // above unless N is degenerate; safeNormalize covers that case too.
    vec3 H = safeNormalize(L + V);
    return pow(max(dot(N, H), 0.0), shininess());
}

// The gradient along the surface of a quantity f that changes by dfdx and dfdy between neighbouring pixels:
// the vector g in the surface plane with dot(g, dp) = dfdx and dot(g, dq) = dfdy, where dp and dq are the
// steps in world position between the same pixels. Zero where the surface is seen exactly edge-on.
vec3 surfaceGradient(vec3 Ng, float dfdx, float dfdy)
{
    vec3 dp = dFdx(worldPosition);
    vec3 dq = dFdy(worldPosition);
    vec3 dqPerp = cross(dq, Ng);
    vec3 dpPerp = cross(Ng, dp);
    float det = dot(dp, dqPerp);
    float inverseDet = det != 0.0 ? 1.0 / det : 0.0;
    return (dqPerp * dfdx + dpPerp * dfdy) * inverseDet;
}

// Columns T, B, Ng: unit vectors in the surface along increasing s and t, and the surface normal. They
// follow the texture's own orientation, mirrored or not, so +x of a normal map points along +s and +y
// along +t on every face.
mat3 tangentFrame(vec3 Ng)
{
    vec2 duvdx = dFdx(texCoord);
    vec2 duvdy = dFdy(texCoord);
    vec3 T = surfaceGradient(Ng, duvdx.x, duvdy.x);
    vec3 B = surfaceGradient(Ng, duvdx.y, duvdy.y);
    T = safeNormalize(T - Ng * dot(Ng, T));
    B = safeNormalize(B - Ng * dot(Ng, B));
    return mat3(T, B, Ng);
}

vec3 decodeNormal(vec3 texel)
{
    return (texel * 255.0 - 128.0) / 127.0;
}

// Ambient from the occlusion map, Lambert diffuse and a Blinn-Phong highlight; N may be perturbed, Ng is the
// surface's own normal.
vec3 shadeWithMaps(vec3 Kd, vec3 occlusion, vec3 Ks, vec3 N, vec3 Ng, vec3 V, vec3 L)
{
    vec3 colour = light.ambient * occlusion * Kd;
    if (dot(Ng, L) > 0.0) {
        colour += light.diffuse * Kd * lambert(N, L) + light.specular * Ks * blinnPhong(N, L, V);
    }
    return colour;
}

vec3 unlit(int type)
{
    if (type == 1) {
        return vertexColour;
    }
    vec3 colour = texture(mtrlTex1.texture, texCoord).rgb;
    if (type == 3) {
        vec4 decal = texture(mtrlTex2.texture, texCoord);
        colour = mix(colour, decal.rgb, decal.a);
    }
    return colour;
}

vec3 materialLit(int type)
{
    vec3 V = safeNormalize(viewPos - worldPosition);
    vec3 L = safeNormalize(light.position - worldPosition);
    vec3 N = viewerFacingNormal(V);
    vec3 colour = light.ambient * material.ambient + light.diffuse * material.diffuse * lambert(N, L);
    if (type == 6) {
        colour += light.specular * material.specular * phong(N, L, V);
    } else if (type == 7) {
        colour += light.specular * material.specular * blinnPhong(N, L, V);
    }
    return colour;
}

vec3 lightingMaps(bool normalMapped)
{
    vec3 V = safeNormalize(viewPos - worldPosition);
    vec3 L = safeNormalize(light.position - worldPosition);
    vec3 Ng = viewerFacingNormal(V);
    vec3 Kd = texture(mtrlTex1.diffuse, texCoord).rgb;
    vec3 occlusion = texture(mtrlTex1.ambient, texCoord).rgb;
    vec3 Ks = texture(mtrlTex1.specular, texCoord).rgb;
    vec3 N = Ng;
    if (normalMapped) {
        vec3 n = decodeNormal(texture(mtrlTex1.normalMap, texCoord).rgb);
        N = safeNormalize(tangentFrame(Ng) * n);
    }
    return shadeWithMaps(Kd, occlusion, Ks, N, Ng, V, L);
}

vec3 cutOutLeaf()
{
    // Every sample comes before the discard, so that no implicit-derivative lookup sits in the divergent
    // flow that follows it.
    vec4 Kd = texture(mtrlTex2.diffuse, texCoord);
    vec3 occlusion = texture(mtrlTex2.ambient, texCoord).rgb;
    vec3 Ks = texture(mtrlTex2.specular, texCoord).rgb;
    if (Kd.a < cutoutAlpha) {
        discard;
    }
    vec3 V = safeNormalize(viewPos - worldPosition);
    vec3 L = safeNormalize(light.position - worldPosition);
    vec3 N = viewerFacingNormal(V);
    return shadeWithMaps(Kd.rgb, occlusion, Ks, N, N, V, L);
}

vec3 fullModel()
{
    vec3 V = safeNormalize(viewPos - worldPosition);
    vec3 L = safeNormalize(light.position - worldPosition);
    vec3 Ng = viewerFacingNormal(V);

    vec4 leaf = texture(mtrlTex2.diffuse, texCoord);
    float a = leaf.a;
    vec3 Kd = mix(texture(mtrlTex1.diffuse, texCoord).rgb, leaf.rgb, a);
    vec3 occlusion = mix(texture(mtrlTex1.ambient, texCoord).rgb, texture(mtrlTex2.ambient, texCoord).rgb, a);
    vec3 Ks = mix(texture(mtrlTex1.specular, texCoord).rgb, texture(mtrlTex2.specular, texCoord).rgb, a);

    vec3 n1 = decodeNormal(texture(mtrlTex1.normalMap, texCoord).rgb);
    vec3 N = safeNormalize(tangentFrame(Ng) * mix(n1, vec3(0.0, 0.0, 1.0), a));
    // The leaf's height is its alpha, read blurred so that its rim spans a few pixels, scaled to a
    // thickness in world units; the rim tilts the normal away from the leaf's slope.
    float height = leafThickness * texture(mtrlTex2.normalMap, texCoord, rimBlur).a;
    N = safeNormalize(N - surfaceGradient(Ng, dFdx(height), dFdy(height)));
    return shadeWithMaps(Kd, occlusion, Ks, N, Ng, V, L);
}

void main()
{
    if (objectType == 0) {
        fragColour = vec4(light.specular, 1.0);
        return;
    }
    switch (renderingType) {
    case 1:
    case 2:
    case 3:
        fragColour = vec4(unlit(renderingType), 1.0);
        return;
    case 4:
        fragColour = vec4(light.ambient * material.ambient, 1.0);
        return;
    case 5:
    case 6:
    case 7:
        fragColour = vec4(materialLit(renderingType), 1.0);
        return;
    case 8:
    case 9:
        fragColour = vec4(lightingMaps(renderingType == 9), 1.0);
        return;
    case 10:
        fragColour = vec4(cutOutLeaf(), 1.0);
        return;
    case 11:
        fragColour = vec4(fullModel(), 1.0);
        return;
    }
    // The program keeps renderingType within 1 to 11; anything else shows the plain vertex colour.
    fragColour = vec4(vertexColour, 1.0);
}
