#version 330 core
// Eleven rendering types, one step of real-time lighting each, and the light's marker (objectType 0).
//
// Reading order: the inputs; the helpers that several types share (the surface seen from the eye and the
// light, the highlight terms, the tangent frame); the texture reads, all made once, up front; one function
// per type, with its equation beside the code; and main, which chooses once.
//
// Lighting happens in world space, per fragment, with no distance attenuation (the program gives the light
// none). Colours are used as stored: the textures are plain RGB/RGBA and the framebuffer is not sRGB, so
// texels, material colours and output are all display values, and the lighting sums them without
// linearising. The material presets and light colours were tuned by eye in exactly that space; converting to
// linear light would change every preset and cost two pow() calls per colour on a CPU rasteriser. The price
// is the usual one: the terminator of N.L looks harsher than in linear light.
//
// Cost. On a GPU the switch in main is a real branch on a uniform: each fragment runs one type's code. A CPU
// rasteriser may not branch at all: Mesa 22's llvmpipe runs every branch under a lane mask, so every fragment
// pays for the code of all eleven types, and nearly all of that cost is texture reads (the arithmetic is
// cheap there). So each texture is read once, before the switch, by whichever types use it, and a read that
// this fragment does not use is pointed at one fixed texel, where it costs least (see readMaterialTextures).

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
    s.V = safeNormalize(viewPos - worldPosition);
    s.L = safeNormalize(light.position - worldPosition);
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

// s = max(material.shinyNess.x, 1): all three components hold the exponent; the floor keeps pow defined.
float shininess()
{
    return max(material.shinyNess.x, 1.0);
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
    return dot(N, s.L) > 0.0 ? pow(max(c, 0.0), shininess()) : 0.0;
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
    vec3 A = light.ambient * a.Ka;
    vec3 D = light.diffuse * a.Kd * max(dot(a.N, s.L), 0.0);
    vec3 S = light.specular * a.Ks * highlight(a.N, s, a.blinn);
    return dot(s.Ng, s.L) > 0.0 ? a.E + A + D + S : a.E + A;
}

// ---- The texture reads -----------------------------------------------------------------------------------

// Every texel any type uses, each sampler read once. Within a set, texture and diffuse name the same image.
struct Texels {
    vec4 colour1;   // mtrlTex1.texture
    vec3 ambient1;  // mtrlTex1.ambient: the occlusion O
    vec3 diffuse1;  // mtrlTex1.diffuse: Kd
    vec3 specular1; // mtrlTex1.specular: Ks
    vec3 normal1;   // mtrlTex1.normalMap, still encoded
    vec4 colour2;   // mtrlTex2.texture
    vec3 ambient2;  // mtrlTex2.ambient
    vec4 diffuse2;  // mtrlTex2.diffuse, its alpha the leaf's coverage
    vec3 specular2; // mtrlTex2.specular
    float height2;  // mtrlTex2.normalMap's alpha: the leaf's height, blurred
};

// A read that this fragment does not use costs on llvmpipe as much as the memory that it touches, so it is
// sent to one fixed texel: all of its lanes then hit the same cache line.
const vec2 unusedCoord = vec2(0.5);

vec4 readIf(bool used, sampler2D map)
{
    return texture(map, used ? texCoord : unusedCoord);
}

Texels readMaterialTextures(int type)
{
    bool set1Colour = type == 2 || type == 3;
    bool set2Colour = type == 3;
    bool set1Maps = type == 8 || type == 9 || type == 11;
    bool set1Normals = type == 9 || type == 11;
    bool set2Maps = type == 10 || type == 11;
    bool set2Height = type == 11;

    Texels t;
    t.colour1 = readIf(set1Colour, mtrlTex1.texture);
    t.ambient1 = readIf(set1Maps, mtrlTex1.ambient).rgb;
    t.diffuse1 = readIf(set1Maps, mtrlTex1.diffuse).rgb;
    t.specular1 = readIf(set1Maps, mtrlTex1.specular).rgb;
    t.normal1 = readIf(set1Normals, mtrlTex1.normalMap).rgb;
    t.colour2 = readIf(set2Colour, mtrlTex2.texture);
    t.ambient2 = readIf(set2Maps, mtrlTex2.ambient).rgb;
    t.diffuse2 = readIf(set2Maps, mtrlTex2.diffuse);
    t.specular2 = readIf(set2Maps, mtrlTex2.specular).rgb;
    // Read blurrier than the rest, so that the rim it raises spans a few pixels.
    t.height2 = texture(mtrlTex2.normalMap, set2Height ? texCoord : unusedCoord, rimBlur).a;
    return t;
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
    a.Ka = material.ambient;
    return a;
}

