/*
 * Draws a volume with its region mask, a scan mesh and flat overlays with OpenGL 3.3, either into
 * the caller's current context or into an off-screen image. The data is uploaded first: lade takes
 * the volume, at once if bereiteVor has prepared it on a loading thread, and setzeMaske and
 * setzeScan follow. lade drops the mask, so a mask has to be set after its volume. zeichneHier
 * then draws from the objects held in Innen through a short-lived Maler, and rendere and bild wrap
 * that into pixels and an image. The objects belong to one context made on the GUI thread; other
 * contexts can draw with them only as members of its share group.
 */
#include "render/zeichner.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <QThread>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/gl_objekte.hpp"
#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "render/leerraum.hpp"
#include "render/shader.hpp"
#include "render/uniform.hpp"
#include "surface/vergroeberung.hpp"

namespace kavoskop {

namespace {

// Longest volume side, in voxels, that lade and bereiteVor accept. The driver's own limit for 3-D
// textures is checked beside it, so the smaller of the two counts.
constexpr int64_t groessteSeite = 2048;
// Longest side, in pixels, of an off-screen image. At 4 bytes per pixel the largest one takes
// 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr int groessterRahmen = 16384;

static_assert(sizeof(glm::vec3) == 12, "mesh vertices are uploaded as packed float triples");

// Fetches the 3.3 core function table of `kontext`, which must be current on the calling thread.
// The result is null when the context cannot supply that version, and callers give up their work
// then.
GlFunktionen* funktionenVon(QOpenGLContext* kontext) {
    auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(kontext);
    if (f == nullptr || !f->initializeOpenGLFunctions()) return nullptr;
    return f;
}

// Drops errors left by earlier calls, so that the next ohneFehler speaks only for the steps
// between the two. The loop is capped because a lost context can go on reporting an error without
// end.
void leereFehler(GlFunktionen& f) {
    for (int i = 0; i < 64 && f.glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Reads on after the first error, because OpenGL can hold several error flags at once and a
// remaining one would be blamed on the next step checked. The cap serves the same purpose as in
// leereFehler.
bool ohneFehler(GlFunktionen& f) {
    bool gut = true;
    for (int i = 0; i < 64; ++i) {
        if (f.glGetError() == GL_NO_ERROR) break;
        gut = false;
    }
    return gut;
}

// Folds a driver's log into a single line for the console. Line breaks and tabs become spaces,
// runs of spaces shrink to one and the ends are trimmed: "a:\n\n  b\n" becomes "a: b".
std::string eineZeile(std::string text) {
    for (char& z : text)
        if (z == '\n' || z == '\r' || z == '\t') z = ' ';
    std::string aus;
    for (char z : text)
        if (!(z == ' ' && (aus.empty() || aus.back() == ' '))) aus += z;
    while (!aus.empty() && aus.back() == ' ') aus.pop_back();
    return aus;
}

// Compiles one stage of the program text. On failure the result is empty and `fehler` holds the
// entry point followed by the driver's log; on success `fehler` is left untouched, so a series of
// builds can share one string.
std::optional<GlShader> uebersetze(GlFunktionen& f, GLenum typ, std::string_view text,
                                   std::string_view einstieg, std::string& fehler) {
    GlShader s(f, typ);
    const std::string quelle = shaderStufe(text, einstieg);
    const char* zeiger = quelle.c_str();
    const GLint laenge = static_cast<GLint>(quelle.size());
    f.glShaderSource(s.name(), 1, &zeiger, &laenge);
    f.glCompileShader(s.name());
    GLint ok = GL_FALSE;
    f.glGetShaderiv(s.name(), GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return s;
    GLint n = 0;
    f.glGetShaderiv(s.name(), GL_INFO_LOG_LENGTH, &n);
    // At least one byte is kept, so the string has valid storage even when the driver reports a
    // log length of 0. The reported length includes the closing zero, which the resize by strlen
    // cuts off again.
    std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
    f.glGetShaderInfoLog(s.name(), n, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    fehler = std::string(einstieg) + ": " + log;
    return std::nullopt;
}

// Compiles both stages, links them and sets up the fixed bindings, stopping at the first failure
// with its message in `fehler`. The renderer's context must be current. Since the bindings are
// stored in the program, drawing code later needs only glUseProgram and the matching units and
// points.
std::optional<GlProgramm> baueProgramm(GlFunktionen& f, std::string_view text, std::string_view vs,
                                       std::string_view fs, std::string& fehler) {
    auto v = uebersetze(f, GL_VERTEX_SHADER, text, vs, fehler);
    if (!v) return std::nullopt;
    auto fr = uebersetze(f, GL_FRAGMENT_SHADER, text, fs, fehler);
    if (!fr) return std::nullopt;
    GlProgramm p(f);
    f.glAttachShader(p.name(), v->name());
    f.glAttachShader(p.name(), fr->name());
    f.glLinkProgram(p.name());
    // OpenGL keeps a shader object alive while it is attached. Detaching lets both go when `v` and
    // `fr` leave scope, and the linked program no longer needs them.
    f.glDetachShader(p.name(), v->name());
    f.glDetachShader(p.name(), fr->name());
    GLint ok = GL_FALSE;
    f.glGetProgramiv(p.name(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint n = 0;
        f.glGetProgramiv(p.name(), GL_INFO_LOG_LENGTH, &n);
        std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
        f.glGetProgramInfoLog(p.name(), n, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        fehler = std::string(vs) + "/" + std::string(fs) + ": " + log;
        return std::nullopt;
    }
    // Fixed binding points for the records and texture units for the samplers.
    const std::array<std::pair<const char*, int>, 3> bloecke{
        {{"U", bindungU}, {"UF", bindungUF}, {"UN", bindungUN}}};
    for (const auto& [name, bindung] : bloecke) {
        const GLuint i = f.glGetUniformBlockIndex(p.name(), name);
        // A block that this pair of stages does not use has no index in the linked program and is
        // passed over, so one table serves the volume, mesh and flat programs alike.
        if (i != GL_INVALID_INDEX) f.glUniformBlockBinding(p.name(), i, static_cast<GLuint>(bindung));
    }
    // glUniform writes into the program in use, so it has to be active here. A sampler the program
    // lacks has location -1, which OpenGL ignores without an error.
    f.glUseProgram(p.name());
    f.glUniform1i(f.glGetUniformLocation(p.name(), "volumen"), 0);
    f.glUniform1i(f.glGetUniformLocation(p.name(), "maske"), 1);
    f.glUniform1i(f.glGetUniformLocation(p.name(), "bloecke"), 2);
    f.glUniform1i(f.glGetUniformLocation(p.name(), "maskenBloecke"), 3);
    f.glUniform1i(f.glGetUniformLocation(p.name(), "grundstufe"), 4);
    // No box until the renderer sets one: the whole volume.
    f.glUniform3f(f.glGetUniformLocation(p.name(), "kastenVon"), 0, 0, 0);
    f.glUniform3f(f.glGetUniformLocation(p.name(), "kastenBis"), 1, 1, 1);
    f.glUseProgram(0);
    return p;
}

}  // namespace

// The renderer's whole state: the context, the GL objects made in it or in its share group, and
// the CPU data that belongs to them. Objects here may be replaced or freed only while the context
// is current, which is why the methods that do so open with an Aktiv guard.
struct Zeichner::Innen {
    std::unique_ptr<QOffscreenSurface> flaeche;
    std::unique_ptr<QOpenGLContext> kontext;
    std::unique_ptr<QObject> faden;  // lives on the GUI thread; target of calls from other threads
    // Function table of `kontext`, valid while that context is current. Drawing in another context
    // fetches a table of its own.
    GlFunktionen* f = nullptr;

    GlProgramm programm, netzProgramm, flachProgramm;  // programm: 3-D fields
    // The planes' programs by kind of marking (none, value range, region
    // mask) and crosshair (off, on): ebenenProgramme[2 * art + kreuz].
    std::array<GlProgramm, 6> ebenenProgramme;
    // Picks the plane program for a snapshot. The mask flag counts only while marking is on:
    // marking with a mask and a crosshair gives 2 * 2 + 1 = 5, while the mask flag alone gives 0.
    GLuint ebenenProgramm(const Zustand& z) const {
        const std::size_t art = !z.markieren ? 0 : z.maske ? 2 : 1;
        return ebenenProgramme[2 * art + (z.kreuz ? 1 : 0)].name();
    }
    GlProgramm kreuzProgramm;  // the planes' crosshair alone
    GlSampler sampler, samplerGrund;
    GlPuffer uPuffer, unPuffer, ufPuffer;
    // A texture of a single zero voxel, bound wherever no mask or no mask blocks exist, so the
    // samplers have a complete texture to read.
    GlTextur leereMaske;
    GlTextur volTex;
    GlTextur maskTex;  // empty while leereMaske is bound
    GlTextur volBloecke, maskBloecke;  // block maxima for skipping empty space (leereMaske while none)
    Blockgitter<int16_t> volGitter;    // the same on the CPU, for the box a ray marches in
    Blockgitter<uint8_t> maskGitter;
    // Off-screen target, kept for the next image of the same size (film frames).
    GlFramebuffer rahmen;
    GlRenderbuffer rahmenFarbe, rahmenTiefe;
    QSize rahmenGroesse;
    GlPuffer scanOrte, scanNormalen, scanIndex;
    // Number of indices, not of triangles, as glDrawElements wants it.
    GLsizei scanAnzahl = 0;
    // The mesh is kept on the CPU beside its buffers, because the plane fields cut it anew at each
    // draw and the 3-D scan field reads its centre and diagonal.
    std::shared_ptr<const Netz> scan;
    // Held weakly: the renderer does not keep a volume alive. Once its owners let go, bereit turns
    // false and zeichneHier draws nothing, although the texture still exists.
    std::weak_ptr<const Volumen> vol;
    GLint groesste3D = 0;
    // The texture bereiteVor fills for `vorratVol`; complete once `vorratFertig`.
    GlTextur vorratTex, vorratBloecke;
    Blockgitter<int16_t> vorratGitter;
    std::unique_ptr<QOffscreenSurface> ladeFlaeche;  // for bereiteVor's context on a loading thread
    // Names the volume under preparation and serves as a ticket: lade resets it and a further
    // preparation overwrites it, and bereiteVor compares it before each later step to notice that.
    std::weak_ptr<const Volumen> vorratVol;
    float vorratStufe = 0;
    bool vorratFertig = false;

    ~Innen() {
        // The GL objects above must go while the context is current; members
        // are destroyed in reverse order, the context and surface last.
        if (kontext && flaeche) kontext->makeCurrent(flaeche.get());
        // Assigning an empty object frees the GL name at once, while the context is current. A new
        // GL member needs its place in this list too, since after doneCurrent there is no context
        // to free it in.
        programm = {}; netzProgramm = {}; flachProgramm = {}; kreuzProgramm = {};
        ebenenProgramme = {};
        sampler = {}; samplerGrund = {};
        uPuffer = {}; unPuffer = {}; ufPuffer = {};
        leereMaske = {}; volTex = {}; maskTex = {};
        volBloecke = {}; maskBloecke = {};
        rahmen = {}; rahmenFarbe = {}; rahmenTiefe = {};
        scanOrte = {}; scanNormalen = {}; scanIndex = {};
        vorratTex = {}; vorratBloecke = {};
        if (kontext) kontext->doneCurrent();
    }
};

namespace {

// Makes the renderer's context current for the lifetime of the guard and
// gives the previously current context back afterwards.
class Aktiv {
public:
    Aktiv(QOpenGLContext& k, QOffscreenSurface& s)
        : k_(k), vorher_(QOpenGLContext::currentContext()),
          vorherFlaeche_(vorher_ ? vorher_->surface() : nullptr) {
        // Switching is skipped only when both context and surface already match; the same context
        // on another surface is still made current on `s`. Users must ask ok() before any GL call.
        ok_ = (vorher_ == &k_ && vorherFlaeche_ == &s) || k_.makeCurrent(&s);
    }
    ~Aktiv() {
        // Nothing is given back when no context was current before or when nothing was switched.
        // In the first case the renderer's context simply stays current. A view that calls
        // setzeMaske while painting gets its own context and surface back here.
        if (vorher_ != nullptr && (vorher_ != &k_ || vorherFlaeche_ != k_.surface()))
            vorher_->makeCurrent(vorherFlaeche_);
    }
    Aktiv(const Aktiv&) = delete;
    Aktiv& operator=(const Aktiv&) = delete;
    bool ok() const { return ok_; }

private:
    QOpenGLContext& k_;
    QOpenGLContext* vorher_;
    QSurface* vorherFlaeche_;
    bool ok_ = false;
};

Zeichner* einzige = nullptr;
// Remembers that creation was tried, so a failure is not repeated at each call: shared() then goes
// on returning null. It also stays set after the renderer is freed with the application.
bool einzigeVersucht = false;

}  // namespace

Zeichner::Zeichner() : d_(std::make_unique<Innen>()) {}
Zeichner::~Zeichner() = default;

// The format asked for by the renderer's context and by the loading context in bereiteVor, which
// keeps the two alike enough to share objects.
QSurfaceFormat Zeichner::format() {
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setVersion(3, 3);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    fmt.setDepthBufferSize(24);
    return fmt;
}

QOpenGLContext* Zeichner::kontext() const { return d_->kontext.get(); }

// Returns the application's common renderer, made at the first call on the GUI thread. The flag is
// tested before the thread, so other threads can fetch the existing renderer, while a call that
// comes too early or from elsewhere returns null without using up the one attempt.
Zeichner* Zeichner::shared() {
    if (einzigeVersucht) return einzige;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    einzigeVersucht = true;
    einzige = erzeuge(shaderQuelle()).release();
    // The context must go before the platform does: free it with the application.
    if (einzige != nullptr)
        qAddPostRoutine([] {
            delete einzige;
            einzige = nullptr;
        });
    return einzige;
}

// Builds a complete renderer or returns null. The order is fixed: context, surface, making it
// current, function table, programs, then samplers, buffers and the empty mask. An early return
// destroys `z`, whose Innen frees whatever was already made. On success the context is left
// current on the calling thread.
std::unique_ptr<Zeichner> Zeichner::erzeuge(std::string_view shaderText) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;

    std::unique_ptr<Zeichner> z(new Zeichner());
    Innen& d = *z->d_;
    d.kontext = std::make_unique<QOpenGLContext>();
    d.kontext->setFormat(format());
    // Joining the global share group is what lets zeichneHier use these textures, buffers and
    // programs in a view's context.
    if (QOpenGLContext* global = QOpenGLContext::globalShareContext()) d.kontext->setShareContext(global);
    if (!d.kontext->create()) return nullptr;
    const QSurfaceFormat ist = d.kontext->format();
    // create() can succeed with a lower version or another API than requested, so the format
    // actually obtained is checked.
    if (ist.renderableType() != QSurfaceFormat::OpenGL || ist.version() < qMakePair(3, 3)) return nullptr;
    d.flaeche = std::make_unique<QOffscreenSurface>();
    d.flaeche->setFormat(ist);
    d.flaeche->create();
    if (!d.flaeche->isValid()) return nullptr;
    if (!d.kontext->makeCurrent(d.flaeche.get())) return nullptr;
    d.f = funktionenVon(d.kontext.get());
    if (d.f == nullptr) {
        d.kontext->doneCurrent();
        return nullptr;
    }
    GlFunktionen& f = *d.f;
    d.faden = std::make_unique<QObject>();

    std::string fehler;
    const std::string text(shaderText);
    auto p = baueProgramm(f, "#define KAVOSKOP_NUR_RAUM\n" + text, "vs", "fs", fehler);
    std::array<std::optional<GlProgramm>, 6> pe;
    bool ebenenDa = p.has_value();
    for (std::size_t i = 0; i < pe.size() && ebenenDa; ++i) {
        // The index is taken apart in the same way as ebenenProgramm puts it together: i = 5 gives
        // KAVOSKOP_MARKE 2 and KAVOSKOP_KREUZ 1, i = 2 gives 1 and 0. Changing one side means
        // changing the other.
        const std::string art = "#define KAVOSKOP_NUR_EBENE\n#define KAVOSKOP_MARKE " + std::to_string(i / 2) +
                                "\n#define KAVOSKOP_KREUZ " + std::to_string(i % 2) + "\n";
        pe[i] = baueProgramm(f, art + text, "vs", "fs", fehler);
        ebenenDa = pe[i].has_value();
    }
    // Each further build runs only if the one before succeeded. An empty `pk` therefore means that
    // some program failed, and `fehler` still holds the message of exactly that one.
    auto pn = ebenenDa ? baueProgramm(f, shaderText, "vsNetz", "fsNetz", fehler) : std::nullopt;
    auto pf = pn ? baueProgramm(f, shaderText, "vsFlach", "fsFlach", fehler) : std::nullopt;
    auto pk = pf ? baueProgramm(f, "#define KAVOSKOP_NUR_KREUZ\n" + text, "vs", "fs", fehler) : std::nullopt;
    if (!pk) {
        const std::string zeile = "Kavoskop: Shader " + eineZeile(fehler) + "\n";
        std::fputs(zeile.c_str(), stderr);
        std::fflush(stderr);
        return nullptr;
    }
    d.programm = std::move(*p);
    for (std::size_t i = 0; i < pe.size(); ++i) d.ebenenProgramme[i] = std::move(*pe[i]);
    d.netzProgramm = std::move(*pn);
    d.flachProgramm = std::move(*pf);
    d.kreuzProgramm = std::move(*pk);

    // Clears what the program setup may have left, so the check at the end covers the samplers,
    // the buffers and the empty mask.
    leereFehler(f);
    // Linear samples clamped at the volume's edge; `verkleinert` with or
    // without mipmaps (level 0's samples need none).
    const auto linear = [&f](GLint verkleinert) {
        GlSampler s(f);
        f.glSamplerParameteri(s.name(), GL_TEXTURE_MIN_FILTER, verkleinert);
        f.glSamplerParameteri(s.name(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (const GLenum rand : {GLenum{GL_TEXTURE_WRAP_S}, GLenum{GL_TEXTURE_WRAP_T}, GLenum{GL_TEXTURE_WRAP_R}})
            f.glSamplerParameteri(s.name(), rand, GL_CLAMP_TO_EDGE);
        return s;
    };
    d.sampler = linear(GL_LINEAR_MIPMAP_LINEAR);
    d.samplerGrund = linear(GL_LINEAR);

    d.uPuffer = GlPuffer(f);
    d.unPuffer = GlPuffer(f);
    d.ufPuffer = GlPuffer(f);

    d.leereMaske = GlTextur(f);
    const uint8_t null = 0;
    f.glBindTexture(GL_TEXTURE_3D, d.leereMaske.name());
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    // With a mipmapping sampler a texture counts as incomplete unless its levels are all there.
    // Limiting it to level 0 makes this single level enough.
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 1, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &null);
    f.glBindTexture(GL_TEXTURE_3D, 0);
    f.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &d.groesste3D);
    if (!ohneFehler(f) || !d.sampler || !d.samplerGrund || !d.leereMaske || !d.uPuffer || !d.unPuffer || !d.ufPuffer)
        return nullptr;
    return z;
}

namespace {

// The block maxima as a 3-D texture read with texelFetch (one level, nearest),
// or no texture when the GPU refuses it.
// Fills the texture named `name` with the block maxima (false on a GPU error).
template <class T>
bool fuelleGitter(GlFunktionen& f, GLuint name, const Blockgitter<T>& g, GLenum format, GLenum typ) {
    // An empty grid has no data to upload and 0 is not a texture, so both are refused before the
    // GL state is touched.
    if (g.max.empty() || name == 0) return false;
    leereFehler(f);
    f.glBindTexture(GL_TEXTURE_3D, name);
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    // The block textures are bound without a sampler object, so their own filters apply. The
    // default minifying filter expects mipmaps, which do not exist here.
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unpack settings belong to the context and keep the values of the last upload. Rows are
    // packed without padding, and alignment 1 fits the byte grid of the mask as well as the 16-bit
    // grid of the volume.
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    f.glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(format), static_cast<GLsizei>(g.bx),
                   static_cast<GLsizei>(g.by), static_cast<GLsizei>(g.bz), 0, GL_RED, typ, g.max.data());
    f.glBindTexture(GL_TEXTURE_3D, 0);
    return ohneFehler(f);
}

template <class T>
GlTextur gitterTextur(GlFunktionen& f, const Blockgitter<T>& g, GLenum format, GLenum typ) {
    if (g.max.empty()) return {};
    GlTextur tex(f);
    if (!fuelleGitter(f, tex.name(), g, format, typ)) return {};
    return tex;
}

// Voxels a block is widened by. At level 0 a linear sample at voxel
// coordinate p reads voxel floor(p - 0.5) and the next one, so a sample
// within block b (p in 8b .. 8b + 8) reads voxels 8b - 1 .. 8b + 8: one voxel
// on each side, which also holds for a sample that rounding puts just across
// a block face. On the smoothed level up to 3 (its texels are pairs of
// voxels, for odd sides shifted by up to one voxel).
int64_t gitterRand(float stufe) { return stufe > 0 ? 3 : 1; }

}  // namespace

// Computes the second mipmap level on the CPU, each side halved and rounded down: 101 x 64 x 33
// becomes 50 x 32 x 16. A side of 1 would halve to 0 and gives an empty buffer. Running out of
// memory is left to the callers, which catch it.
GrosserPuffer<int16_t> halbeStufe(const Volumen& vol) {
    const int64_t hx = vol.nx / 2, hy = vol.ny / 2, hz = vol.nz / 2;
    if (hx <= 0 || hy <= 0 || hz <= 0) return {};
    GrosserPuffer<int16_t> halb(static_cast<std::size_t>(hx * hy * hz));
    halbiereWerte(vol, halb.daten(), nullptr, nullptr);
    return halb;
}

// Replaces the loaded volume, either with the prepared textures or by uploading here. New objects
// are built in locals and moved into the members together at the end, so a failure leaves the
// renderer empty and not half loaded. The guard comes first because clearing the members already
// frees GL objects.
bool Zeichner::lade(const std::shared_ptr<const Volumen>& vol) {
    Aktiv aktiv(*d_->kontext, *d_->flaeche);
    // The previous volume is gone even if this upload fails.
    d_->maskTex = {};
    d_->maskBloecke = {};
    d_->maskGitter = {};
    d_->volTex = {};
    d_->volBloecke = {};
    d_->volGitter = {};
    d_->vol.reset();
    stufe_ = 0;
    // A texture prepared for this very volume is taken as it is.
    GlTextur vorrat = std::move(d_->vorratTex);
    GlTextur vorratBloecke = std::move(d_->vorratBloecke);
    Blockgitter<int16_t> vorratGitter = std::move(d_->vorratGitter);
    // `vol` is tested on its own because an expired vorratVol locks to null, which would equal a
    // null argument.
    const bool vorbereitet =
        vorrat && vorratBloecke && d_->vorratFertig && vol && d_->vorratVol.lock() == vol;
    d_->vorratVol.reset();
    d_->vorratFertig = false;
    if (!aktiv.ok() || !vol) return false;
    if (vorbereitet) {
        d_->volTex = std::move(vorrat);
        d_->volBloecke = std::move(vorratBloecke);
        d_->volGitter = std::move(vorratGitter);
        d_->vol = vol;
        // The search level has to come with the textures, because the block grid was widened to
        // suit just this level.
        stufe_ = d_->vorratStufe;
        return true;
    }
    const int64_t groesste = std::max({vol->nx, vol->ny, vol->nz});
    if (groesste > groessteSeite || groesste > d_->groesste3D || std::min({vol->nx, vol->ny, vol->nz}) < 1)
        return false;
    // A second level is made only from 16 voxels per side upwards: 16 x 16 x 16 gets one of 8 x 8
    // x 8, while a volume with a side of 15 stays at level 0, and GL_TEXTURE_MAX_LEVEL is set to
    // match.
    const bool zweiStufen = vol->nx > 15 && vol->ny > 15 && vol->nz > 15;

    GlFunktionen& f = *d_->f;
    leereFehler(f);
    GlTextur tex(f);
    f.glBindTexture(GL_TEXTURE_3D, tex.name());
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, zweiStufen ? 1 : 0);
    // Rows of 16-bit values with an odd width do not end on 4 bytes: 5 voxels take 10 bytes, and
    // under the default alignment of 4 OpenGL would step 12 and shear the volume.
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    f.glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, static_cast<GLsizei>(vol->nx),
                   static_cast<GLsizei>(vol->ny), static_cast<GLsizei>(vol->nz), 0, GL_RED, GL_SHORT,
                   vol->v);
    bool gut = ohneFehler(f);
    float stufe = 0;
    if (gut && zweiStufen) {
        try {
            const GrosserPuffer<int16_t> halb = halbeStufe(*vol);
            f.glTexImage3D(GL_TEXTURE_3D, 1, GL_R16_SNORM, static_cast<GLsizei>(vol->nx / 2),
                           static_cast<GLsizei>(vol->ny / 2), static_cast<GLsizei>(vol->nz / 2), 0,
                           GL_RED, GL_SHORT, halb.daten());
            gut = ohneFehler(f);
        } catch (const std::bad_alloc&) {
            gut = false;
        }
        // Fine volumes search their surface on the smoothed level against noise.
        if (vol->geglaettet()) stufe = 1;
    }
    f.glBindTexture(GL_TEXTURE_3D, 0);
    if (!gut) return false;
    GlTextur bloecke;
    Blockgitter<int16_t> gitter;
    try {
        // Comes after the choice of `stufe`, since the blocks must be widened by 3 voxels for the
        // smoothed level and by 1 for level 0. Too narrow a margin would let rays skip blocks
        // whose samples still matter.
        gitter = blockMaxima(vol->v, vol->nx, vol->ny, vol->nz, gitterRand(stufe));
        bloecke = gitterTextur(f, gitter, GL_R16_SNORM, GL_SHORT);
    } catch (const std::bad_alloc&) {
        // as a texture the GPU refuses
    }
    // The block grid is a condition for loading, not an extra: zeichneHier binds its texture for
    // every draw of the volume.
    if (!bloecke) return false;
    d_->volTex = std::move(tex);
    d_->volBloecke = std::move(bloecke);
    d_->volGitter = std::move(gitter);
    d_->vol = vol;
    stufe_ = stufe;
    return true;
}

namespace {
// Bytes of one part of a prepared upload: a few milliseconds of copying.
constexpr int64_t teilBytes = int64_t{4} << 20;
}  // namespace

// Prepares a volume's textures from a loading thread and parks them in the `vorrat` members, where
// lade picks them up. It tries a shared context on this thread first, then falls back to small
// uploads on the GUI thread. Calling it on the GUI thread is refused, since the blocking calls
// below would wait for themselves. The GUI thread must not be waiting for this thread either.
bool Zeichner::bereiteVor(const std::shared_ptr<const Volumen>& vol, const std::function<void(double)>& fortschritt) {
    if (!vol || QThread::currentThread() == d_->faden->thread()) return false;
    const int64_t groesste = std::max({vol->nx, vol->ny, vol->nz});
    if (groesste > groessteSeite || groesste > d_->groesste3D || std::min({vol->nx, vol->ny, vol->nz}) < 1)
        return false;
    const bool zweiStufen = vol->nx > 15 && vol->ny > 15 && vol->nz > 15;
    // Fine volumes search their surface on the smoothed level against noise.
    const float suchStufe = zweiStufen && vol->geglaettet() ? 1.0f : 0.0f;
    GrosserPuffer<int16_t> halb;
    Blockgitter<int16_t> gitter;
    // The heavy CPU work is done here before anything is queued, so running out of memory leaves
    // an earlier preparation as it was.
    try {
        if (zweiStufen) halb = halbeStufe(*vol);
        gitter = blockMaxima(vol->v, vol->nx, vol->ny, vol->nz, gitterRand(suchStufe));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Runs `f` on the GUI thread, in the renderer's context, and waits.
    const auto dort = [this](const std::function<bool(GlFunktionen&)>& f) {
        bool ok = false;
        // The blocking connection keeps the locals captured by reference alive while the GUI
        // thread works on them. If the context cannot be made current the body returns early and
        // `ok` stays false.
        QMetaObject::invokeMethod(
            d_->faden.get(),
            [&] {
                Aktiv aktiv(*d_->kontext, *d_->flaeche);
                if (!aktiv.ok()) return;
                GlFunktionen& gl = *d_->f;
                leereFehler(gl);
                // Errors count only when `f` itself reports success; otherwise they stay queued
                // until the next call clears them.
                ok = f(gl) && ohneFehler(gl);
                gl.glBindTexture(GL_TEXTURE_3D, 0);
            },
            Qt::BlockingQueuedConnection);
        return ok;
    };
    const auto groesse = [](int64_t n) { return static_cast<GLsizei>(n); };
    // Voxels of both levels, the measure of full progress. A volume of 100 x 100 x 100 gives
    // 1000000 + 125000, so progress stands at about 0.89 when level 0 is done.
    const int64_t ganz = vol->anzahl() + (zweiStufen ? (vol->nx / 2) * (vol->ny / 2) * (vol->nz / 2) : 0);

    // Where OpenGL runs on other threads, a context of the renderer's share
    // group on this thread fills the texture: allocating it (llvmpipe clears
    // every byte) and copying cost the GUI thread nothing. The GUI thread
    // only names the textures and, at the end, takes them.
    if (QOpenGLContext::supportsThreadedOpenGL()) {
        GLuint texName = 0, gitterName = 0;
        QOffscreenSurface* flaeche = nullptr;
        // The names are made in the renderer's context, where their owners will later free them,
        // but are valid throughout the share group. vorratFertig is cleared in the same call, so a
        // lade that comes in while they are being filled does not take them as complete.
        const bool benannt = dort([&](GlFunktionen& f) {
            if (!d_->ladeFlaeche) {
                // Surfaces are made on the GUI thread; this one is only ever current on loading threads.
                d_->ladeFlaeche = std::make_unique<QOffscreenSurface>();
                d_->ladeFlaeche->setFormat(d_->kontext->format());
                d_->ladeFlaeche->create();
            }
            if (!d_->ladeFlaeche->isValid()) return false;
            flaeche = d_->ladeFlaeche.get();
            d_->vorratTex = GlTextur(f);
            d_->vorratBloecke = GlTextur(f);
            d_->vorratVol = vol;
            d_->vorratFertig = false;
            texName = d_->vorratTex.name();
            gitterName = d_->vorratBloecke.name();
            return texName != 0 && gitterName != 0;
        });
        QOpenGLContext kontext;
        kontext.setFormat(format());
        kontext.setShareContext(d_->kontext.get());
        // create() can succeed although sharing failed, and shareContext() is then null. The names
        // would mean nothing in such a context, so it is not used. `benannt` comes first because
        // only then is `flaeche` set to a valid surface.
        if (benannt && kontext.create() && kontext.shareContext() == d_->kontext.get() && kontext.makeCurrent(flaeche)) {
            bool gut = false;
            if (GlFunktionen* gl = funktionenVon(&kontext)) {
                GlFunktionen& f = *gl;
                leereFehler(f);
                f.glBindTexture(GL_TEXTURE_3D, texName);
                f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
                f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, zweiStufen ? 1 : 0);
                f.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
                f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                f.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
                // A null pointer only reserves the storage; the voxels follow in slabs below. Both
                // levels must exist before glTexSubImage3D can write into them.
                f.glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, groesse(vol->nx), groesse(vol->ny), groesse(vol->nz), 0,
                               GL_RED, GL_SHORT, nullptr);
                if (zweiStufen)
                    f.glTexImage3D(GL_TEXTURE_3D, 1, GL_R16_SNORM, groesse(vol->nx / 2), groesse(vol->ny / 2),
                                   groesse(vol->nz / 2), 0, GL_RED, GL_SHORT, nullptr);
                gut = ohneFehler(f);
                // Slab by slab for the progress; level 0 first.
                int64_t fertig = 0;
                const auto fuelle = [&](GLint stufe, int64_t nx, int64_t ny, int64_t nz, const int16_t* daten) {
                    // Slices per slab, with 2 bytes per voxel: slices of 512 x 512 take 512 KiB,
                    // so 8 go into one slab. At 2048 x 2048 one slice is 8 MiB and the division
                    // gives 0, which is raised to 1 so the loop advances.
                    const int64_t proTeil = std::max<int64_t>(1, teilBytes / (2 * nx * ny));
                    for (int64_t z = 0; gut && z < nz; z += proTeil) {
                        const int64_t n = std::min(proTeil, nz - z);
                        f.glTexSubImage3D(GL_TEXTURE_3D, stufe, 0, 0, groesse(z), groesse(nx), groesse(ny), groesse(n),
                                          GL_RED, GL_SHORT, daten + z * nx * ny);
                        // The shared `gut` ends this loop at the first failed slab and also keeps
                        // the call for level 1 from uploading anything.
                        gut = ohneFehler(f);
                        fertig += n * nx * ny;
                        if (fortschritt) fortschritt(static_cast<double>(fertig) / static_cast<double>(ganz));
                    }
                };
                fuelle(0, vol->nx, vol->ny, vol->nz, vol->v);
                if (zweiStufen) fuelle(1, vol->nx / 2, vol->ny / 2, vol->nz / 2, halb.daten());
                f.glBindTexture(GL_TEXTURE_3D, 0);
                gut = gut && fuelleGitter(f, gitterName, gitter, GL_R16_SNORM, GL_SHORT);
                // Needs both textures filled, and runs while this thread's context is still
                // current.
                if (gut) waermeVor(f, *vol, texName, gitterName, suchStufe);
                // Complete before another context of the share group reads it.
                f.glFinish();
            }
            kontext.doneCurrent();
            // The handover runs on the GUI thread, so it cannot overlap with lade there. Moving
            // `gitter` out of this thread's frame is fine because the caller waits for the end of
            // the call.
            return gut && dort([&](GlFunktionen&) {
                // Another preparation or a load took the names meanwhile.
                if (d_->vorratVol.lock() != vol || d_->vorratTex.name() != texName ||
                    d_->vorratBloecke.name() != gitterName)
                    return false;
                d_->vorratGitter = std::move(gitter);
                d_->vorratStufe = suchStufe;
                d_->vorratFertig = true;
                return true;
            });
        }
        // No context on this thread: the GUI thread fills the texture in parts, as below.
    }
    // The assignments also free the textures that the attempt with a shared context may have
    // named, and restart the ticket for this volume.
    const bool angelegt = dort([&](GlFunktionen& f) {
        d_->vorratTex = GlTextur(f);
        d_->vorratBloecke = {};
        d_->vorratVol = vol;
        d_->vorratFertig = false;
        f.glBindTexture(GL_TEXTURE_3D, d_->vorratTex.name());
        f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
        f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, zweiStufen ? 1 : 0);
        f.glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, groesse(vol->nx), groesse(vol->ny), groesse(vol->nz), 0,
                       GL_RED, GL_SHORT, nullptr);
        if (zweiStufen)
            f.glTexImage3D(GL_TEXTURE_3D, 1, GL_R16_SNORM, groesse(vol->nx / 2), groesse(vol->ny / 2),
                           groesse(vol->nz / 2), 0, GL_RED, GL_SHORT, nullptr);
        return static_cast<bool>(d_->vorratTex);
    });
    if (!angelegt) return false;

