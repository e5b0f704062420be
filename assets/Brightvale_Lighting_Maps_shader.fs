#version 330 core
// Eleven rendering types, one step of real-time lighting each, and the light's marker (objectType 0).
//
// Reading order: the inputs, and the draw's values under the names of the uniforms they come from (light,
// material, viewPos); the surface seen from the eye and the light; one function per lighting term; the
// texture reads, in the one place arranged for cost; one function per type, each computing its own
// equation; and main, which chooses once.
//
// Lighting happens in world space, per fragment, with no distance attenuation (the program gives the light
// none). Colours are used as stored: the textures are plain RGB/RGBA and the framebuffer is not sRGB, so
// texels, material colours and output are all display values, and the lighting sums them without
// linearising. The material presets and light colours were tuned by eye in exactly that space; converting to
// linear light would change every preset and cost two pow() calls per colour on a CPU rasteriser. The price
// is the usual one: the terminator of N.L looks harsher than in linear light.

struct MaterialTextureSet {
    sampler2D texture;
    sampler2D ambient;
    sampler2D diffuse;
    sampler2D specular;
    sampler2D normalMap;
};

// The vertex stage's uniform structs, as it declares them.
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

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 vertexColour;
in vec2 texCoord;

// The draw's values, passed on unchanged by the vertex stage from the uniforms "viewPos", "light",
// "material" and "objectType" (flat: see docs/frame_cost.md).
flat in vec3 eyePosition;
flat in vec3 lightPosition;
flat in vec3 lightAmbient;
flat in vec3 lightDiffuse;
flat in vec3 lightSpecular;
flat in vec3 materialAmbient;
flat in vec3 materialDiffuse;
flat in vec3 materialSpecular;
flat in float shininess; // max(material.shinyNess.x, 1): the floor keeps pow defined
flat in int isMarker;

out vec4 fragColour;

uniform MaterialTextureSet mtrlTex1;
uniform MaterialTextureSet mtrlTex2;
uniform int renderingType;

const float cutoutAlpha = 0.5;
const float leafThickness = 0.01; // world units; the objects are one unit across
const float rimBlur = 2.0;        // mipmap levels of extra blur for the leaf's height

// ---- The draw's values, under the uniforms' names -------------------------------------------------------

// Plain globals, not uniforms: the vertex stage reads the uniforms "light", "material" and "viewPos" and
// hands their values on as the flat inputs above (llvmpipe reads those faster than uniforms), and
// bindDrawValues puts them back under the uniforms' names. So "uniform Light light;" here would define
// light a second time: a uniform of your own in this stage needs a name of its own.
Light light;
Material material;
vec3 viewPos;

void bindDrawValues()
{
    light = Light(lightPosition, lightAmbient, lightDiffuse, lightSpecular);
    material = Material(materialAmbient, materialDiffuse, materialSpecular, vec3(shininess));
    viewPos = eyePosition;
}

// ---- The surface ----------------------------------------------------------------------------------------

// normalize() of a zero vector is undefined (NaN on most drivers); this returns zero instead.
vec3 safeNormalize(vec3 v)
{
    return v * inversesqrt(max(dot(v, v), 1e-24));
}

// The fragment as the lit types see it:
//   P = worldPosition,  V = normalize(viewPos - P),  L = normalize(light.position - P),
//   N = normalize(worldNormal), turned toward the viewer: N = -N where dot(N, V) < 0.
// Culling lets only front faces through, and a square's front is its -z side while its normal attribute
// says +z: lit as given, the visible side would be lit from behind. Turning N lights whichever side is
// seen, and leaves the cube's outward normals as they are.
struct Surface {
    vec3 V;
    vec3 L;
    vec3 N;
};

Surface surfaceSeen()
{
    Surface s;
    s.V = safeNormalize(viewPos - worldPosition);
    s.L = safeNormalize(light.position - worldPosition);
    vec3 N = safeNormalize(worldNormal);
    s.N = dot(N, s.V) < 0.0 ? -N : N;
    return s;
}

