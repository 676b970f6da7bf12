/*
 * Keeps the GLSL of every drawing pass in one constant text and turns it into source for a single
 * shader stage. A caller takes the text from shaderQuelle and hands it with a stage name to
 * shaderStufe, which puts a version line and one define in front; the preprocessor then keeps that
 * stage's section and the shared colours and light. The full-viewport triangle passes uv to the
 * plane, crosshair and ray-casting code, while the mesh and flat-colour stages form pairs of their
 * own. Nothing here calls OpenGL, so compiling, linking and filling the uniform blocks is left to
 * the caller.
 */
#include "render/shader.hpp"

namespace kavoskop {

namespace {

// Depth in all passes: distance from the camera plane (one volume diagonal in
// front of the centre) divided by two diagonals, so the mesh is hidden exactly
// where it lies behind the volume surface of the same field.
constexpr std::string_view quelle = R"glsl(
const vec3 marke = vec3(1.0, 0.58, 0.16);
const vec3 knochen = vec3(0.933, 0.910, 0.863);
const vec3 kreuzFarbe = vec3(125.0, 180.0, 232.0) / 255.0;

// Light from the viewer, a little from above and from the left.
vec3 lichtRichtung(vec3 r0, vec3 r1, vec3 r2) {
    return normalize(-r2 + 0.35 * r1 - 0.30 * r0);
}

#ifdef KAVOSKOP_vs
out vec2 uv;
void vs() {
    // One triangle over the whole viewport: (0,0), (2,0), (0,2).
    int i = gl_VertexID;
    vec2 p = vec2(float((i * 2) & 2), float(i & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    uv = vec2(p.x, 1.0 - p.y);
}
void main() { vs(); }
#endif

#ifdef KAVOSKOP_fs
layout(std140) uniform U {
    vec2 feldGroesse;   // field width, height (px)
    vec2 kreuzLage;     // crosshair u, v (0..1 from top left)
    vec3 punkt;         // point in texture coordinates
    float modus;        // field mode: 0, 1, 2 plane; 3 volume 3-D
    float fensterLo;    // gray window (normalised)
    float fensterHi;
    float kreuzAn;      // 1: crosshair on
    float kreuzLuecke;  // half gap of the crosshair (px)
    float kreuzBreite;  // crosshair line width (px)
    float markieren;    // 1: marking on
    float markLo;       // marked range (normalised)
    float markHi;
    float maskeAn;      // 1: region mask on
    float projektion;   // 1: maximum projection
    float schwelle;     // surface threshold (normalised)
    float mipHi;        // top of the maximum projection's window
    vec3 ausdehnung;    // volume extent (mm)
    float zoom;
    vec3 voxelSchritt;  // 1/nx, 1/ny, 1/nz
    float stufe;        // smoothing level of the surface search
    vec3 rechts;        // camera right (mm frame)
    float schrittFaktor;  // 3-D: sampling this much coarser (1 = full)
    vec3 oben;          // camera up
    float frei0;
    vec3 blickt;        // viewing direction
    float frei1;
} u;
uniform sampler3D volumen;
uniform sampler3D maske;
uniform sampler3D bloecke;
uniform sampler3D maskenBloecke;
// The volume again, through a sampler without mipmaps: the same values as
// level 0 of `volumen`, filtered at a lower cost on a software rasterizer.
uniform sampler3D grundstufe;
// Texture coordinates of the box of blocks a ray can find something in
// (the renderer sets it per field); von > bis when there is none.
uniform vec3 kastenVon;
uniform vec3 kastenBis;
in vec2 uv;
out vec4 ausgabe;

float wert(vec3 c, float lod) { return textureLod(volumen, c, lod).r; }
float grundwert(vec3 c) { return textureLod(grundstufe, c, 0.0).r; }
float maskenWert(vec3 c) { return textureLod(maske, c, 0.0).r; }

// The crosshair's pixels in a plane: two lines with a gap about the point.
bool aufKreuz() {
    float dx = abs(uv.x * u.feldGroesse.x - u.kreuzLage.x * u.feldGroesse.x);
    float dy = abs(uv.y * u.feldGroesse.y - u.kreuzLage.y * u.feldGroesse.y);
    float h = u.kreuzBreite * 0.5;
    return u.kreuzAn > 0.5 && ((dy < h && dx > u.kreuzLuecke) || (dx < h && dy > u.kreuzLuecke));
}

// The crosshair alone over a plane's image drawn without it: the same
// pixels as ebene() gives them, the others left as they are.
void kreuz() {
    if (!aufKreuz()) discard;
    ausgabe = vec4(kreuzFarbe, 1.0);
}

// The plane program is built once per kind of marking (KAVOSKOP_MARKE 0
// none, 1 the value range, 2 the region mask) and with or without the
// crosshair (KAVOSKOP_KREUZ 1 or 0): a software rasterizer pays for the code
// of a branch the record turns off, a texture fetch in it included. Without
// these the record decides.
int markenArt() {
#ifdef KAVOSKOP_MARKE
    return KAVOSKOP_MARKE;
#else
    return u.markieren < 0.5 ? 0 : u.maskeAn > 0.5 ? 2 : 1;
#endif
}
bool mitKreuz() {
#ifdef KAVOSKOP_KREUZ
    return KAVOSKOP_KREUZ != 0;
#else
    return true;
#endif
}

void ebene() {
    vec3 c;
    if (u.modus < 0.5) c = vec3(uv.x, uv.y, u.punkt.z);
    else if (u.modus < 1.5) c = vec3(uv.x, u.punkt.y, 1.0 - uv.y);
    else c = vec3(u.punkt.x, uv.x, 1.0 - uv.y);
    // Level 0 only: the sampler without mipmaps gives the same values cheaper.
    float v = grundwert(c);
    float grau = clamp((v - u.fensterLo) / max(u.fensterHi - u.fensterLo, 1e-6), 0.0, 1.0);
    vec3 farbe = vec3(grau);
    if (markenArt() != 0) {
        float m;
        if (markenArt() == 2) m = maskenWert(c);
        else m = (v >= u.markLo && v <= u.markHi) ? 1.0 : 0.0;
        farbe = mix(farbe, marke, 0.5 * clamp(m, 0.0, 1.0));
    }
    if (mitKreuz() && aufKreuz()) farbe = kreuzFarbe;
    ausgabe = vec4(farbe, 1.0);
    gl_FragDepth = 1.0;
}

// Empty-space skipping: texture 2 holds per block of 8^3 voxels the largest
// volume value within the block widened by one voxel (three when the
// surface is searched on the smoothed level), texture 3 the same of the
// region mask. A linear sample inside a block reads only voxels of that
// range. Rays step over a block whose value rules a hit out, at the same
// sample positions as without skipping, so the picture does not change.
#ifdef KAVOSKOP_OHNE_LEERRAUM
const bool springen = false;
#else
const bool springen = true;
#endif
const float blockKante = 8.0;

ivec3 blockVon(sampler3D gitter, vec3 c) {
    return clamp(ivec3(floor(c / (blockKante * u.voxelSchritt))), ivec3(0), textureSize(gitter, 0) - 1);
}

// The blocks a ray passes, in order (a 3-D digital differential analyser):
// it starts in the block of sample 0 and steps into the block the ray
// enters next, without a division per block.
struct Weg {
    ivec3 blk;      // current block
    ivec3 richtung; // +1 or -1 per axis
    vec3 tAus;      // t at which the ray leaves the block through the face of each axis
    vec3 tKante;    // t to cross one block along each axis
};

Weg wegAnfang(sampler3D gitter, vec3 o, vec3 dir, float tn) {
    vec3 kante = blockKante * u.voxelSchritt;
    Weg w;
    w.blk = blockVon(gitter, o + dir * tn);
    w.richtung = ivec3(sign(dir));
    vec3 kehr = 1.0 / dir;
    w.tAus = ((vec3(w.blk) + step(0.0, dir)) * kante - o) * kehr;
    w.tKante = kante * abs(kehr);
    return w;
}

// The current block's value and its samples i .. weiter - 1 (none when the
// ray only grazes it). Rounding may put a sample next to a block face into
// the neighbour; the block's widening covers the voxels it reads. A block
// beyond the grid (rounding at the far end) cannot be passed and takes the
// rest of the ray.
float blockWert(sampler3D gitter, Weg w, float tn, float schritt, int i, int n, out int weiter) {
    if (any(lessThan(w.blk, ivec3(0))) || any(greaterThanEqual(w.blk, textureSize(gitter, 0)))) {
        weiter = n + 1;
        return 2.0;
    }
    float t = min(min(w.tAus.x, w.tAus.y), w.tAus.z);
    weiter = clamp(int(floor((t - tn) / schritt)) + 1, i, n + 1);
    return texelFetch(gitter, w.blk, 0).r;
}

void naechsterBlock(inout Weg w) {
    float t = min(min(w.tAus.x, w.tAus.y), w.tAus.z);
    // Through an edge or corner the ray enters the diagonal neighbour at once.
    vec3 achse = step(w.tAus, vec3(t));
    w.blk += ivec3(achse) * w.richtung;
    w.tAus += achse * w.tKante;
}

// First sample index that is inside the surface (value - iso >= 0), or -1.
// The volume and the mask search are separate loops so that a ray fetches
// only the texture it tests; blocks below the threshold are passed.
int sucheWert(vec3 o, vec3 dir, float tn, float schritt, int erster, int n, float lod, float iso) {
    if (!springen) {
        for (int i = 0; i <= n; ++i)
            if (wert(o + dir * (tn + schritt * float(i)), lod) - iso >= 0.0) return i;
        return -1;
    }
    Weg w = wegAnfang(bloecke, o, dir, tn + schritt * float(erster));
    for (int i = erster; i <= n; naechsterBlock(w)) {
        int weiter;
        if (blockWert(bloecke, w, tn, schritt, i, n, weiter) >= iso - 1e-5)
            for (; i < weiter; ++i)
                if (wert(o + dir * (tn + schritt * float(i)), lod) - iso >= 0.0) return i;
        i = weiter;
    }
    return -1;
}

int sucheMaske(vec3 o, vec3 dir, float tn, float schritt, int erster, int n) {
    if (!springen) {
        for (int i = 0; i <= n; ++i)
            if (maskenWert(o + dir * (tn + schritt * float(i))) - 0.5 >= 0.0) return i;
        return -1;
    }
    Weg w = wegAnfang(maskenBloecke, o, dir, tn + schritt * float(erster));
    for (int i = erster; i <= n; naechsterBlock(w)) {
        int weiter;
        if (blockWert(maskenBloecke, w, tn, schritt, i, n, weiter) >= 0.25)
            for (; i < weiter; ++i)
                if (maskenWert(o + dir * (tn + schritt * float(i))) - 0.5 >= 0.0) return i;
        i = weiter;
    }
    return -1;
}

// Gray of the maximum projection for the largest sample mx.
float mipGrau(float mx) { return clamp((mx - u.fensterLo) / max(u.mipHi - u.fensterLo, 1e-6), 0.0, 1.0); }

// Largest sample along the ray, at least -1, as far as it decides the gray:
// values at or below the window's lower bound all give black, so blocks
// that cannot rise above it are passed, and a ray stops once it is white.
// The block with the largest value on the ray is sampled first: its samples
// raise the maximum early, so that the march passes most other blocks (the
// maximum does not depend on the order of the samples).
float maximum(vec3 o, vec3 dir, float tn, float schritt, int erster, int n) {
    float mx = -1.0;
    if (!springen) {
        for (int i = 0; i <= n; ++i) mx = max(mx, wert(o + dir * (tn + schritt * float(i)), 0.0));
        return mx;
    }
    Weg anfang = wegAnfang(bloecke, o, dir, tn + schritt * float(erster));
    float bester = -2.0;
    int von = -1, bis = -1;  // samples of the block with the largest value
    Weg w = anfang;
    for (int i = erster; i <= n; naechsterBlock(w)) {
        int weiter;
        float m = blockWert(bloecke, w, tn, schritt, i, n, weiter);
        if (m > bester && weiter > i) {
            bester = m;
            von = i;
            bis = weiter;
        }
        i = weiter;
    }
    for (int i = von; i < bis; ++i) mx = max(mx, grundwert(o + dir * (tn + schritt * float(i))));
    if (mipGrau(mx) >= 1.0) return mx;
    w = anfang;
    for (int i = erster; i <= n; naechsterBlock(w)) {
        int weiter;
        float m = blockWert(bloecke, w, tn, schritt, i, n, weiter);
        if (i == von) {
            i = bis;
            continue;
        }
        if (m > max(mx, u.fensterLo)) {
            for (; i < weiter; ++i) mx = max(mx, grundwert(o + dir * (tn + schritt * float(i))));
            if (mipGrau(mx) >= 1.0) break;
        }
        i = weiter;
    }
    return mx;
}

void raum() {
    vec3 mm = u.ausdehnung;
    float diag = length(mm);
    vec2 s = (uv - 0.5) * vec2(u.feldGroesse.x / u.feldGroesse.y, -1.0) * diag / u.zoom;
    vec3 start = 0.5 * mm + u.rechts * s.x + u.oben * s.y - u.blickt * diag;
    vec3 o = start / mm;
    vec3 dir = u.blickt / mm;
    dir = vec3(abs(dir.x) < 1e-7 ? 1e-7 : dir.x,
               abs(dir.y) < 1e-7 ? 1e-7 : dir.y,
               abs(dir.z) < 1e-7 ? 1e-7 : dir.z);
    vec3 t0 = (vec3(0.0) - o) / dir;
    vec3 t1 = (vec3(1.0) - o) / dir;
    vec3 tk = min(t0, t1);
    vec3 tg = max(t0, t1);
    float tn = max(max(max(tk.x, tk.y), tk.z), 0.0);
    float tf = min(min(tg.x, tg.y), tg.z);
    ausgabe = vec4(0.0, 0.0, 0.0, 1.0);
    gl_FragDepth = 1.0;
    if (tn >= tf) return;
    // Coarser sampling while the view moves (1 = full).
    float schritt = diag / 640.0 * max(u.schrittFaktor, 1.0);
    int n = clamp(int((tf - tn) / schritt), 1, 1400);

    // Only the samples within the box of blocks that can change the picture
    // (rounded outwards by a sample) are marched.
    int erster = 0;
    if (springen) {
        vec3 k0 = (kastenVon - o) / dir;
        vec3 k1 = (kastenBis - o) / dir;
        vec3 kk = min(k0, k1);
        vec3 kg = max(k0, k1);
        float ein = max(max(kk.x, kk.y), kk.z);
        float aus = min(min(kg.x, kg.y), kg.z);
        if (ein >= aus) {
            erster = n + 1;
        } else {
            erster = max(0, int(floor((ein - tn) / schritt)) - 1);
            n = min(n, int(ceil((aus - tn) / schritt)) + 1);
        }
    }

    if (u.projektion > 0.5) {
        float mx = maximum(o, dir, tn, schritt, erster, n);
        float grau = pow(mipGrau(mx), 0.8);
        ausgabe = vec4(vec3(grau), 1.0);
        return;
    }

    bool maskiert = u.maskeAn > 0.5 && u.markieren > 0.5;
    float lod = u.stufe;
    float iso = u.markieren > 0.5 ? u.markLo : u.schwelle;
    int treffer = maskiert ? sucheMaske(o, dir, tn, schritt, erster, n)
                           : sucheWert(o, dir, tn, schritt, erster, n, lod, iso);
    if (treffer < 0) return;
    float t = tn + schritt * float(treffer);
    float tv = treffer == 0 ? tn : tn + schritt * float(treffer - 1);
    for (int k = 0; k < 6; ++k) {
        float tm = 0.5 * (tv + t);
        bool innen = maskiert ? maskenWert(o + dir * tm) - 0.5 >= 0.0 : wert(o + dir * tm, lod) - iso >= 0.0;
        if (innen) t = tm; else tv = tm;
    }

    // Gradient of the volume (also in mask mode), per mm: central differences
    // one voxel (of the sampled level) to either side. On trilinear data that
    // is the linear blend of the voxels' own differences, smooth across voxel
    // borders; wider stencils weigh voxel centres and borders differently and
    // leave stripes one voxel apart on flat surfaces.
    vec3 c = o + dir * t;
    vec3 h = u.voxelSchritt * 1.0 * exp2(lod);
    vec3 grad = vec3(wert(c + vec3(h.x, 0.0, 0.0), lod) - wert(c - vec3(h.x, 0.0, 0.0), lod),
                     wert(c + vec3(0.0, h.y, 0.0), lod) - wert(c - vec3(0.0, h.y, 0.0), lod),
                     wert(c + vec3(0.0, 0.0, h.z), lod) - wert(c - vec3(0.0, 0.0, h.z), lod))
                / (mm * u.voxelSchritt);
    vec3 normale = length(grad) <= 1e-9 ? -u.blickt : normalize(grad);
    if (dot(normale, u.blickt) > 0.0) normale = -normale;

    vec3 licht = lichtRichtung(u.rechts, u.oben, u.blickt);
    float hell = 0.22 + 0.78 * max(dot(normale, licht), 0.0);
    hell *= 1.0 - 0.45 * clamp((t - 0.5 * diag) / diag, 0.0, 1.0);
    vec3 farbe = u.markieren > 0.5 ? mix(knochen, marke, 0.55) : knochen;
    ausgabe = vec4(farbe * hell, 1.0);
    gl_FragDepth = clamp(t / (2.0 * diag), 0.0, 0.9999);
}

// The renderer compiles fs twice, for plane fields and for 3-D fields: a
// program that holds the ray caster costs several times more per plane
// pixel on a software rasterizer, even where the branch is not taken.
void fs() {
#if defined(KAVOSKOP_NUR_KREUZ)
    kreuz();
#elif defined(KAVOSKOP_NUR_EBENE)
    ebene();
#elif defined(KAVOSKOP_NUR_RAUM)
    raum();
#else
    if (u.modus < 2.5) ebene(); else raum();
#endif
}
void main() { fs(); }
#endif

#if defined(KAVOSKOP_vsNetz) || defined(KAVOSKOP_fsNetz)
layout(std140) uniform UN {
    mat4 m;             // mesh coordinates -> view frame (mm)
    vec3 mitte;         // centre of the view frame (mm)
    float diagonale;    // its diagonal (mm)
    vec3 rechts;        // camera right
    float zoom;
    vec3 oben;          // camera up
    float seitenverhaeltnis;  // field width / height
    vec3 blickt;        // viewing direction
    float frei0;
    vec4 farbe;
} un;
#endif

#ifdef KAVOSKOP_vsNetz
layout(location = 0) in vec3 ort;
layout(location = 1) in vec3 normale;
out vec3 netzNormale;
void vsNetz() {
    vec3 w = (un.m * vec4(ort, 1.0)).xyz - un.mitte;
    float diag = un.diagonale;
    float tiefe = clamp((dot(w, un.blickt) + diag) / (2.0 * diag), 0.0, 1.0);
    // OpenGL maps clip z -1..1 onto depth 0..1.
    gl_Position = vec4(2.0 * dot(w, un.rechts) * un.zoom / (diag * un.seitenverhaeltnis),
                       2.0 * dot(w, un.oben) * un.zoom / diag,
                       2.0 * tiefe - 1.0, 1.0);
    netzNormale = (un.m * vec4(normale, 0.0)).xyz;
}
void main() { vsNetz(); }
#endif

#ifdef KAVOSKOP_fsNetz
in vec3 netzNormale;
out vec4 ausgabe;
void fsNetz() {
    // A zero normal (degenerate triangle) faces the viewer instead of giving NaN.
    vec3 n = length(netzNormale) <= 1e-9 ? -un.blickt : normalize(netzNormale);
    if (dot(n, un.blickt) > 0.0) n = -n;
    vec3 licht = lichtRichtung(un.rechts, un.oben, un.blickt);
    float hell = 0.25 + 0.75 * max(dot(n, licht), 0.0);
    ausgabe = vec4(un.farbe.rgb * hell, 1.0);
}
void main() { fsNetz(); }
#endif

#if defined(KAVOSKOP_vsFlach) || defined(KAVOSKOP_fsFlach)
layout(std140) uniform UF {
    vec4 groesse;  // target width, height (px)
    vec4 farbe;
} uf;
#endif

#ifdef KAVOSKOP_vsFlach
layout(location = 0) in vec2 q;
void vsFlach() {
    gl_Position = vec4(2.0 * q.x / uf.groesse.x - 1.0, 1.0 - 2.0 * q.y / uf.groesse.y, 0.0, 1.0);
}
void main() { vsFlach(); }
#endif

#ifdef KAVOSKOP_fsFlach
out vec4 ausgabe;
void fsFlach() { ausgabe = uf.farbe; }
void main() { fsFlach(); }
#endif
)glsl";

}  // namespace

// The view refers to a string literal and stays valid for the whole run. The text has no #version
// and no stage define, so it does not compile as a stage until shaderStufe has put them in front.
// Its uniform blocks are std140, which fixes the bytes the caller must supply: in U, `punkt`
// starts at 16 and `modus` fills the gap at 28, `ausdehnung` starts at 80 with `zoom` at 92, and
// `frei1` at 156 ends the block at 160 bytes. UN takes 144 bytes and UF 32. Moving a member shifts
// the offsets after it, so the data filled in has to move along.
std::string_view shaderQuelle() { return quelle; }

std::string shaderStufe(std::string_view text, std::string_view einstieg) {
    // GLSL allows nothing but white space and comments before #version, so it has to open the
    // string, and `text` must not bring a version line of its own. Version 330 is what permits
    // layout(location = ...) on the vertex inputs of vsNetz and vsFlach without an extension. The
    // literal stops in the middle of the #define on purpose: the macro name is completed by the
    // next append, and a space or line break after the underscore would define KAVOSKOP_ alone and
    // leave every stage section switched off.
    std::string s = "#version 330 core\n#define KAVOSKOP_";
    // The name is case-sensitive and must be one that the text tests: vs, fs, vsNetz, fsNetz,
    // vsFlach or fsFlach. #ifdef compares whole names, so "vs" does not also open the vsNetz
    // section. With any other name no section with a main() survives, which shows up only when the
    // shader is compiled or linked, not here. Further switches such as KAVOSKOP_NUR_EBENE or
    // KAVOSKOP_MARKE are not added by this function; they have to stand in one of the two
    // arguments ahead of the GLSL that tests them, and KAVOSKOP_MARKE and KAVOSKOP_KREUZ need a
    // value because the code uses them in expressions.
    s += einstieg;
    s += "\n#line 0\n";
    // Stages built from this text rely on agreements that no compiler checks. The ray caster and
    // the mesh stage must keep the same depth scale: a point at the volume's centre lies one
    // diagonal from the camera plane, so raum() writes t / (2 * diag) = 0.5, and vsNetz gets tiefe
    // = 0.5, clip z = 0 and again depth 0.5. The block edge of 8.0 in the GLSL must equal
    // blockKante in leerraum.hpp, which sizes the block textures' cells; if only one changed,
    // blockVon would look up the wrong block and rays could step over a surface.
    s += text;
    // The result owns its characters and keeps no reference to `text` or `einstieg`. A pointer
    // from c_str(), as glShaderSource takes it, is valid only while this string lives, so it
    // should be held in a variable until that call returns. Calls share no changing state, so
    // several stages may be built at once from different threads, before a GL context exists.
    return s;
}

}  // namespace kavoskop