    // Both levels slab by slab, level 0 first.
    int64_t fertig = 0;
    const auto fuelle = [&](GLint stufe, int64_t nx, int64_t ny, int64_t nz, const int16_t* daten) {
        const int64_t proTeil = std::max<int64_t>(1, teilBytes / (2 * nx * ny));
        for (int64_t z = 0; z < nz; z += proTeil) {
            const int64_t n = std::min(proTeil, nz - z);
            // Each slab is a call of its own, so the GUI thread can handle its events between two
            // of them. That is also when another load can step in, hence the ticket is compared
            // again for every slab.
            const bool ok = dort([&](GlFunktionen& f) {
                // Another preparation or a load took the texture meanwhile.
                if (d_->vorratVol.lock() != vol || !d_->vorratTex) return false;
                f.glBindTexture(GL_TEXTURE_3D, d_->vorratTex.name());
                // Set anew for each slab, because other uploads in the renderer's context may run
                // in between and change these values.
                f.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
                f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                f.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
                f.glTexSubImage3D(GL_TEXTURE_3D, stufe, 0, 0, groesse(z), groesse(nx), groesse(ny), groesse(n),
                                  GL_RED, GL_SHORT, daten + z * nx * ny);
                return true;
            });
            if (!ok) return false;
            fertig += n * nx * ny;
            if (fortschritt) fortschritt(static_cast<double>(fertig) / static_cast<double>(ganz));
        }
        return true;
    };
    if (!fuelle(0, vol->nx, vol->ny, vol->nz, vol->v)) return false;
    if (zweiStufen && !fuelle(1, vol->nx / 2, vol->ny / 2, vol->nz / 2, halb.daten())) return false;
    return dort([&](GlFunktionen& f) {
        if (d_->vorratVol.lock() != vol || !d_->vorratTex) return false;
        d_->vorratBloecke = gitterTextur(f, gitter, GL_R16_SNORM, GL_SHORT);
        if (!d_->vorratBloecke) return false;
        d_->vorratGitter = std::move(gitter);
        // Other contexts of the share group (the views) read it next.
        f.glFlush();
        d_->vorratStufe = suchStufe;
        d_->vorratFertig = true;
        return true;
    });
}

