#version 330 core
// Eleven rendering types, one step of real-time lighting each, and the light's marker (objectType 0).
//
// Reading order: the inputs; which maps each type reads, in one table; the helpers that several types share
// (the surface seen from the eye and the light, the highlight terms, the tangent frame); the texture reads,
// made once, up front, as the table says; one function per type, with what it samples and its equation; and
// main, which chooses once.
//
// Lighting happens in world space, per fragment, with no distance attenuation (the program gives the light
// none). Colours are used as stored: the textures are plain RGB/RGBA and the framebuffer is not sRGB, so
// texels, material colours and output are all display values, and the lighting sums them without
// linearising. The material presets and light colours were tuned by eye in exactly that space; converting to
// linear light would change every preset and cost two pow() calls per colour on a CPU rasteriser. The price
// is the usual one: the terminator of N.L looks harsher than in linear light.
//
// Why the reads and the per-draw values are arranged as they are (the cost on a CPU rasteriser): see "Frame
// cost" in the README.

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

// The draw's values, passed on by the vertex stage from the uniforms "viewPos", "light", "material" and
// "objectType".
flat in vec3 eyePosition; // viewPos
flat in vec3 lightPosition;
flat in vec3 lightAmbient;
flat in vec3 lightDiffuse;
flat in vec3 lightSpecular;
flat in vec3 materialAmbient;
flat in vec3 materialDiffuse;
flat in vec3 materialSpecular;
flat in float shininess; // s = max(material.shinyNess.x, 1)
flat in int isMarker;

out vec4 fragColour;

uniform MaterialTextureSet mtrlTex1;
uniform MaterialTextureSet mtrlTex2;
uniform int renderingType;

const float cutoutAlpha = 0.5;
const float leafThickness = 0.01; // world units; the objects are one unit across
const float rimBlur = 2.0;        // mipmap levels of extra blur for the leaf's height

// ---- Which maps each type reads --------------------------------------------------------------------------

// One bit per image that a type samples. Within a set, texture and diffuse are one texture object (the
// program binds one image behind both units), so each set's colour image is one map, read once.
const int colour1 = 1;    // mtrlTex1.texture = mtrlTex1.diffuse: the colour C1, the albedo Kd
const int ambient1 = 2;   // mtrlTex1.ambient: the occlusion O
const int specular1 = 4;  // mtrlTex1.specular: Ks
const int normals1 = 8;   // mtrlTex1.normalMap
const int colour2 = 16;   // mtrlTex2.texture = mtrlTex2.diffuse: the leaf's colour, its alpha the coverage
const int ambient2 = 32;  // mtrlTex2.ambient
const int specular2 = 64; // mtrlTex2.specular
const int height2 = 128;  // mtrlTex2.normalMap's alpha: the leaf's height, blurred

const int maps1 = colour1 | ambient1 | specular1;
const int maps2 = colour2 | ambient2 | specular2;

// Every read below follows this table: a map that a type's entry leaves out is read at a fixed texel
// instead of the fragment's, so each entry lists every map that its type's function uses.
const int readsOfType[12] = int[12](0,                            // 0 the light's marker
                                    0,                            // 1 vertex colour
                                    colour1,                      // 2 colour texture
                                    colour1 | colour2,            // 3 decal
                                    0,                            // 4 ambient
                                    0,                            // 5 diffuse
                                    0,                            // 6 Phong
                                    0,                            // 7 Blinn-Phong
                                    maps1,                        // 8 lighting maps
                                    maps1 | normals1,             // 9 normal mapped
                                    maps2,                        // 10 cut-out
                                    maps1 | normals1 | maps2 | height2); // 11 full model

// ---- What several types share -------------------------------------------------------------------------

