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

// s = max(material.shinyNess.x, 1): all three components hold the exponent; the floor keeps pow defined.
float shininess()
{
    return max(material.shinyNess.x, 1.0);
}

// Lambert: max(dot(N, L), 0).
float lambert(vec3 N, vec3 L)
{
    return max(dot(N, L), 0.0);
}

// Phong: max(dot(R, V), 0)^s with R = reflect(-L, N); zero where dot(N, L) <= 0, since a surface that the
// light does not reach has no highlight.
float phong(vec3 N, vec3 L, vec3 V)
{
    vec3 R = reflect(-L, N);
    return dot(N, L) > 0.0 ? pow(max(dot(R, V), 0.0), shininess()) : 0.0;
}

// Blinn-Phong: max(dot(N, H), 0)^s with the half vector H = normalize(L + V); zero where dot(N, L) <= 0.
// It keeps Phong's exponent. The angle between N and H is about half the angle between R and V, so near the
// peak dot(N, H)^s is about dot(R, V)^(s / 4): with the same s the highlight is visibly wider, and
// multiplying s by four would make the two nearly alike. Keeping s shows the difference, and the exponent
// that Shift+Control tunes means the same on both types. (L + V is zero only with the light exactly behind
// the point from the eye, which dot(N, L) <= 0 already excludes; safeNormalize covers a degenerate N.)
float blinnPhong(vec3 N, vec3 L, vec3 V)
{
    vec3 H = safeNormalize(L + V);
    return dot(N, L) > 0.0 ? pow(max(dot(N, H), 0.0), shininess()) : 0.0;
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

// A normal-map texel in tangent space: n = (texel * 255 - 128) / 127, x along +s, y along +t, z along Ng,
// so the flat texel (128, 128, 255) is exactly (0, 0, 1).
vec3 decodeNormal(vec3 texel)
{
    return (texel * 255.0 - 128.0) / 127.0;
}

// The lighting maps' model, for types 8 to 11:
//   A = light.ambient * O * Kd             ambient, with the occlusion O from the ambient map
//   D = light.diffuse * Kd * max(dot(N, L), 0)
//   S = light.specular * Ks * blinnPhong(N, L, V)
//   colour = A + D + S, where D and S need dot(Ng, L) > 0 too: the light reaches only the side of the
//   surface that it is on, whatever the (possibly perturbed) N says.
vec3 shadeWithMaps(vec3 Kd, vec3 O, vec3 Ks, vec3 N, vec3 Ng, Surface s)
{
    vec3 A = light.ambient * O * Kd;
    vec3 D = light.diffuse * Kd * lambert(N, s.L);
    vec3 S = light.specular * Ks * blinnPhong(N, s.L, s.V);
    return dot(Ng, s.L) > 0.0 ? A + D + S : A;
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
vec3 vertexColourType()
{
    return vertexColour;
}

// 2 colour texture: C1 = mtrlTex1.texture, unlit.
vec3 colourTexture(Texels t)
{
    return t.colour1.rgb;
}

// 3 decal: set 2's image laid over set 1 by its alpha, mix(C1, C2.rgb, C2.a), C2 = mtrlTex2.texture; unlit.
vec3 decal(Texels t)
{
    return mix(t.colour1.rgb, t.colour2.rgb, t.colour2.a);
}

// 4 ambient: A = light.ambient * material.ambient, one flat colour per object.
vec3 ambient()
{
    return light.ambient * material.ambient;
}

// 5 diffuse: A + D, D = light.diffuse * material.diffuse * max(dot(N, L), 0) (Lambert).
vec3 diffuse(Surface s)
{
    return ambient() + light.diffuse * material.diffuse * lambert(s.N, s.L);
}

// 6 Phong: A + D + S, S = light.specular * material.specular * max(dot(R, V), 0)^s.
vec3 phongLit(Surface s)
{
    return diffuse(s) + light.specular * material.specular * phong(s.N, s.L, s.V);
}

// 7 Blinn-Phong: A + D + S, S = light.specular * material.specular * max(dot(N, H), 0)^s, the same s.
vec3 blinnPhongLit(Surface s)
{
    return diffuse(s) + light.specular * material.specular * blinnPhong(s.N, s.L, s.V);
}

// 8 lighting maps: the material texel by texel, Kd = mtrlTex1.diffuse, O = mtrlTex1.ambient,
// Ks = mtrlTex1.specular, under shadeWithMaps' A + D + S.
vec3 lightingMaps(Texels t, Surface s)
{
    return shadeWithMaps(t.diffuse1, t.ambient1, t.specular1, s.N, s.N, s);
}

// 9 normal mapped: type 8 with N = normalize(TBN * n), n decoded from mtrlTex1.normalMap.
vec3 normalMapped(Texels t, Surface s)
{
    vec3 N = safeNormalize(tangentFrame(s.N) * decodeNormal(t.normal1));
    return shadeWithMaps(t.diffuse1, t.ambient1, t.specular1, N, s.N, s);
}

// 10 cut-out: type 8's model with set 2's maps (Kd = mtrlTex2.diffuse.rgb, O = mtrlTex2.ambient,
// Ks = mtrlTex2.specular) and the geometric N; the fragment is discarded where mtrlTex2.diffuse.a < 0.5,
// so the background shows through the leaf's transparent texels (the program enables no blending). Every
// read came before this discard, so no implicit-derivative lookup sits in the divergent flow after it.
vec3 cutOut(Texels t, Surface s)
{
    if (t.diffuse2.a < cutoutAlpha) {
        discard;
    }
    return shadeWithMaps(t.diffuse2.rgb, t.ambient2, t.specular2, s.N, s.N, s);
}

// 11 full model: set 1 normal mapped, with set 2's leaf laid over it by a = mtrlTex2.diffuse.a:
//   Kd, O, Ks = mix(set 1's, set 2's, a);  N = normalize(TBN * mix(n1, (0, 0, 1), a)), so the leaf hides
//   set 1's relief; then the leaf's rim is bump mapped: N = normalize(N - grad h), with the height
//   h = 0.01 * mtrlTex2.normalMap.a (world units, read two mipmap levels blurrier) and grad h its gradient
//   along the surface. (Set 2 has no normal map: that unit holds set 2's own image, whose alpha serves as
//   the leaf's height.)
vec3 fullModel(Texels t, Surface s)
{
    float a = t.diffuse2.a;
    vec3 Kd = mix(t.diffuse1, t.diffuse2.rgb, a);
    vec3 O = mix(t.ambient1, t.ambient2, a);
    vec3 Ks = mix(t.specular1, t.specular2, a);
    vec3 N = safeNormalize(tangentFrame(s.N) * mix(decodeNormal(t.normal1), vec3(0.0, 0.0, 1.0), a));
    float h = leafThickness * t.height2;
    N = safeNormalize(N - surfaceGradient(s.N, dFdx(h), dFdy(h)));
    return shadeWithMaps(Kd, O, Ks, N, s.N, s);
}

// ---- main ------------------------------------------------------------------------------------------------

void main()
{
    // The marker reads nothing: it shows light.specular, unlit, the colour that the light's highlights show.
    bool marker = objectType == 0;
    Texels t = readMaterialTextures(marker ? 0 : renderingType);
    Surface s = surfaceSeen();
    vec3 colour;
    if (marker) {
        colour = light.specular;
    } else {
        switch (renderingType) {
        case 1:
            colour = vertexColourType();
            break;
        case 2:
            colour = colourTexture(t);
            break;
        case 3:
            colour = decal(t);
            break;
        case 4:
            colour = ambient();
            break;
        case 5:
            colour = diffuse(s);
            break;
        case 6:
            colour = phongLit(s);
            break;
        case 7:
            colour = blinnPhongLit(s);
            break;
        case 8:
            colour = lightingMaps(t, s);
            break;
        case 9:
            colour = normalMapped(t, s);
            break;
        case 10:
            colour = cutOut(t, s);
            break;
        case 11:
            colour = fullModel(t, s);
            break;
        default:
            // The program keeps renderingType within 1 to 11; anything else shows the plain vertex colour.
            colour = vertexColour;
            break;
        }
    }
    fragColour = vec4(colour, 1.0);
}