// Uploads the region mask for the loaded volume. A null mask, or no living volume, removes the
// present one and counts as success. If the new mask does not fit or its upload fails, the result
// is false and the previous mask stays in use, because the members are replaced only at the end.
bool Zeichner::setzeMaske(const Maske* maske) {
    Aktiv aktiv(*d_->kontext, *d_->flaeche);
    if (!aktiv.ok()) return false;
    const std::shared_ptr<const Volumen> vol = d_->vol.lock();
    if (maske == nullptr || !vol) {
        d_->maskTex = {};
        d_->maskBloecke = {};
        d_->maskGitter = {};
        return true;
    }
    // A mask of another grid would be read past its end.
    if (maske->zeiger() == nullptr || maske->anzahl() != static_cast<std::size_t>(vol->anzahl()))
        return false;
    GlFunktionen& f = *d_->f;
    leereFehler(f);
    GlTextur tex(f);
    f.glBindTexture(GL_TEXTURE_3D, tex.name());
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    f.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    f.glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, static_cast<GLsizei>(vol->nx), static_cast<GLsizei>(vol->ny),
                   static_cast<GLsizei>(vol->nz), 0, GL_RED, GL_UNSIGNED_BYTE, maske->zeiger());
    f.glBindTexture(GL_TEXTURE_3D, 0);
    if (!ohneFehler(f)) return false;
    GlTextur bloecke;
    Blockgitter<uint8_t> gitter;
    try {
        // The mask has just level 0, so its blocks get the margin of level 0 whatever level the
        // volume's surface search uses.
        gitter = blockMaxima(maske->zeiger(), vol->nx, vol->ny, vol->nz, gitterRand(0));
        bloecke = gitterTextur(f, gitter, GL_R8, GL_UNSIGNED_BYTE);
    } catch (const std::bad_alloc&) {
        // as a texture the GPU refuses
    }
    if (!bloecke) return false;
    // Texture and blocks are exchanged together: zeichneHier asks only whether maskTex exists and
    // then binds maskBloecke with it.
    d_->maskTex = std::move(tex);
    d_->maskBloecke = std::move(bloecke);
    d_->maskGitter = std::move(gitter);
    return true;
}