// normalize() of a zero vector is undefined (NaN on most drivers); this returns zero instead.
vec3 safeNormalize(vec3 v)
{
    return v * inversesqrt(max(dot(v, v), 1e-24));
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

// The tangent frame, columns T, B, Ng: unit vectors in the surface along increasing s and t, and the surface
// normal. The meshes carry no tangents, so T and B are the surface gradients of the texture coordinate,
// made perpendicular to Ng. They follow the texture's own orientation, mirrored or not, so +x of a normal
// map points along +s and +y along +t on every face.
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

// The fragment as the lit types see it:
//   P = worldPosition,  V = normalize(viewPos - P),  L = normalize(light.position - P),
//   Ng = normalize(worldNormal), turned toward the viewer: Ng = -Ng where dot(Ng, V) < 0,
//   TBN = tangentFrame(Ng), for the normal maps.
// Culling lets only front faces through, and a square's front is its -z side while its normal attribute
// says +z: lit as given, the visible side would be lit from behind. Turning Ng lights whichever side is
// seen, and leaves the cube's outward normals as they are.
struct Surface {
    vec3 V;
    vec3 L;
    vec3 Ng;
    mat3 TBN;
};

Surface surfaceSeen()
{
    Surface s;
    s.V = safeNormalize(eyePosition - worldPosition);
    s.L = safeNormalize(lightPosition - worldPosition);
    vec3 N = safeNormalize(worldNormal);
    s.Ng = dot(N, s.V) < 0.0 ? -N : N;
    s.TBN = tangentFrame(s.Ng);
    return s;
}

// A normal-map texel in tangent space: n = (texel * 255 - 128) / 127, x along +s, y along +t, z along Ng,
// so the flat texel (128, 128, 255) is exactly (0, 0, 1).
vec3 decodeNormal(vec3 texel)
{
    return (texel * 255.0 - 128.0) / 127.0;
}

// What a type feeds the one lighting equation below: an unlit colour E, the ambient, diffuse and specular
// reflectances, the shading normal, and which highlight.
struct Appearance {
    vec3 E;
    vec3 Ka;
    vec3 Kd;
    vec3 Ks;
    vec3 N;
    bool blinn;
};

// Shows colour as it is: no light reaches it.
Appearance unlit(vec3 colour, Surface s)
{
    return Appearance(colour, vec3(0.0), vec3(0.0), vec3(0.0), s.Ng, false);
}

// The highlight, max(c, 0)^s, with the cosine c of
//   Phong:        c = dot(R, V), R = reflect(-L, N), the light's mirror direction;
//   Blinn-Phong:  c = dot(N, H), H = normalize(L + V), the half vector.
// Zero where dot(N, L) <= 0: a surface that the light does not reach has no highlight.
// Blinn-Phong keeps Phong's exponent. The angle between N and H is about half the angle between R and V, so
// near the peak dot(N, H)^s is about dot(R, V)^(s / 4): with the same s the highlight is visibly wider, and
// multiplying s by four would make the two nearly alike. Keeping s shows the difference, and the exponent
// that Shift+Control tunes means the same on both types. (L + V is zero only with the light exactly behind
// the point from the eye, which dot(N, L) <= 0 already excludes; safeNormalize covers a degenerate N.)
float highlight(vec3 N, Surface s, bool blinn)
{
    float c = blinn ? dot(N, safeNormalize(s.L + s.V)) : dot(reflect(-s.L, N), s.V);
    return dot(N, s.L) > 0.0 ? pow(max(c, 0.0), shininess) : 0.0;
}

// The lighting equation of every type, unlit ones included:
//   colour = E + A + D + S
//   A = light.ambient  * Ka                                   ambient
//   D = light.diffuse  * Kd * max(dot(N, L), 0)               diffuse (Lambert)
//   S = light.specular * Ks * highlight                       specular
// where D and S need dot(Ng, L) > 0 too: the light reaches only the side of the surface that it is on,
// whatever a normal map makes of N.
vec3 shade(Appearance a, Surface s)
{
    vec3 A = lightAmbient * a.Ka;
    vec3 D = lightDiffuse * a.Kd * max(dot(a.N, s.L), 0.0);
    vec3 S = lightSpecular * a.Ks * highlight(a.N, s, a.blinn);
    return dot(s.Ng, s.L) > 0.0 ? a.E + A + D + S : a.E + A;
}

// ---- The texture reads -----------------------------------------------------------------------------------

// Every texel any type uses, each map of the table read once.
struct Texels {
    vec4 colour1;
    vec3 ambient1;
    vec3 specular1;
    vec3 normal1; // still encoded
    vec4 colour2;
    vec3 ambient2;
    vec3 specular2;
    float height2;
};

// A read that this fragment does not use still runs on a CPU rasteriser; it is sent to one fixed texel,
// where it costs least. The program sets all ten samplers, and one that no line names drops out of the
// program: the two diffuse units, whose image is read through its texture unit, are named here through
// textureSize, which reads no texel, and add nothing (a size is never negative).
vec2 unusedCoord()
{
    ivec2 none = min(textureSize(mtrlTex1.diffuse, 0) + textureSize(mtrlTex2.diffuse, 0), ivec2(0));
    return vec2(0.5) + vec2(none);
}

vec4 readIf(bool used, sampler2D map, vec2 unused)
{
    return texture(map, used ? texCoord : unused);
}

Texels readMaterialTextures(int reads)
{
    vec2 unused = unusedCoord();
    Texels t;
    t.colour1 = readIf((reads & colour1) != 0, mtrlTex1.texture, unused);
    t.ambient1 = readIf((reads & ambient1) != 0, mtrlTex1.ambient, unused).rgb;
    t.specular1 = readIf((reads & specular1) != 0, mtrlTex1.specular, unused).rgb;
    t.normal1 = readIf((reads & normals1) != 0, mtrlTex1.normalMap, unused).rgb;
    t.colour2 = readIf((reads & colour2) != 0, mtrlTex2.texture, unused);
    t.ambient2 = readIf((reads & ambient2) != 0, mtrlTex2.ambient, unused).rgb;
    t.specular2 = readIf((reads & specular2) != 0, mtrlTex2.specular, unused).rgb;
    // Read blurrier than the rest, so that the rim it raises spans a few pixels.
    t.height2 = texture(mtrlTex2.normalMap, (reads & height2) != 0 ? texCoord : unused, rimBlur).a;
    return t;
}

// The normal of the normal-mapped types, N = normalize(TBN * mix(n1, (0, 0, 1), a)), with n1 decoded from
// mtrlTex1.normalMap and a the leaf's coverage where a leaf lies over it (type 11), else 0. Computed once,
// for whichever type uses it.
vec3 reliefNormal(Texels t, Surface s, float a)
{
    return safeNormalize(s.TBN * mix(decodeNormal(t.normal1), vec3(0.0, 0.0, 1.0), a));
}

// ---- The rendering types ---------------------------------------------------------------------------------

// 1 vertex colour: the geometry alone, unlit.
Appearance vertexColourType(Surface s)
{
    return unlit(vertexColour, s);
}

// 2 colour texture: C1 = mtrlTex1.texture, unlit.
Appearance colourTexture(Texels t, Surface s)
{
    return unlit(t.colour1.rgb, s);
}

// 3 decal: set 2's image laid over set 1 by its alpha, mix(C1, C2.rgb, C2.a), C2 = mtrlTex2.texture; unlit.
Appearance decal(Texels t, Surface s)
{
    return unlit(mix(t.colour1.rgb, t.colour2.rgb, t.colour2.a), s);
}

// 4 ambient: A alone, Ka = material.ambient: one flat colour per object.
Appearance ambient(Surface s)
{
    Appearance a = unlit(vec3(0.0), s);
    a.Ka = materialAmbient;
    return a;
}

// 5 diffuse: A + D, Kd = material.diffuse.
Appearance diffuse(Surface s)
{
    Appearance a = ambient(s);
    a.Kd = materialDiffuse;
    return a;
}

// 6 Phong: A + D + S with the Phong highlight, Ks = material.specular.
Appearance phong(Surface s)
{
    Appearance a = diffuse(s);
    a.Ks = materialSpecular;
    return a;
}

// 7 Blinn-Phong: type 6 with the Blinn-Phong highlight, at the same exponent.
Appearance blinnPhong(Surface s)
{
    Appearance a = phong(s);
    a.blinn = true;
    return a;
}

// 8 lighting maps: the material texel by texel, Kd = mtrlTex1.diffuse, Ka = O * Kd with the occlusion
// O = mtrlTex1.ambient, Ks = mtrlTex1.specular; Blinn-Phong highlight.
Appearance lightingMaps(Texels t, Surface s)
{
    vec3 Kd = t.colour1.rgb;
    return Appearance(vec3(0.0), t.ambient1 * Kd, Kd, t.specular1, s.Ng, true);
}

// 9 normal mapped: type 8 with N = normalize(TBN * n1), n1 decoded from mtrlTex1.normalMap (reliefNormal,
// with no leaf over it).
Appearance normalMapped(Texels t, Surface s, vec3 relief)
{
    Appearance a = lightingMaps(t, s);
    a.N = relief;
    return a;
}

// 10 cut-out: type 8's model with set 2's maps (Kd = mtrlTex2.diffuse.rgb, O = mtrlTex2.ambient,
// Ks = mtrlTex2.specular) and the geometric N; the fragment is discarded where mtrlTex2.diffuse.a < 0.5,
// so the background shows through the leaf's transparent texels (the program enables no blending). Every
// read came before this discard, so no implicit-derivative lookup sits in the divergent flow after it.
Appearance cutOut(Texels t, Surface s)
{
    if (t.colour2.a < cutoutAlpha) {
        discard;
    }
    vec3 Kd = t.colour2.rgb;
    return Appearance(vec3(0.0), t.ambient2 * Kd, Kd, t.specular2, s.Ng, true);
}

// 11 full model: set 1 normal mapped, with set 2's leaf laid over it by a = mtrlTex2.diffuse.a:
//   Kd, O, Ks = mix(set 1's, set 2's, a);  N = normalize(TBN * mix(n1, (0, 0, 1), a)) (reliefNormal), so
//   the leaf hides set 1's relief; then the leaf's rim is bump mapped: N = normalize(N - grad h), with the
//   height h = 0.01 * mtrlTex2.normalMap.a (world units, read two mipmap levels blurrier) and grad h its
//   gradient along the surface. (Set 2 has no normal map: that unit holds set 2's own image, whose alpha
//   serves as the leaf's height.)
Appearance fullModel(Texels t, Surface s, vec3 relief)
{
    // A texel's alpha is within [0, 1] already; stated, it lets llvmpipe round the mix as it rounds a
    // texel's own alpha (without it some edge pixels come out one step different).
    float a = clamp(t.colour2.a, 0.0, 1.0);
    vec3 Kd = mix(t.colour1.rgb, t.colour2.rgb, a);
    vec3 O = mix(t.ambient1, t.ambient2, a);
    vec3 Ks = mix(t.specular1, t.specular2, a);
    float h = leafThickness * t.height2;
    vec3 N = safeNormalize(relief - surfaceGradient(s.Ng, dFdx(h), dFdy(h)));
    return Appearance(vec3(0.0), O * Kd, Kd, Ks, N, true);
}

// ---- main ------------------------------------------------------------------------------------------------

void main()
{
    // Type 0 is the light's marker. It reads nothing: it shows light.specular, unlit, the colour that the
    // light's highlights show.
    int type = isMarker != 0 ? 0 : renderingType;
    bool known = type >= 0 && type <= 11;
    Texels t = readMaterialTextures(known ? readsOfType[type] : 0);
    Surface s = surfaceSeen();
    vec3 relief = reliefNormal(t, s, type == 11 ? t.colour2.a : 0.0);
    Appearance a;
    switch (type) {
    case 0:
        a = unlit(lightSpecular, s);
        break;
    case 1:
        a = vertexColourType(s);
        break;
    case 2:
        a = colourTexture(t, s);
        break;
    case 3:
        a = decal(t, s);
        break;
    case 4:
        a = ambient(s);
        break;
    case 5:
        a = diffuse(s);
        break;
    case 6:
        a = phong(s);
        break;
    case 7:
        a = blinnPhong(s);
        break;
    case 8:
        a = lightingMaps(t, s);
        break;
    case 9:
        a = normalMapped(t, s, relief);
        break;
    case 10:
        a = cutOut(t, s);
        break;
    case 11:
        a = fullModel(t, s, relief);
        break;
    default:
        // The program keeps renderingType within 1 to 11; anything else shows the plain vertex colour.
        a = unlit(vertexColour, s);
        break;
    }
    fragColour = vec4(shade(a, s), 1.0);
}