// The gradient along the surface of a quantity f that changes by dfdx and dfdy between neighbouring pixels:
// the vector g in the surface plane with dot(g, dp) = dfdx and dot(g, dq) = dfdy, where dp and dq are the
// steps in world position between the same pixels. Zero where the surface is seen exactly edge-on.
vec3 surfaceGradient(vec3 N, float dfdx, float dfdy)
{
    vec3 dp = dFdx(worldPosition);
    vec3 dq = dFdy(worldPosition);
    vec3 dqPerp = cross(dq, N);
    vec3 dpPerp = cross(N, dp);
    float det = dot(dp, dqPerp);
    float inverseDet = det != 0.0 ? 1.0 / det : 0.0;
    return (dqPerp * dfdx + dpPerp * dfdy) * inverseDet;
}

// The tangent frame, columns T, B, N: unit vectors in the surface along increasing s and t, and the surface
// normal. The meshes carry no tangents, so T and B are the surface gradients of the texture coordinate,
// made perpendicular to N. They follow the texture's own orientation, mirrored or not, so +x of a normal
// map points along +s and +y along +t on every face.
mat3 tangentFrame(vec3 N)
{
    vec2 duvdx = dFdx(texCoord);
    vec2 duvdy = dFdy(texCoord);
    vec3 T = surfaceGradient(N, duvdx.x, duvdy.x);
    vec3 B = surfaceGradient(N, duvdx.y, duvdy.y);
    T = safeNormalize(T - N * dot(N, T));
    B = safeNormalize(B - N * dot(N, B));
    return mat3(T, B, N);
}

// A normal-map texel in tangent space: n = (texel * 255 - 128) / 127, x along +s, y along +t, z along N,
// so the flat texel (128, 128, 255) is exactly (0, 0, 1).
vec3 decodeNormal(vec3 texel)
{
    return (texel * 255.0 - 128.0) / 127.0;
}

// The normal of a normal map: normalize(TBN * mix(n, (0, 0, 1), flatten)), n decoded from the map's texel;
// flatten = 1 gives the surface's own N.
vec3 mappedNormal(vec3 texel, float flatten, Surface s)
{
    return safeNormalize(tangentFrame(s.N) * mix(decodeNormal(texel), vec3(0.0, 0.0, 1.0), flatten));
}

// ---- The lighting terms ---------------------------------------------------------------------------------

// A = light.ambient * Ka
vec3 ambientTerm(vec3 Ka)
{
    return light.ambient * Ka;
}

// D = light.diffuse * Kd * max(dot(N, L), 0)   (Lambert)
vec3 diffuseTerm(vec3 Kd, vec3 N, Surface s)
{
    return light.diffuse * Kd * max(dot(N, s.L), 0.0);
}

// S = light.specular * Ks * max(dot(R, V), 0)^s, R = reflect(-L, N), the light's mirror direction;
// zero where dot(N, L) <= 0: a surface that the light does not reach has no highlight.
vec3 phongTerm(vec3 Ks, vec3 N, Surface s)
{
    float c = dot(reflect(-s.L, N), s.V);
    float highlight = dot(N, s.L) > 0.0 ? pow(max(c, 0.0), material.shinyNess.x) : 0.0;
    return light.specular * Ks * highlight;
}

// S = light.specular * Ks * max(dot(N, H), 0)^s, H = normalize(L + V), the half vector; zero where
// dot(N, L) <= 0.
// It keeps Phong's exponent. The angle between N and H is about half the angle between R and V, so near the
// peak dot(N, H)^s is about dot(R, V)^(s / 4): with the same s the highlight is visibly wider, and
// multiplying s by four would make the two nearly alike. Keeping s shows the difference, and the exponent
// that Shift+Control tunes means the same on both types. (L + V is zero only with the light exactly behind
// the point from the eye, which dot(N, L) <= 0 already excludes; safeNormalize covers a degenerate N.)
vec3 blinnPhongTerm(vec3 Ks, vec3 N, Surface s)
{
    float c = dot(N, safeNormalize(s.L + s.V));
    float highlight = dot(N, s.L) > 0.0 ? pow(max(c, 0.0), material.shinyNess.x) : 0.0;
    return light.specular * Ks * highlight;
}