// Uploads the scan mesh. A null mesh or one without points or indices removes the present scan and
// returns true. Otherwise three new buffers are filled beside the old ones and exchanged at the
// end, so a failure keeps the former scan drawable.
bool Zeichner::setzeScan(std::shared_ptr<const Netz> netz) {
    Aktiv aktiv(*d_->kontext, *d_->flaeche);
    if (!aktiv.ok()) return false;
    if (!netz || netz->punkte.empty() || netz->index.empty()) {
        d_->scan.reset();
        d_->scanOrte = {};
        d_->scanNormalen = {};
        d_->scanIndex = {};
        d_->scanAnzahl = 0;
        return true;
    }
    // glDrawElements takes its count as a signed int, and scanAnzahl is stored as one.
    if (netz->index.size() > static_cast<std::size_t>(INT_MAX)) return false;
    GlFunktionen& f = *d_->f;
    const std::size_t n = netz->punkte.size();
    const auto bytes = [](std::size_t anzahl, std::size_t groesse) {
        return static_cast<GLsizeiptr>(anzahl * groesse);
    };
    leereFehler(f);
    GlPuffer orte(f), normalen(f), index(f);
    f.glBindBuffer(GL_ARRAY_BUFFER, orte.name());
    f.glBufferData(GL_ARRAY_BUFFER, bytes(n, 12), netz->punkte.data(), GL_STATIC_DRAW);
    f.glBindBuffer(GL_ARRAY_BUFFER, normalen.name());
    if (netz->normalen.size() == n) {
        f.glBufferData(GL_ARRAY_BUFFER, bytes(n, 12), netz->normalen.data(), GL_STATIC_DRAW);
    } else {
        // A mesh without (complete) normals draws with zero normals where they are missing.
        try {
            // Both attributes are read for every vertex, so the buffer needs n normals: with 100
            // points and 60 normals the last 40 are zero. A shorter buffer would be read past its
            // end.
            std::vector<glm::vec3> voll(n, glm::vec3(0.0f));
            std::copy_n(netz->normalen.begin(), std::min(n, netz->normalen.size()), voll.begin());
            f.glBufferData(GL_ARRAY_BUFFER, bytes(n, 12), voll.data(), GL_STATIC_DRAW);
        } catch (const std::bad_alloc&) {
            f.glBindBuffer(GL_ARRAY_BUFFER, 0);
            return false;
        }
    }
    // Filled through GL_ARRAY_BUFFER on purpose: the element binding is part of a vertex array
    // object, and none is bound here. A buffer is not tied to the target it was filled through, so
    // netz can bind it for indices later.
    f.glBindBuffer(GL_ARRAY_BUFFER, index.name());
    f.glBufferData(GL_ARRAY_BUFFER, bytes(netz->index.size(), 4), netz->index.data(), GL_STATIC_DRAW);
    f.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!ohneFehler(f)) return false;
    d_->scanOrte = std::move(orte);
    d_->scanNormalen = std::move(normalen);
    d_->scanIndex = std::move(index);
    d_->scanAnzahl = static_cast<GLsizei>(netz->index.size());
    d_->scan = std::move(netz);
    return true;
}