// 5 diffuse: A + D, Kd = material.diffuse.
Appearance diffuse(Surface s)
{
    Appearance a = ambient(s);
    a.Kd = material.diffuse;
    return a;
}

// 6 Phong: A + D + S with the Phong highlight, Ks = material.specular.
Appearance phong(Surface s)
{
    Appearance a = diffuse(s);
    a.Ks = material.specular;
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
    return Appearance(vec3(0.0), t.ambient1 * t.diffuse1, t.diffuse1, t.specular1, s.Ng, true);
}

// 9 normal mapped: type 8 with N = normalize(TBN * n), n decoded from mtrlTex1.normalMap.
Appearance normalMapped(Texels t, Surface s)
{
    Appearance a = lightingMaps(t, s);
    a.N = safeNormalize(s.TBN * decodeNormal(t.normal1));
    return a;
}

// 10 cut-out: type 8's model with set 2's maps (Kd = mtrlTex2.diffuse.rgb, O = mtrlTex2.ambient,
// Ks = mtrlTex2.specular) and the geometric N; the fragment is discarded where mtrlTex2.diffuse.a < 0.5,
// so the background shows through the leaf's transparent texels (the program enables no blending). Every
// read came before this discard, so no implicit-derivative lookup sits in the divergent flow after it.
Appearance cutOut(Texels t, Surface s)
{
    if (t.diffuse2.a < cutoutAlpha) {
        discard;
    }
    return Appearance(vec3(0.0), t.ambient2 * t.diffuse2.rgb, t.diffuse2.rgb, t.specular2, s.Ng, true);
}

// 11 full model: set 1 normal mapped, with set 2's leaf laid over it by a = mtrlTex2.diffuse.a:
//   Kd, O, Ks = mix(set 1's, set 2's, a);  N = normalize(TBN * mix(n1, (0, 0, 1), a)), so the leaf hides
//   set 1's relief; then the leaf's rim is bump mapped: N = normalize(N - grad h), with the height
//   h = 0.01 * mtrlTex2.normalMap.a (world units, read two mipmap levels blurrier) and grad h its gradient
//   along the surface. (Set 2 has no normal map: that unit holds set 2's own image, whose alpha serves as
//   the leaf's height.)
Appearance fullModel(Texels t, Surface s)
{
    float a = t.diffuse2.a;
    vec3 Kd = mix(t.diffuse1, t.diffuse2.rgb, a);
    vec3 O = mix(t.ambient1, t.ambient2, a);
    vec3 Ks = mix(t.specular1, t.specular2, a);
    vec3 N = safeNormalize(s.TBN * mix(decodeNormal(t.normal1), vec3(0.0, 0.0, 1.0), a));
    float h = leafThickness * t.height2;
    N = safeNormalize(N - surfaceGradient(s.Ng, dFdx(h), dFdy(h)));
    return Appearance(vec3(0.0), O * Kd, Kd, Ks, N, true);
}

// ---- main ------------------------------------------------------------------------------------------------

void main()
{
    // The marker reads nothing: it shows light.specular, unlit, the colour that the light's highlights show.
    bool marker = objectType == 0;
    Texels t = readMaterialTextures(marker ? 0 : renderingType);
    Surface s = surfaceSeen();
    Appearance a;
    if (marker) {
        a = unlit(light.specular, s);
    } else {
        switch (renderingType) {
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
            a = normalMapped(t, s);
            break;
        case 10:
            a = cutOut(t, s);
            break;
        case 11:
            a = fullModel(t, s);
            break;
        default:
            // The program keeps renderingType within 1 to 11; anything else shows the plain vertex colour.
            a = unlit(vertexColour, s);
            break;
        }
    }
    fragColour = vec4(shade(a, s), 1.0);
}