// Whether the light is on the side of the surface seen. A normal map tilts N, but the light reaches only
// that side: elsewhere the mapped types show the ambient term alone.
bool lightReaches(Surface s)
{
    return dot(s.N, s.L) > 0.0;
}

// ---- The texture reads: the one place arranged for cost ---------------------------------------------------
//
// On a CPU rasteriser a texture read is most of a fragment's cost, and a driver that does not skip an
// untaken branch (llvmpipe) runs every read in the shader for every fragment. So each map is read once, here,
// before any type runs, and only as the table says: a read that the fragment does not use is sent to one
// fixed texel, where it costs least, and comes back black (zero). A driver that skips untaken branches
// (SwiftShader, in the page) skips them all for a type that reads no map, and in the page (GL_ES) each read
// is guarded, which llvmpipe would pay for. See docs/frame_cost.md.

// What one set's maps hold at this fragment, under its samplers' names. texture and diffuse are one image
// (the program binds one texture object behind both units), read once.
struct MaterialTexels {
    vec4 texture;
    vec4 diffuse;
    vec3 ambient;
    vec3 specular;
    vec4 normalMap;
};

MaterialTexels texel1;
MaterialTexels texel2; // texel2.normalMap is read two mipmap levels blurrier: its alpha is the leaf's height

// One bit per image that a type samples.
const int colour1 = 1;    // mtrlTex1.texture = mtrlTex1.diffuse
const int ambient1 = 2;   // mtrlTex1.ambient
const int specular1 = 4;  // mtrlTex1.specular
const int normals1 = 8;   // mtrlTex1.normalMap
const int colour2 = 16;   // mtrlTex2.texture = mtrlTex2.diffuse
const int ambient2 = 32;  // mtrlTex2.ambient
const int specular2 = 64; // mtrlTex2.specular
const int height2 = 128;  // mtrlTex2.normalMap

const int maps1 = colour1 | ambient1 | specular1;
const int maps2 = colour2 | ambient2 | specular2;

// Each entry lists every map that its type's function uses. A map that the entry leaves out reads black
// (zero) on the desktop and in the page alike: a type you edit to read another map shows black where that
// map should be until you add the map's bit to its entry.
const int readsOfType[12] = int[12](0,                                   // 0 the light's marker
                                    0,                                   // 1 vertex colour
                                    colour1,                             // 2 colour texture
                                    colour1 | colour2,                   // 3 decal
                                    0,                                   // 4 ambient
                                    0,                                   // 5 diffuse
                                    0,                                   // 6 Phong
                                    0,                                   // 7 Blinn-Phong
                                    maps1,                               // 8 lighting maps
                                    maps1 | normals1,                    // 9 normal mapped
                                    maps2,                               // 10 cut-out
                                    maps1 | normals1 | maps2 | height2); // 11 full model

// The program sets all ten samplers, and one that no line names drops out of the program: the two diffuse
// units, whose image is read through its texture unit, are named here through textureSize, which reads no
// texel, and add nothing (a size is never negative).
vec2 unusedCoord()
{
    ivec2 none = min(textureSize(mtrlTex1.diffuse, 0) + textureSize(mtrlTex2.diffuse, 0), ivec2(0));
    return vec2(0.5) + vec2(none);
}

// The map at this fragment where used, black where not. The desktop reads every map and sends the unused
// reads to the fixed texel; the page (GL_ES) reads only where used. Both give the same texels.
vec4 readIf(bool used, sampler2D map, vec2 unused)
{
#ifdef GL_ES
    if (used) {
        return texture(map, texCoord);
    }
    return vec4(0.0);
#else
    vec4 texel = texture(map, used ? texCoord : unused);
    return texel * float(used);
#endif
}

// Read blurrier than the rest, so that the rim it raises spans a few pixels.
vec4 readBlurredIf(bool used, sampler2D map, vec2 unused)
{
#ifdef GL_ES
    if (used) {
        return texture(map, texCoord, rimBlur);
    }
    return vec4(0.0);
#else
    vec4 texel = texture(map, used ? texCoord : unused, rimBlur);
    return texel * float(used);
#endif
}