// Both halves are needed: the texture outlives a volume whose owners have let go, and drawing
// reads the volume's sizes and spacing as well.
bool Zeichner::bereit() const { return static_cast<bool>(d_->volTex) && !d_->vol.expired(); }

bool Zeichner::haelt(const Volumen& vol) const {
    const std::shared_ptr<const Volumen> geladen = d_->vol.lock();
    // Compares addresses, not contents, so an equal copy of the loaded volume does not count. An
    // expired volume locks to null and matches nothing.
    return d_->volTex && geladen.get() == &vol;
}

namespace {

// Texture coordinates of the box of blocks in which a ray of the 3-D field
// can find what it looks for: a value above the projection's lower window
// bound, the surface threshold, or the region. The limits lie a value below
// the shader's, so no block it would sample falls outside.
struct Strahlkasten {
    glm::vec3 von{0}, bis{1};
};

// Finds the part of the volume worth marching through, from the block maxima kept on the CPU. It
// depends on the snapshot's thresholds and is therefore worked out again at each draw of a 3-D
// field.
Strahlkasten strahlKasten(const Blockgitter<int16_t>& volGitter, const Blockgitter<uint8_t>& maskGitter,
                          const Volumen& vol, const Zustand& z) {
    const auto grenze = [](double w) {
        // Floor and minus one put the limit below the shader's: 299.6 becomes 298 and 300 becomes
        // 299. The clamp comes before the cast, because converting a double outside the range of
        // int16_t is undefined.
        return static_cast<int16_t>(std::clamp(std::floor(w) - 1, -32768.0, 32767.0));
    };
    Blockkasten k;
    // The order decides which limit holds: the projection wins over marking, and with marking on
    // the mask wins over the value range. The plain surface threshold comes last.
    if (z.projektion) k = kastenAb(volGitter, grenze(z.lo));
    else if (z.markieren && z.maske) k = kastenAb(maskGitter, uint8_t{1});
    else k = kastenAb(volGitter, grenze(z.markieren ? z.segLo : z.schwelle));
    // A box from 1 to 0 is inverted and contains no point, which stands for a volume with nothing
    // to find.
    if (k.leer()) return {glm::vec3(1), glm::vec3(0)};
    // Size of one block in texture coordinates. With blocks of 8 voxels and nx = 100, block 5
    // starts at 0.4, while the far edge of block 12 lies at 1.04, past the end of the volume.
    const glm::vec3 kante = static_cast<float>(blockKante) /
                            glm::vec3(static_cast<float>(vol.nx), static_cast<float>(vol.ny), static_cast<float>(vol.nz));
    const auto ecke = [&](const std::array<int64_t, 3>& b) {
        return glm::vec3(static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2])) * kante;
    };
    return {ecke(k.von), ecke(k.bis)};
}

// Draws one field list: the four stages in their order, with the objects of
// the renderer and the function table of the current context.
class Maler {
public:
    // Brings the current context, which may be a view's with states of its own, into a known
    // condition for the passes. `schere` is in OpenGL's window coordinates, rows counted from the
    // bottom, and an invalid rectangle means no limit. The vertex array is made here because such
    // objects are not shared between contexts.
    Maler(GlFunktionen& f, QSize ziel, QRect schere, GLuint programm, GLuint ebenenProgramm, GLuint netzProgramm,
          GLuint flachProgramm, GLuint kreuzProgramm, GLuint uPuffer, GLuint unPuffer, GLuint ufPuffer)
        : f_(f), ziel_(ziel), schere_(schere), vao_(f), programm_(programm), ebenenProgramm_(ebenenProgramm), netzProgramm_(netzProgramm),
          flachProgramm_(flachProgramm), kreuzProgramm_(kreuzProgramm), uPuffer_(uPuffer), unPuffer_(unPuffer), ufPuffer_(ufPuffer) {
        f_.glBindVertexArray(vao_.name());
        f_.glDisable(GL_BLEND);
        f_.glDisable(GL_CULL_FACE);
        schneide();
        f_.glDisable(GL_STENCIL_TEST);
        // Stays enabled even for passes that draw everywhere, because OpenGL writes no depth at
        // all while the test is off. Those passes use GL_ALWAYS instead.
        f_.glEnable(GL_DEPTH_TEST);
        f_.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f_.glDepthRange(0.0, 1.0);
    }
    // Leaves no object of the renderer bound as vertex array or program. Depth writing is turned
    // on again because glClear obeys the depth mask, and the next clear would otherwise spare the
    // depth buffer.
    ~Maler() {
        f_.glBindVertexArray(0);
        f_.glUseProgram(0);
        f_.glDisable(GL_SCISSOR_TEST);
        f_.glDepthMask(GL_TRUE);
    }

    // The program of the plane fields from here on.
    void setzeEbenenProgramm(GLuint p) { ebenenProgramm_ = p; }

    // Viewport of a field rectangle (top-left origin, doubles): the pixels
    // whose centres lie inside it.
    void ansicht(const Rechteck& r) {
        const Pixelmass p = pixelmass(r);
        // Field rectangles count from the top, viewports from the bottom: in a target 600 high, a
        // field at y = 0 with height 200 gets the viewport's y = 400.
        f_.glViewport(p.x, ziel_.height() - (p.y + p.hoehe), p.breite, p.hoehe);
    }

    // Draws one field's image. `kasten` also selects the program: null means a plane, otherwise it
    // is the box for the rays of the 3-D field.
    void volumenFeld(const Rechteck& r, const RecordU& u, const Strahlkasten* kasten) {
        ansicht(r);
        f_.glUseProgram(kasten == nullptr ? ebenenProgramm_ : programm_);
        if (kasten != nullptr) {
            // Set after glUseProgram, as glUniform writes into the program in use. The values stay
            // in the program, so each 3-D field has to set its own.
            f_.glUniform3fv(f_.glGetUniformLocation(programm_, "kastenVon"), 1, &kasten->von.x);
            f_.glUniform3fv(f_.glGetUniformLocation(programm_, "kastenBis"), 1, &kasten->bis.x);
        }
        // The field replaces whatever depth was there, and what it writes is what the mesh is
        // tested against afterwards. The volume pass must therefore come before netz.
        f_.glDepthFunc(GL_ALWAYS);
        f_.glDepthMask(GL_TRUE);
        f_.glDisableVertexAttribArray(0);
        f_.glDisableVertexAttribArray(1);
        lade(uPuffer_, bindungU, &u, sizeof u);
        // With both vertex arrays off, the three vertices carry nothing but their number, from
        // which the vertex stage has to make its positions.
        f_.glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // The crosshair of the plane field `r` over its image, in two passes
    // limited to the bands of rows and columns its lines can reach.
    void kreuz(const Rechteck& r, const RecordU& u) {
        ansicht(r);
        f_.glUseProgram(kreuzProgramm_);
        f_.glDepthFunc(GL_ALWAYS);
        // The crosshair is only laid over the image and must not disturb the depth the field has
        // written.
        f_.glDepthMask(GL_FALSE);
        f_.glDisableVertexAttribArray(0);
        f_.glDisableVertexAttribArray(1);
        lade(uPuffer_, bindungU, &u, sizeof u);
        for (const Pixelmass& b : kreuzBaender(r, u)) {
            // In a target 600 high, a band at y = 100 with 6 rows starts at 494 from below. The
            // square where the two bands cross is drawn twice, which changes nothing because
            // blending is off.
            QRect box(b.x, ziel_.height() - b.y - b.hoehe, b.breite, b.hoehe);  // rows bottom-up
            if (schere_.isValid()) box &= schere_;
            if (box.isEmpty()) continue;
            f_.glEnable(GL_SCISSOR_TEST);
            f_.glScissor(box.x(), box.y(), box.width(), box.height());
            f_.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        // Returns to the caller's rectangle, which the passes that follow rely on.
        schneide();
        f_.glDepthMask(GL_TRUE);
    }

    void netz(const Rechteck& r, const RecordUN& un, GLuint orte, GLuint normalen, GLuint index,
              GLsizei anzahl) {
        ansicht(r);
        f_.glUseProgram(netzProgramm_);
        // The mesh shows only where it is not behind the depth already in the target. In the 3-D
        // field that depth comes from the volume pass, in the scan's own field from the caller's
        // clear.
        f_.glDepthFunc(GL_LEQUAL);
        f_.glDepthMask(GL_TRUE);
        f_.glBindBuffer(GL_ARRAY_BUFFER, orte);
        f_.glEnableVertexAttribArray(0);
        f_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        f_.glBindBuffer(GL_ARRAY_BUFFER, normalen);
        f_.glEnableVertexAttribArray(1);
        f_.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        // This binding is stored in vao_, which the constructor has bound; glDrawElements takes
        // its indices from there, starting at offset 0.
        f_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index);
        lade(unPuffer_, bindungUN, &un, sizeof un);
        f_.glDrawElements(GL_TRIANGLES, anzahl, GL_UNSIGNED_INT, nullptr);
        f_.glDisableVertexAttribArray(1);
        f_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        f_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Triangles of 2-D points in target pixels in one colour, clipped to `clip`.
    void flach(const std::vector<float>& punkte, glm::vec4 farbe, const Rechteck& clip) {
        // Six floats make one triangle; with less there is nothing to draw, and no state is
        // changed.
        if (punkte.size() < 6) return;
        const int w = ziel_.width(), h = ziel_.height();
        // The clip rectangle is rounded outwards, so edge pixels that are partly covered still
        // belong to it: 10.3 to 20.2 becomes 10 to 21. It is then cut to the target.
        const int x0 = std::max(0, static_cast<int>(std::floor(clip.minX())));
        const int y0 = std::max(0, static_cast<int>(std::floor(clip.minY())));
        const int x1 = std::min(static_cast<int>(std::ceil(clip.maxX())), w);
        const int y1 = std::min(static_cast<int>(std::ceil(clip.maxY())), h);
        QRect box(x0, h - y1, x1 - x0, y1 - y0);  // OpenGL's rows run bottom-up
        if (schere_.isValid()) box &= schere_;
        if (box.isEmpty()) return;
        f_.glUseProgram(flachProgramm_);
        f_.glDepthFunc(GL_ALWAYS);
        f_.glDepthMask(GL_FALSE);
        // The points are in pixels of the whole target, not of the field, so the viewport covers
        // the target and the scissor does the clipping.
        f_.glViewport(0, 0, w, h);
        f_.glEnable(GL_SCISSOR_TEST);
        f_.glScissor(box.x(), box.y(), box.width(), box.height());
        GlPuffer puffer(f_);
        f_.glBindBuffer(GL_ARRAY_BUFFER, puffer.name());
        f_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(punkte.size() * sizeof(float)),
                        punkte.data(), GL_STREAM_DRAW);
        f_.glEnableVertexAttribArray(0);
        f_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        f_.glDisableVertexAttribArray(1);
        const RecordUF uf{glm::vec4(static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f), farbe};
        lade(ufPuffer_, bindungUF, &uf, sizeof uf);
        f_.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(punkte.size() / 2));
        f_.glBindBuffer(GL_ARRAY_BUFFER, 0);
        schneide();
        f_.glDepthMask(GL_TRUE);
    }

private:
    // Every pass touches only the pixels of `schere_` (all without one).
    void schneide() {
        if (!schere_.isValid()) {
            f_.glDisable(GL_SCISSOR_TEST);
            return;
        }
        f_.glEnable(GL_SCISSOR_TEST);
        f_.glScissor(schere_.x(), schere_.y(), schere_.width(), schere_.height());
    }

    void lade(GLuint puffer, int bindung, const void* daten, std::size_t groesse) {
        f_.glBindBuffer(GL_UNIFORM_BUFFER, puffer);
        // glBufferData gives the buffer new contents for each draw, and draws issued before keep
        // the values they were issued with. One buffer can thus serve many fields in a row.
        f_.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(groesse), daten, GL_STREAM_DRAW);
        f_.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(bindung), puffer);
    }

    GlFunktionen& f_;
    QSize ziel_;
    QRect schere_;
    GlVertexArray vao_;
    GLuint programm_, ebenenProgramm_, netzProgramm_, flachProgramm_, kreuzProgramm_, uPuffer_, unPuffer_, ufPuffer_;
};

// A disc as 16 triangles.
void kreis(std::vector<float>& aus, glm::vec2 mitte, float r) {
    for (int i = 0; i < 16; ++i) {
        // A sixteenth of a turn per step, 22.5 degrees. The end angle of one triangle and the
        // start angle of the next come from the same formula, so the rim has no cracks.
        const float a0 = static_cast<float>(i) * 0.0625f * 2.0f * piFloat;
        const float a1 = static_cast<float>(i + 1) * 0.0625f * 2.0f * piFloat;
        aus.insert(aus.end(), {mitte.x, mitte.y, mitte.x + r * std::cos(a0), mitte.y + r * std::sin(a0),
                               mitte.x + r * std::cos(a1), mitte.y + r * std::sin(a1)});
    }
}

// A stroke 2w wide from a to b as two triangles.
void strich(std::vector<float>& aus, glm::vec2 a, glm::vec2 b, float w) {
    const glm::vec2 d = b - a;
    const float l = glm::length(d);
    // Two points this close have no usable direction, and the division by `l` below would fail. A
    // measurement with both ends at one place is then just its dots.
    if (l <= 1e-4f) return;
    // Perpendicular to the stroke with length `w`: for d = (10, 0) and w = 2 it is (0, 2), so the
    // band reaches 2 pixels to either side.
    const glm::vec2 n = w * glm::vec2(-d.y, d.x) / l;
    const glm::vec2 p[6] = {a + n, a - n, b + n, b + n, a - n, b - n};
    for (const glm::vec2& q : p) aus.insert(aus.end(), {q.x, q.y});
}

}  // namespace