// A type whose entry lists no map reads none, and sees zero in every texel.
void readMaterialTextures(int reads)
{
    texel1 = MaterialTexels(vec4(0.0), vec4(0.0), vec3(0.0), vec3(0.0), vec4(0.0));
    texel2 = texel1;
    if (reads == 0) {
        return;
    }
    vec2 unused = unusedCoord();
    texel1.texture = readIf((reads & colour1) != 0, mtrlTex1.texture, unused);
    texel1.ambient = readIf((reads & ambient1) != 0, mtrlTex1.ambient, unused).rgb;
    texel1.specular = readIf((reads & specular1) != 0, mtrlTex1.specular, unused).rgb;
    texel1.normalMap = readIf((reads & normals1) != 0, mtrlTex1.normalMap, unused);
    texel2.texture = readIf((reads & colour2) != 0, mtrlTex2.texture, unused);
    texel2.ambient = readIf((reads & ambient2) != 0, mtrlTex2.ambient, unused).rgb;
    texel2.specular = readIf((reads & specular2) != 0, mtrlTex2.specular, unused).rgb;
    texel2.normalMap = readBlurredIf((reads & height2) != 0, mtrlTex2.normalMap, unused);
    texel1.diffuse = texel1.texture;
    texel2.diffuse = texel2.texture;
}

// ---- The rendering types --------------------------------------------------------------------------------

// Type 1: vertex colour
// The geometry alone, unlit.
vec3 vertexColourType()
{
    return vertexColour;
}

// Type 2: colour texture
// C1 = mtrlTex1.texture, unlit.
vec3 colourTexture()
{
    return texel1.texture.rgb;
}

// Type 3: decal
// Set 2's image laid over set 1 by its alpha, mix(C1, C2.rgb, C2.a), C2 = mtrlTex2.texture; unlit.
vec3 decal()
{
    return mix(texel1.texture.rgb, texel2.texture.rgb, texel2.texture.a);
}

// Type 4: ambient
// A alone, Ka = material.ambient: one flat colour per object.
vec3 ambient()
{
    return ambientTerm(material.ambient);
}

// Type 5: diffuse
// A + D, Ka = material.ambient, Kd = material.diffuse.
vec3 diffuse(Surface s)
{
    return ambientTerm(material.ambient) + diffuseTerm(material.diffuse, s.N, s);
}

// Type 6: Phong
// A + D + S with the Phong highlight, Ks = material.specular.
vec3 phong(Surface s)
{
    return ambientTerm(material.ambient) + diffuseTerm(material.diffuse, s.N, s) +
           phongTerm(material.specular, s.N, s);
}

// Type 7: Blinn-Phong
// As type 6, with the Blinn-Phong highlight at the same exponent.
vec3 blinnPhong(Surface s)
{
    return ambientTerm(material.ambient) + diffuseTerm(material.diffuse, s.N, s) +
           blinnPhongTerm(material.specular, s.N, s);
}

// Type 8: lighting maps
// The material texel by texel: Kd = mtrlTex1.diffuse, Ka = O * Kd with the occlusion O = mtrlTex1.ambient,
// Ks = mtrlTex1.specular; A + D + S with the Blinn-Phong highlight.
vec3 lightingMaps(Surface s)
{
    vec3 Kd = texel1.diffuse.rgb;
    vec3 Ka = texel1.ambient * Kd;
    vec3 Ks = texel1.specular;
    return ambientTerm(Ka) + diffuseTerm(Kd, s.N, s) + blinnPhongTerm(Ks, s.N, s);
}

// Type 9: normal map
// As type 8, with N = normalize(TBN * n), n decoded from mtrlTex1.normalMap, where the light reaches.
vec3 normalMapped(Surface s)
{
    vec3 Kd = texel1.diffuse.rgb;
    vec3 Ka = texel1.ambient * Kd;
    vec3 Ks = texel1.specular;
    vec3 N = mappedNormal(texel1.normalMap.rgb, 0.0, s);
    vec3 A = ambientTerm(Ka);
    return lightReaches(s) ? A + diffuseTerm(Kd, N, s) + blinnPhongTerm(Ks, N, s) : A;
}