namespace {

// The textures the volume programs read, on units 0 to 4: the volume
// (linear), the region mask, the block maxima of both for skipping empty
// space (none: the empty mask), and the volume again with the filter of the
// surface search.
struct Volumentexturen {
    GLuint vol, maske, volBloecke, maskBloecke, sampler, samplerGrund;
};

void binde(GlFunktionen& f, const Volumentexturen& t) {
    const auto einheit = [&](GLuint i, GLuint textur, GLuint sampler) {
        f.glActiveTexture(GL_TEXTURE0 + i);
        f.glBindTexture(GL_TEXTURE_3D, textur);
        f.glBindSampler(i, sampler);
    };
    einheit(0, t.vol, t.sampler);
    einheit(1, t.maske, t.sampler);
    // Sampler 0 leaves the texture's own nearest filter in force; block maxima must not be blended
    // with those of neighbouring blocks.
    einheit(2, t.volBloecke, 0);
    einheit(3, t.maskBloecke, 0);
    einheit(4, t.vol, t.samplerGrund);
    // Texture calls elsewhere bind to the active unit without choosing one, so unit 0 is made
    // active again.
    f.glActiveTexture(GL_TEXTURE0);
}

// Fields thinner than a pixel are skipped. This also keeps a height of 0 out of the aspect ratio
// in netzRecord.
bool gross(const Feld& feld) { return feld.rect.breite >= 1 && feld.rect.hoehe >= 1; }

// Where the millimetre position `q` lies in the plane field `feld` (target pixels).
glm::vec2 ortIn(const Volumen& vol, const Feld& feld, glm::vec3 q) {
    // Valid for plane fields alone, since the optional is read without a test.
    return ortImFeld(vol, *ebeneVon(feld.modus), feld.rect, q);
}

// A disc of radius `r` in `farbe` at `mitte`, clipped to the field.
void scheibe(Maler& maler, const Feld& feld, glm::vec2 mitte, float r, glm::vec4 farbe) {
    std::vector<float> s;
    kreis(s, mitte, r);
    maler.flach(s, farbe, feld.rect);
}

// The planes and the 3-D field: one ray-cast or slice pass per field.
void zeichneVolumenfelder(Maler& maler, const std::vector<Feld>& felder, const Volumen& vol, const Zustand& z,
                          float stufe, float schrittFaktor, const Blockgitter<int16_t>& volGitter,
                          const Blockgitter<uint8_t>& maskGitter) {
    for (const Feld& feld : felder) {
        if (!gross(feld) || (!ebeneVon(feld.modus) && feld.modus != Feldmodus::volumen)) continue;
        RecordU u = feldRecord(vol, feld, z, stufe);
        if (feld.modus == Feldmodus::volumen) u.schrittFaktor = std::max(schrittFaktor, 1.0f);
        const bool ebene = ebeneVon(feld.modus).has_value();
        // The box is searched for only when the field is 3-D. Planes are handed a null pointer
        // below, which makes volumenFeld take the plane program.
        const Strahlkasten kasten = ebene ? Strahlkasten{} : strahlKasten(volGitter, maskGitter, vol, z);
        maler.volumenFeld(feld.rect, u, ebene ? nullptr : &kasten);
    }
}

// The measurement, in the first field of its plane while that plane shows
// its slice: a dot, or a line with a dot at each end, white with a black rim.
void zeichneMessung(Maler& maler, const std::vector<Feld>& felder, const Volumen& vol, const Messung& m,
                    const Punkt& p) {
    const auto feld = std::find_if(felder.begin(), felder.end(),
                                   [&](const Feld& x) { return x.modus == feldmodus(m.modus); });
    // The slice is taken from the clamped point, as in the image, so the measurement vanishes as
    // soon as another slice is shown.
    if (feld == felder.end() || schichtIndex(p, m.modus) != m.schicht) return;
    const auto pxmm = static_cast<float>(feld->pxProMM);
    // Dots scale with the zoom but stay visible: at 10 pixels per millimetre the radius is 7.5, at
    // 4 it would be 3 and is raised to 4.5.
    const float r = std::max(0.75f * pxmm, 4.5f);
    const float w = std::max(pxmm / 5.0f, 1.5f);
    const glm::vec2 a = ortIn(vol, *feld, m.a);
    if (!m.b) {
        scheibe(maler, *feld, a, r + 1.5f, umrissSchwarz);
        scheibe(maler, *feld, a, r, messungWeiss);
        return;
    }
    const glm::vec2 b = ortIn(vol, *feld, *m.b);
    std::vector<float> s;
    // The black shapes are drawn first and the white ones on top, as otherwise the rim of a dot
    // would cut through the white line. With w = 2 the black stroke reaches 3.5 pixels to either
    // side and leaves a rim of 1.5.
    strich(s, a, b, w + std::max(w / 2.0f, 1.5f));
    maler.flach(s, umrissSchwarz, feld->rect);
    scheibe(maler, *feld, b, r + 1.5f, umrissSchwarz);
    scheibe(maler, *feld, a, r + 1.5f, umrissSchwarz);
    s.clear();
    strich(s, a, b, w);
    maler.flach(s, messungWeiss, feld->rect);
    scheibe(maler, *feld, b, r, messungWeiss);
    scheibe(maler, *feld, a, r, messungWeiss);
}

// The placed scan cut by the plane of `feld` at `tiefe` mm along its normal:
// its segments as bands about a seventh of a millimetre wide.
void zeichneScanSchnitt(Maler& maler, const Feld& feld, const Volumen& vol, const Netz& netz, Achse achse,
                        float tiefe, const glm::mat4& matrix) {
    const std::vector<glm::vec3> schnitt = netz.schnitt(achse, tiefe, matrix);
    const float lw = std::max(static_cast<float>(feld.pxProMM) / 7.0f, 1.0f);
    std::vector<float> linien;
    // The points come in pairs, each a separate segment; a single point left at the end would be
    // ignored.
    for (std::size_t i = 0; i + 1 < schnitt.size(); i += 2) {
        const glm::vec2 a = ortIn(vol, feld, schnitt[i]);
        const glm::vec2 b = ortIn(vol, feld, schnitt[i + 1]);
        const float l = glm::length(b - a);
        // Written as a negated comparison so that a length that is not a number is skipped too,
        // not just a very short one.
        if (!(l >= 1e-4f)) continue;
        const glm::vec2 u = (b - a) / l;
        const glm::vec2 n(-u.y, u.x);
        // Each segment is lengthened by half of `lw` at both ends, so neighbouring segments
        // overlap at bends and leave no notch. `lw` is measured from the middle: at 14 pixels per
        // millimetre it is 2 and the band is 4 pixels across.
        const glm::vec2 a0 = a - 0.5f * lw * u, b0 = b + 0.5f * lw * u;
        const glm::vec2 q[6] = {a0 + lw * n, a0 - lw * n, b0 + lw * n, b0 + lw * n, a0 - lw * n, b0 - lw * n};
        for (const glm::vec2& e : q) linien.insert(linien.end(), {e.x, e.y});
    }
    maler.flach(linien, scanFarbe, feld.rect);
}

// Point-pair ends at their places in `feld`, each in the colour of its pair.
void zeichnePaarmarken(Maler& maler, const Feld& feld, const std::vector<std::pair<glm::vec2, std::size_t>>& orte) {
    const float r = std::max(0.9f * static_cast<float>(feld.pxProMM), 4.0f);
    for (const auto& [q, i] : orte) {
        scheibe(maler, feld, q, r + std::max(0.3f * r, 1.5f), umrissSchwarz);
        // The index belongs to the pair, not to the position in this list, so a pair has the same
        // colour in every field even where other ends are left out. With more pairs than colours
        // the colours repeat.
        scheibe(maler, feld, q, r, paarFarben[i % paarFarben.size()]);
    }
}

// The scan's buffers on the GPU (all three or none is usable).
struct Scanpuffer {
    GLuint orte, normalen, index;
    GLsizei anzahl;
    bool da() const { return orte != 0 && normalen != 0 && index != 0; }
};

// The scan overlays of every field: in the planes its section (once fitted
// and shown) and the point-pair ends near the slice; in the 3-D field the
// fitted mesh and the ends in the volume; in the scan's own field the mesh
// and the ends on it.
void zeichneScan(Maler& maler, const std::vector<Feld>& felder, const Volumen& vol, const Zustand& z,
                 const Punkt& p, const Netz& netz, const Scanpuffer& puffer) {
    // The caller has checked that z.scan is set.
    const ScanZustand& sz = *z.scan;
    const bool sichtbar = sz.sichtbar && sz.eingepasst;
    const glm::vec3 mm(static_cast<float>(vol.gx()), static_cast<float>(vol.gy()), static_cast<float>(vol.gz()));
    // Millimetre position of a voxel's centre: index 9 at a spacing of 0.2 gives 9.5 * 0.2 = 1.9.
    const auto mitteMM = [](int64_t i, double schritt) { return static_cast<float>((static_cast<double>(i) + 0.5) * schritt); };
    const glm::vec3 punkt(mitteMM(p.x, vol.dx), mitteMM(p.y, vol.dy), mitteMM(p.z, vol.dz));
    const auto netzPass = [&](const Feld& feld, const glm::mat4& m, glm::vec3 mitte, float diag, const Kamera& kam,
                              double zoom) {
        maler.netz(feld.rect, netzRecord(feld.rect, m, mitte, diag, kam, zoom), puffer.orte, puffer.normalen,
                   puffer.index, puffer.anzahl);
    };
    for (const Feld& feld : felder) {
        if (!gross(feld)) continue;
        std::vector<std::pair<glm::vec2, std::size_t>> orte;
        if (const auto ebene = ebeneVon(feld.modus)) {
            const Achse achse = achsen(*ebene).normale;
            const float tiefe = punkt[nummer(achse)];
            if (sichtbar) zeichneScanSchnitt(maler, feld, vol, netz, achse, tiefe, sz.matrix);
            for (std::size_t i = 0; i < sz.punkteDVT.size(); ++i) {
                const glm::vec3 q = sz.punkteDVT[i];
                // Ends up to 1 mm in front of or behind the slice are shown, since a picked point
                // seldom lies exactly in it.
                if (std::abs(q[nummer(achse)] - tiefe) <= 1.0f) orte.emplace_back(ortIn(vol, feld, q), i);
            }
        } else if (feld.modus == Feldmodus::volumen) {
            const Kamera k = kamera(z.gier, z.nick);
            const glm::vec3 mitte = mm * 0.5f;
            const float diagonale = glm::length(mm);
            if (sichtbar && puffer.da()) netzPass(feld, sz.matrix, mitte, diagonale, k, z.zoom);
            // The ends are drawn flat and without a depth test, so they show through the volume,
            // and they appear even while the fitted mesh is hidden.
            for (std::size_t i = 0; i < sz.punkteDVT.size(); ++i)
                orte.emplace_back(projiziert(feld.rect, k, sz.punkteDVT[i], mitte, diagonale, z.zoom), i);
        } else if (feld.modus == Feldmodus::scan) {
            const Kamera ks = kamera(sz.gier, sz.nick);
            // In its own field the mesh is drawn untransformed with the scan's own camera and
            // zoom, whether or not it is fitted or set visible.
            if (puffer.da()) netzPass(feld, glm::mat4(1.0f), netz.mitte, netz.diagonale, ks, sz.zoom);
            for (std::size_t i = 0; i < sz.punkteScan.size(); ++i)
                orte.emplace_back(projiziert(feld.rect, ks, sz.punkteScan[i], netz.mitte, netz.diagonale, sz.zoom), i);
        }
        // Comes after the mesh of the same field, so that the marks lie on top of it.
        zeichnePaarmarken(maler, feld, orte);
    }
}

}  // namespace


void Zeichner::waermeVor(GlFunktionen& f, const Volumen& vol, GLuint volTex, GLuint bloecke, float stufe) {
    // llvmpipe translates a program for the state it is drawn with at its
    // first draw; drawn here first, on the loading thread, into buffers of
    // the formats the view draws into (colour with 32-bit float depth, for
    // its frame and the 3-D field's images), the view's first frame finds it
    // done.
    const Innen& d = *d_;
    constexpr int n = 8;
    // Own uniform buffers, because the GUI thread may be filling the renderer's at the same
    // moment. The framebuffer below is made here for another reason: such objects are not shared
    // between contexts.
    GlPuffer u(f), un(f), uf(f);
    GlTextur farbe(f);
    f.glBindTexture(GL_TEXTURE_2D, farbe.name());
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f.glBindTexture(GL_TEXTURE_2D, 0);
    const auto ziel = [&](GLenum tiefenFormat, GLenum anschluss, const auto& male) {
        GlRenderbuffer tiefe(f);
        f.glBindRenderbuffer(GL_RENDERBUFFER, tiefe.name());
        f.glRenderbufferStorage(GL_RENDERBUFFER, tiefenFormat, n, n);
        f.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        GlFramebuffer rahmen(f);
        f.glBindFramebuffer(GL_FRAMEBUFFER, rahmen.name());
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, farbe.name(), 0);
        f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, anschluss, GL_RENDERBUFFER, tiefe.name());
        // An incomplete target only means that the warm-up draws are left out; bereiteVor does not
        // depend on their success.
        if (f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            f.glClearDepth(1.0);
            f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            Maler maler(f, QSize(n, n), {}, d.programm.name(), d.ebenenProgramme[0].name(), d.netzProgramm.name(),
                        d.flachProgramm.name(), d.kreuzProgramm.name(), u.name(), un.name(), uf.name());
            binde(f, {volTex, d.leereMaske.name(), bloecke, d.leereMaske.name(), d.sampler.name(),
                      d.samplerGrund.name()});
            male(maler);
            // Releases the textures and samplers from their units again before the target goes.
            binde(f, {});
        }
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    Zustand z;
    z.schwelle = vol.schwelleAuto;
    const Rechteck r{0, 0, n, n};
    const Strahlkasten ganz;
    ziel(GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT, [&](Maler& maler) {
        // One draw per plane program is enough, because the record is the same for them and only
        // the program differs. The snapshot's own flags do not choose the program here.
        for (const GlProgramm& p : d.ebenenProgramme) {
            maler.setzeEbenenProgramm(p.name());
            maler.volumenFeld(r, feldRecord(vol, Feld{Feldmodus::axial, r, 1}, z, stufe), nullptr);
        }
        maler.volumenFeld(r, feldRecord(vol, Feld{Feldmodus::volumen, r, 1}, z, stufe), &ganz);
        maler.kreuz(r, feldRecord(vol, Feld{Feldmodus::axial, r, 1}, z, stufe));
    });
    f.glFinish();
}