// Type 10: cut-out
// As type 8, with set 2's maps (Kd = mtrlTex2.diffuse.rgb, O = mtrlTex2.ambient, Ks = mtrlTex2.specular);
// the fragment is discarded where mtrlTex2.diffuse.a < 0.5, so the background shows through the leaf's
// transparent texels (the program enables no blending). Every read came before this discard, so no
// implicit-derivative lookup sits in the divergent flow after it.
vec3 cutOut(Surface s)
{
    if (texel2.diffuse.a < cutoutAlpha) {
        discard;
    }
    vec3 Kd = texel2.diffuse.rgb;
    vec3 Ka = texel2.ambient * Kd;
    vec3 Ks = texel2.specular;
    return ambientTerm(Ka) + diffuseTerm(Kd, s.N, s) + blinnPhongTerm(Ks, s.N, s);
}

// Type 11: full model
// Set 1 normal mapped, with set 2's leaf laid over it by a = mtrlTex2.diffuse.a:
//   Kd, O, Ks = mix(set 1's, set 2's, a);  N1 = normalize(TBN * mix(n1, (0, 0, 1), a)), so the leaf hides
//   set 1's relief; then the leaf's rim is bump mapped: N = normalize(N1 - grad h), with the height
//   h = 0.01 * mtrlTex2.normalMap.a (world units, read two mipmap levels blurrier) and grad h its gradient
//   along the surface. (Set 2 has no normal map: that unit holds set 2's own image, whose alpha serves as
//   the leaf's height.)
vec3 fullModel(Surface s)
{
    // A texel's alpha is within [0, 1] already; stated, it lets llvmpipe round the mix as it rounds a
    // texel's own alpha (without it some edge pixels come out one step different).
    float a = clamp(texel2.diffuse.a, 0.0, 1.0);
    vec3 Kd = mix(texel1.diffuse.rgb, texel2.diffuse.rgb, a);
    vec3 Ka = mix(texel1.ambient, texel2.ambient, a) * Kd;
    vec3 Ks = mix(texel1.specular, texel2.specular, a);
    vec3 N1 = mappedNormal(texel1.normalMap.rgb, texel2.diffuse.a, s);
    float h = leafThickness * texel2.normalMap.a;
    vec3 N = safeNormalize(N1 - surfaceGradient(s.N, dFdx(h), dFdy(h)));
    vec3 A = ambientTerm(Ka);
    return lightReaches(s) ? A + diffuseTerm(Kd, N, s) + blinnPhongTerm(Ks, N, s) : A;
}

// ---- main -----------------------------------------------------------------------------------------------

void main()
{
    bindDrawValues();
    // Type 0 is the light's marker: it shows light.specular, unlit, the colour that the highlights show.
    int type = isMarker != 0 ? 0 : renderingType;
    bool known = type >= 0 && type <= 11;
    readMaterialTextures(known ? readsOfType[type] : 0);
    // Only the lit types see the surface.
    Surface s;
    if (type >= 5 && type <= 11) {
        s = surfaceSeen();
    }
    vec3 colour;
    switch (type) {
    case 0:
        colour = light.specular;
        break;
    case 2:
        colour = colourTexture();
        break;
    case 3:
        colour = decal();
        break;
    case 4:
        colour = ambient();
        break;
    case 5:
        colour = diffuse(s);
        break;
    case 6:
        colour = phong(s);
        break;
    case 7:
        colour = blinnPhong(s);
        break;
    case 8:
        colour = lightingMaps(s);
        break;
    case 9:
        colour = normalMapped(s);
        break;
    case 10:
        colour = cutOut(s);
        break;
    case 11:
        colour = fullModel(s);
        break;
    default:
        // Type 1; the program keeps renderingType within 1 to 11, and anything else shows the same.
        colour = vertexColourType();
        break;
    }
    fragColour = vec4(colour, 1.0);
}