void Zeichner::zeichne(const std::vector<Feld>& felder, const Zustand& z, QSize ziel, float schrittFaktor,
                       QRect schere) {
    zeichneHier(felder, z, ziel, schrittFaktor, schere, false);
}

void Zeichner::zeichneUeber(const std::vector<Feld>& felder, const Zustand& z, QSize ziel) {
    std::vector<Feld> ebenen;
    // The 3-D fields are left out: a mesh there is tested against the depth of the volume pass,
    // which is not drawn in this mode.
    std::copy_if(felder.begin(), felder.end(), std::back_inserter(ebenen),
                 [](const Feld& feld) { return ebeneVon(feld.modus).has_value(); });
    zeichneHier(ebenen, z, ziel, 1, {}, true);
}

// The common drawing routine. It draws into whatever framebuffer is bound in the current context,
// and does nothing without a living volume, a target of at least one pixel or a current context.
// With `nurUeber` the field images are assumed to be there already and only crosshair, measurement
// and scan overlays are added.
void Zeichner::zeichneHier(const std::vector<Feld>& felder, const Zustand& z, QSize ziel, float schrittFaktor,
                           QRect schere, bool nurUeber) {
    // Holding the volume for the whole draw keeps it alive even if its owners let go meanwhile.
    const std::shared_ptr<const Volumen> volumen = d_->vol.lock();
    if (!volumen || !d_->volTex || ziel.width() < 1 || ziel.height() < 1) return;
    const Volumen& vol = *volumen;
    QOpenGLContext* aktuell = QOpenGLContext::currentContext();
    if (aktuell == nullptr) return;
    // A function table belongs to one context, so the stored one serves only the renderer's own.
    // For a view's context the matching table is fetched.
    GlFunktionen* f = aktuell == d_->kontext.get() ? d_->f : funktionenVon(aktuell);
    if (f == nullptr) return;
    const Innen& d = *d_;

    Maler maler(*f, ziel, schere, d.programm.name(), d.ebenenProgramm(z), d.netzProgramm.name(),
                d.flachProgramm.name(), d.kreuzProgramm.name(), d.uPuffer.name(), d.unPuffer.name(),
                d.ufPuffer.name());
    const GLuint maske = d.maskTex ? d.maskTex.name() : d.leereMaske.name();
    binde(*f, {d.volTex.name(), maske, d.volBloecke.name(), d.maskTex ? d.maskBloecke.name() : d.leereMaske.name(),
               d.sampler.name(), d.samplerGrund.name()});
    // Clamped as in feldRecord, so the overlays are matched against the same slice that the image
    // shows.
    const Punkt p{std::clamp<int64_t>(z.punkt.x, 0, vol.nx - 1), std::clamp<int64_t>(z.punkt.y, 0, vol.ny - 1),
                  std::clamp<int64_t>(z.punkt.z, 0, vol.nz - 1)};

    // The order of the passes matters: images first, since they overwrite their whole field and
    // set its depth, then the measurement, then the scan. In full drawing the crosshair is part of
    // the plane programs; only the overlay mode draws it separately.
    if (!nurUeber) {
        zeichneVolumenfelder(maler, felder, vol, z, stufe_, schrittFaktor, d.volGitter, d.maskGitter);
    } else if (z.kreuz) {
        for (const Feld& feld : felder)
            if (gross(feld)) maler.kreuz(feld.rect, feldRecord(vol, feld, z, stufe_));
    }
    if (z.messung) zeichneMessung(maler, felder, vol, *z.messung, p);
    // Both are needed: the snapshot says how the scan is placed and shown, and d.scan is the mesh
    // whose buffers are loaded.
    if (z.scan && d.scan)
        zeichneScan(maler, felder, vol, z, p, *d.scan,
                    {d.scanOrte.name(), d.scanNormalen.name(), d.scanIndex.name(), d.scanAnzahl});
}

std::optional<std::vector<uint8_t>> Zeichner::rendere(int w, int h, const std::vector<Feld>& felder,
                                                      const Zustand& zustand) {
    if (QThread::currentThread() == d_->faden->thread()) return rendereHier(w, h, felder, zustand);
    // OpenGL objects belong to the GUI thread: render there and wait.
    std::optional<std::vector<uint8_t>> ergebnis;
    // The calling thread sleeps until the GUI thread's event loop has run this, so the GUI thread
    // must not be waiting for the caller at that time.
    QMetaObject::invokeMethod(
        d_->faden.get(), [&] { ergebnis = rendereHier(w, h, felder, zustand); }, Qt::BlockingQueuedConnection);
    return ergebnis;
}

// Renders one image into the kept off-screen target and returns its pixels, 4 bytes each, top row
// first. The result is empty for a size out of range, without a loaded volume, or when the GPU or
// memory fails.
std::optional<std::vector<uint8_t>> Zeichner::rendereHier(int w, int h, const std::vector<Feld>& felder,
                                                          const Zustand& zustand) {
    if (w < 1 || h < 1 || w > groessterRahmen || h > groessterRahmen || !bereit()) return std::nullopt;
    Aktiv aktiv(*d_->kontext, *d_->flaeche);
    if (!aktiv.ok()) return std::nullopt;
    GlFunktionen& f = *d_->f;
    GLint groessterPuffer = 0;
    f.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &groessterPuffer);
    if (w > groessterPuffer || h > groessterPuffer) return std::nullopt;

    // Read after the guard, so it is the binding of the renderer's context. Each return from here
    // on, failed or not, puts it back.
    GLint vorher = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &vorher);
    const auto zurueck = [&] { f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(vorher)); };
    Innen& d = *d_;
    // Films render many frames of one size: the target stays for the next call.
    if (!d.rahmen || d.rahmenGroesse != QSize(w, h)) {
        // The old target is freed before the new one is made, so the two do not take up memory
        // together. If the new one fails, rahmen stays empty and the next call tries again.
        d.rahmen = {};
        d.rahmenFarbe = {};
        d.rahmenTiefe = {};
        d.rahmenGroesse = {};
        leereFehler(f);
        GlRenderbuffer farbe(f), tiefe(f);
        f.glBindRenderbuffer(GL_RENDERBUFFER, farbe.name());
        f.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        f.glBindRenderbuffer(GL_RENDERBUFFER, tiefe.name());
        // The same depth format that waermeVor draws with; a change here should be made there as
        // well.
        f.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, w, h);
        f.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        GlFramebuffer ziel(f);
        f.glBindFramebuffer(GL_FRAMEBUFFER, ziel.name());
        f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, farbe.name());
        f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, tiefe.name());
        if (!ohneFehler(f) || f.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            zurueck();
            return std::nullopt;
        }
        d.rahmen = std::move(ziel);
        d.rahmenFarbe = std::move(farbe);
        d.rahmenTiefe = std::move(tiefe);
        d.rahmenGroesse = QSize(w, h);
    }
    f.glBindFramebuffer(GL_FRAMEBUFFER, d.rahmen.name());

    // glClear is limited by the scissor and by the colour and depth masks, so these are reset
    // first; otherwise parts of the previous frame could remain.
    f.glDisable(GL_SCISSOR_TEST);
    f.glViewport(0, 0, w, h);
    f.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.glDepthMask(GL_TRUE);
    f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f.glClearDepth(1.0);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Finds the renderer's own context current and so uses its stored function table. The new
    // frame's framebuffer must already be bound.
    zeichne(felder, zustand, QSize(w, h));

    std::vector<uint8_t> bytes;
    try {
        // Widened before multiplying, so the product is not formed in int. An image of 1920 x 1080
        // takes 8294400 bytes.
        bytes.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    } catch (const std::bad_alloc&) {
        zurueck();
        return std::nullopt;
    }
    // Rows are multiples of 4 bytes, so this alignment adds no padding and the pixels fill `bytes`
    // exactly. Both pack settings belong to the context and could hold other values.
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    f.glReadBuffer(GL_COLOR_ATTACHMENT0);
    f.glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
    const bool gut = ohneFehler(f);
    zurueck();
    if (!gut) return std::nullopt;
    // OpenGL reads the bottom row first.
    const std::size_t zeile = static_cast<std::size_t>(w) * 4;
    const auto zeileAb = [&](int y) { return bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * zeile); };
    // Swaps rows from the outside inwards: with h = 5, row 0 changes with 4 and 1 with 3, while
    // row 2 stays where it is.
    for (int y = 0; y < h / 2; ++y) std::swap_ranges(zeileAb(y), zeileAb(y + 1), zeileAb(h - 1 - y));
    return bytes;
}

// Wraps rendere and can therefore be called from other threads under the same conditions. Both a
// failed rendering and an image that cannot be allocated give an empty result.
std::optional<QImage> Zeichner::bild(int w, int h, const std::vector<Feld>& felder, const Zustand& zustand) {
    std::optional<std::vector<uint8_t>> bytes = rendere(w, h, felder, zustand);
    if (!bytes) return std::nullopt;
    QImage bild(w, h, QImage::Format_RGB32);
    if (bild.isNull()) return std::nullopt;
    // Format_RGB32 is 0xffRRGGBB per pixel: blue, green, red, 255 in memory.
    const std::size_t zeile = static_cast<std::size_t>(w) * 4;
    // Copied row by row through scanLine, which leaves the spacing of the rows to the image.
    for (int y = 0; y < h; ++y) std::memcpy(bild.scanLine(y), bytes->data() + static_cast<std::size_t>(y) * zeile, zeile);
    return bild;
}

}  // namespace kavoskop
