#include "ui/metal_ansicht.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLVersionFunctionsFactory>
#include <QWheelEvent>

#include <glm/geometric.hpp>

#include "model/modell.hpp"
#include "render/gl_objekte.hpp"
#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "render/uniform.hpp"
#include "render/zeichner.hpp"
#include "ui/beschriftung.hpp"
#include "ui/eingabe.hpp"

namespace kavoskop {

namespace {

constexpr double feldRand = 7;        // points of slack around a field for clicks and the wheel
constexpr double ziehSchwelle = 3;    // points the mouse must move before a press counts as a drag
constexpr double drehProPunkt = 0.008;  // radians of camera turn per point of mouse movement
constexpr std::size_t hoechstensPaare = 8;
constexpr int ruheMs = 200;           // input pause after which a moving 3-D view is drawn fully
constexpr int grobTeiler = 2;         // resolution divisor and sample step factor while it moves
constexpr double bandMs = 25;         // work per band of the full 3-D image between two turns of the event loop

template <class T>
bool gleicheQuelle(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// An image of the 3-D field with a depth buffer, in this widget's context
// (framebuffers belong to one context).
struct Bildpuffer {
    GlFramebuffer rahmen;
    GlTextur farbe;
    GlRenderbuffer tiefe;
    QSize groesse;

    // Makes the buffers for `neu` pixels unless they have that size; false
    // when the framebuffer is incomplete. Leaves the widget's framebuffer bound.
    bool lege(GlFunktionen& f, QSize neu, GLuint fensterRahmen) {
        if (rahmen && groesse == neu) return true;
        *this = Bildpuffer{};
        GlTextur bild(f);
        f.glBindTexture(GL_TEXTURE_2D, bild.name());
        f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, neu.width(), neu.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f.glBindTexture(GL_TEXTURE_2D, 0);
        GlRenderbuffer t(f);
        f.glBindRenderbuffer(GL_RENDERBUFFER, t.name());
        f.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, neu.width(), neu.height());
        f.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        GlFramebuffer r(f);
        f.glBindFramebuffer(GL_FRAMEBUFFER, r.name());
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bild.name(), 0);
        f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.name());
        const bool vollstaendig = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        f.glBindFramebuffer(GL_FRAMEBUFFER, fensterRahmen);
        if (!vollstaendig) return false;
        rahmen = std::move(r);
        farbe = std::move(bild);
        tiefe = std::move(t);
        groesse = neu;
        return true;
    }

    // Binds the buffers and clears them to black and depth 1.
    void leere(GlFunktionen& f) const {
        f.glBindFramebuffer(GL_FRAMEBUFFER, rahmen.name());
        f.glDisable(GL_SCISSOR_TEST);
        f.glViewport(0, 0, groesse.width(), groesse.height());
        f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f.glClearDepth(1.0);
        f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// The 3-D field's images with what they show: the coarse one (drawn at once)
// and the full one, which is finished in bands between frames and then
// replaces the coarse one.
struct MetalAnsicht::Raumbild {
    Bildpuffer grob, voll;
    std::optional<Stand> grobZeigt, vollZeigt;  // complete images
    bool zeigtGrob = false;                     // the last frame showed the coarse image
    // The full image being made: its state, field (at the image's origin),
    // snapshot, rows done and rows of the next band.
    std::optional<Stand> wird;
    Feld wirdFeld;
    Zustand wirdZustand;
    int fertig = 0;
    int zeilen = 16;
};

MetalAnsicht::MetalAnsicht(Modell& modell, QWidget* eltern) : QOpenGLWidget(eltern), modell_(modell) {
    setFormat(Zeichner::format());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    ruhe_.setSingleShot(true);
    ruhe_.setInterval(ruheMs);
    connect(&ruhe_, &QTimer::timeout, this, [this] {
        if (raumGrob()) update();
    });
    beschriftung_ = new Beschriftung(*this, modell_);
}

MetalAnsicht::~MetalAnsicht() { vergissRaum(); }

void MetalAnsicht::vergissRaum() {
    if (!raum_) return;
    // The GL objects go while their context is current.
    makeCurrent();
    raum_.reset();
    doneCurrent();
}

bool MetalAnsicht::raumGrob() const { return raum_ && raum_->zeigtGrob; }

void MetalAnsicht::bewegt() { ruhe_.start(); }

bool MetalAnsicht::Stand::gleich(const Stand& b) const {
    return zustand == b.zustand && felder == b.felder && metal == b.metal && gleicheQuelle(vol, b.vol) &&
           gleicheQuelle(maske, b.maske) && gleicheQuelle(scan, b.scan);
}

MetalAnsicht::Stand MetalAnsicht::stand() const {
    return Stand{modell_.zustand(), felder(), modell_.vol(), modell_.maske, modell_.scan(), modell_.metal()};
}

void MetalAnsicht::neuZeichnen() {
    beschriftung_->folge();
    if (gezeichnet_ && gezeichnet_->gleich(stand())) return;
    update();
}

std::vector<Feld> MetalAnsicht::felder() const {
    if (!modell_.vol()) return {};
    const Rechteck innen{ansichtRand, ansichtRand, width() - 2 * ansichtRand, height() - 2 * ansichtRand};
    return felderAnsicht(*modell_.vol(), innen, ansichtAbstand, modell_.scan() && modell_.ansichtScan());
}

std::optional<Feld> MetalAnsicht::feldVon(Feldmodus modus) const {
    for (const Feld& f : felder())
        if (f.modus == modus) return f;
    return std::nullopt;
}

bool MetalAnsicht::handjustieren() const { return modell_.nachjustieren() && modell_.eingepasst(); }

// ---- Drawing ------------------------------------------------------------------

void MetalAnsicht::initializeGL() {
    Zeichner* zeichner = modell_.metal() ? modell_.zeichner() : nullptr;
    teilt_ = zeichner != nullptr && QOpenGLContext::areSharing(context(), zeichner->kontext());
    // A new window gives the widget a new context; the kept image goes with the old one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MetalAnsicht::vergissRaum, Qt::UniqueConnection);
    // llvmpipe translates the copy of an image into the field at its first
    // use in a context, which takes longer than a frame: do it now, before a
    // volume arrives, with both filters the 3-D field uses.
    if (auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context())) {
        Bildpuffer probe;
        if (probe.lege(*f, QSize(2, 2), defaultFramebufferObject())) {
            probe.leere(*f);
            for (const GLenum filter : {GLenum{GL_LINEAR}, GLenum{GL_NEAREST}}) {
                f->glBindFramebuffer(GL_READ_FRAMEBUFFER, probe.rahmen.name());
                f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
                f->glBlitFramebuffer(0, 0, 2, 2, 0, 0, 1 + static_cast<GLint>(filter == GL_LINEAR), 1,
                                     GL_COLOR_BUFFER_BIT, filter);
            }
            f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
            f->glFinish();
        }
    }
}

void MetalAnsicht::paintGL() {
    QOpenGLFunctions* f = context()->functions();
    f->glDepthMask(GL_TRUE);
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClearDepthf(1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Stand jetzt = stand();
    ++bilder_;

    // The renderer exists whenever `metal` is set (the model's load made it);
    // it is never created here, inside another context's frame.
    Zeichner* zeichner = jetzt.metal ? modell_.zeichner() : nullptr;
    if (zeichner != nullptr && !teilt_) teilt_ = QOpenGLContext::areSharing(context(), zeichner->kontext());
    if (modell_.vol() && zeichner != nullptr && teilt_ && zeichner->bereit() && width() > 1) {
        // The framebuffer is the widget's size in device pixels.
        const QSize ziel = size() * devicePixelRatio();
        const double s = static_cast<double>(ziel.width()) / width();
        std::vector<Feld> ebenen;
        std::optional<Feld> raum;
        for (Feld feld : jetzt.felder) {
            feld.rect = {feld.rect.x * s, feld.rect.y * s, feld.rect.breite * s, feld.rect.hoehe * s};
            feld.pxProMM *= s;
            if (!raum && !ebeneVon(feld.modus)) raum = feld;
            else ebenen.push_back(feld);
        }
        zeichner->zeichne(ebenen, jetzt.zustand, ziel);
        if (raum) zeichneRaum(*zeichner, *raum, jetzt, ziel);
    }
    gezeichnet_ = std::move(jetzt);
    emit gezeichnet();
}

namespace {

// The field's pixels: those whose centres lie inside it, as the renderer takes it.
QRect feldPixel(const Feld& feld) {
    const long x0 = std::lround(feld.rect.minX()), x1 = std::lround(feld.rect.maxX());
    const long y0 = std::lround(feld.rect.minY()), y1 = std::lround(feld.rect.maxY());
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// The field moved to the origin of an image of its pixels divided by `teiler`,
// keeping its fraction of a pixel.
Feld anUrsprung(const Feld& feld, QRect pixel, int teiler) {
    const double t = teiler;
    Feld lokal = feld;
    lokal.rect = {(feld.rect.x - pixel.x()) / t, (feld.rect.y - pixel.y()) / t, feld.rect.breite / t,
                  feld.rect.hoehe / t};
    lokal.pxProMM /= t;
    return lokal;
}

}  // namespace

MetalAnsicht::Stand MetalAnsicht::raumStand(const Stand& jetzt, const Feld& feld) {
    return Stand{nurRaum(jetzt.zustand), {feld}, jetzt.vol, jetzt.maske, jetzt.scan, jetzt.metal};
}

void MetalAnsicht::zeichneRaum(Zeichner& zeichner, const Feld& feld, const Stand& jetzt, QSize ziel) {
    const QRect pixel = feldPixel(feld);
    if (pixel.width() < 1 || pixel.height() < 1) return;
    auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
    if (f == nullptr) {
        zeichner.zeichne({feld}, jetzt.zustand, ziel);
        return;
    }
    const bool bewegt = ruhe_.isActive();
    Stand zeigt = raumStand(jetzt, feld);
    if (!raum_) raum_ = std::make_unique<Raumbild>();
    Raumbild& r = *raum_;
    const auto kopiere = [&](const Bildpuffer& b, bool grob) {
        // Copy (or, coarse, stretch) the image into the field; OpenGL's rows run bottom-up.
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, b.rahmen.name());
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        f->glDisable(GL_SCISSOR_TEST);
        f->glBlitFramebuffer(0, 0, b.groesse.width(), b.groesse.height(), pixel.x(),
                             ziel.height() - pixel.y() - pixel.height(), pixel.x() + pixel.width(),
                             ziel.height() - pixel.y(), GL_COLOR_BUFFER_BIT, grob ? GL_LINEAR : GL_NEAREST);
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        r.zeigtGrob = grob;
    };
    if (!bewegt && r.vollZeigt && r.vollZeigt->gleich(zeigt)) {
        kopiere(r.voll, false);
        return;
    }
    // The coarse image at once: half resolution, half as many samples per ray.
    if (!r.grobZeigt || !r.grobZeigt->gleich(zeigt)) {
        r.grobZeigt.reset();
        const QSize groesse((pixel.width() + grobTeiler - 1) / grobTeiler, (pixel.height() + grobTeiler - 1) / grobTeiler);
        if (!r.grob.lege(*f, groesse, defaultFramebufferObject())) {
            // No image to keep: the field is drawn directly, every frame.
            raum_.reset();
            zeichner.zeichne({feld}, jetzt.zustand, ziel);
            return;
        }
        r.grob.leere(*f);
        zeichner.zeichne({anUrsprung(feld, pixel, grobTeiler)}, jetzt.zustand, groesse, static_cast<float>(grobTeiler));
        r.grobZeigt = zeigt;
        ++raumBilder_;
    }
    kopiere(r.grob, true);
    // At rest, the full image follows in bands, one per turn of the event loop.
    if (!bewegt && !(r.wird && r.wird->gleich(zeigt))) {
        r.wird = std::move(zeigt);
        r.wirdFeld = anUrsprung(feld, pixel, 1);
        r.wirdZustand = jetzt.zustand;
        r.fertig = 0;
        planeRaum();
    }
}

std::optional<Feld> MetalAnsicht::raumFeldPixel(const Stand& jetzt) const {
    // As paintGL scales: the framebuffer is the widget's size in device pixels.
    const double s = static_cast<double>((size() * devicePixelRatio()).width()) / std::max(width(), 1);
    for (Feld feld : jetzt.felder) {
        if (ebeneVon(feld.modus)) continue;
        feld.rect = {feld.rect.x * s, feld.rect.y * s, feld.rect.breite * s, feld.rect.hoehe * s};
        feld.pxProMM *= s;
        return feld;
    }
    return std::nullopt;
}

void MetalAnsicht::planeRaum() {
    // One call at a time: a job started anew takes over the pending call.
    if (raumGeplant_) return;
    raumGeplant_ = true;
    QTimer::singleShot(0, this, &MetalAnsicht::weiterRaum);
}

void MetalAnsicht::weiterRaum() {
    raumGeplant_ = false;
    if (!raum_ || !raum_->wird) return;
    Raumbild& r = *raum_;
    // Moving again, or the state has changed: the next frame starts anew.
    const Stand jetzt = stand();
    const std::optional<Feld> feld = raumFeldPixel(jetzt);
    if (ruhe_.isActive() || !feld || !r.wird->gleich(raumStand(jetzt, *feld))) {
        r.wird.reset();
        update();
        return;
    }
    Zeichner* zeichner = jetzt.metal ? modell_.zeichner() : nullptr;
    if (zeichner == nullptr || !teilt_ || !zeichner->bereit() || !isValid()) {
        r.wird.reset();
        return;
    }
    makeCurrent();
    auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
    const QRect pixel = feldPixel(*feld);
    if (f == nullptr || (r.fertig == 0 && !r.voll.lege(*f, pixel.size(), defaultFramebufferObject()))) {
        r.wird.reset();
        doneCurrent();
        return;
    }
    if (r.fertig == 0) {
        r.vollZeigt.reset();
        r.voll.leere(*f);
    }
    // One band of rows (OpenGL's, bottom-up), sized for about 25 ms of work.
    const int hoehe = r.voll.groesse.height();
    const int n = std::min(r.zeilen, hoehe - r.fertig);
    const auto start = std::chrono::steady_clock::now();
    f->glBindFramebuffer(GL_FRAMEBUFFER, r.voll.rahmen.name());
    zeichner->zeichne({r.wirdFeld}, r.wirdZustand, r.voll.groesse, 1, QRect(0, r.fertig, r.voll.groesse.width(), n));
    // The band is drawn now, not at the next frame's swap.
    f->glFinish();
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.zeilen = std::clamp(static_cast<int>(n * bandMs / std::max(ms, 1.0)), 4, std::max(4, 2 * n));
    r.fertig += n;
    doneCurrent();
    if (r.fertig < hoehe) {
        planeRaum();
        return;
    }
    r.vollZeigt = std::move(r.wird);
    r.wird.reset();
    ++raumBilder_;
    update();
}

// ---- Conversions ----------------------------------------------------------------

std::optional<glm::vec3> MetalAnsicht::ortMM(QPointF p, const Feld& feld) const {
    const auto ebene = ebeneVon(feld.modus);
    if (!modell_.vol() || !ebene || !(feld.rect.breite > 0) || !(feld.rect.hoehe > 0)) return std::nullopt;
    return kavoskop::ortMM(*modell_.vol(), *ebene, feld.rect, p.x(), p.y(), modell_.punktMM());
}

std::optional<Punkt> MetalAnsicht::punktAus(QPointF p) const {
    if (!modell_.vol() || !aktiv_) return std::nullopt;
    const auto ebene = ebeneVon(*aktiv_);
    const auto feld = feldVon(*aktiv_);
    if (!ebene || !feld) return std::nullopt;
    return punktIn(*modell_.vol(), *ebene, feld->rect, p.x(), p.y(), modell_.punkt());
}

void MetalAnsicht::blaettere(std::optional<Feldmodus> modus, int64_t n) {
    const auto ebene = modus ? ebeneVon(*modus) : std::nullopt;
    if (!modell_.vol() || n == 0 || !ebene) return;
    modell_.setzePunkt(geblaettert(*modell_.vol(), modell_.punkt(), *ebene, n));
}

void MetalAnsicht::setzePunkt(QPointF p, const Feld& feld) {
    if (!modell_.vol()) return;
    const std::shared_ptr<const Volumen> vol = modell_.vol();
    const Volumen& v = *vol;
    if (ebeneVon(feld.modus)) {
        // The mouse-down has moved the point to the clicked voxel.
        std::vector<glm::vec3> dvt = modell_.punkteDVT();
        if (dvt.size() >= hoechstensPaare) return;
        dvt.push_back(modell_.punktMM());
        modell_.setzePunkteDVT(std::move(dvt));
        return;
    }
    if (feld.modus == Feldmodus::volumen) {
        const Zustand z = modell_.zustand();
        if (z.projektion || modell_.punkteDVT().size() >= hoechstensPaare) return;
        const glm::vec3 mm(static_cast<float>(v.gx()), static_cast<float>(v.gy()), static_cast<float>(v.gz()));
        const Strahl s = strahl(feld.rect, kamera(z.gier, z.nick), mm * 0.5f, glm::length(mm), z.zoom, p.x(), p.y());
        // What the shader shows as the surface: the region, or the threshold.
        const double schwelle = z.markieren ? z.segLo : z.schwelle;
        const auto test = [&](const PunktMM& q) {
            if (z.maske) return modell_.imGebiet(glm::vec3(q[0], q[1], q[2]));
            const std::optional<float> w = v.wertAnzeige(q);
            return w.has_value() && *w >= schwelle;
        };
        const auto h = v.treffer({s.ursprung.x, s.ursprung.y, s.ursprung.z},
                                 {s.richtung.x, s.richtung.y, s.richtung.z}, s.laenge, test);
        if (!h) return;
        std::vector<glm::vec3> dvt = modell_.punkteDVT();
        dvt.emplace_back((*h)[0], (*h)[1], (*h)[2]);
        modell_.setzePunkteDVT(std::move(dvt));
        const auto index = [](float wert, double d, int64_t n) {
            return std::clamp<int64_t>(static_cast<int64_t>(std::floor(wert / d)), 0, n - 1);
        };
        modell_.setzePunkt({index((*h)[0], v.dx, v.nx), index((*h)[1], v.dy, v.ny), index((*h)[2], v.dz, v.nz)});
        return;
    }
    if (feld.modus == Feldmodus::scan) {
        const std::shared_ptr<const Netz> netz = modell_.scan();
        if (!netz || modell_.punkteScan().size() >= hoechstensPaare) return;
        const Strahl s = strahl(feld.rect, kamera(modell_.gierScan(), modell_.nickScan()), netz->mitte,
                                netz->diagonale, modell_.zoomScan(), p.x(), p.y());
        const auto h = netz->treffer(s.ursprung, s.richtung);
        if (!h) return;
        std::vector<glm::vec3> liste = modell_.punkteScan();
        liste.push_back(*h);
        modell_.setzePunkteScan(std::move(liste));
    }
}

// ---- Mouse, wheel and keys ----------------------------------------------------------

void MetalAnsicht::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QOpenGLWidget::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF p = e->position();
    gezogen_ = false;
    startOrt_ = p;
    letzterOrt_ = p;
    if (modell_.arbeit()) {
        aktiv_.reset();
        return;
    }
    const std::vector<Feld> fs = felder();
    const auto i = feldBei(fs, p.x(), p.y(), feldRand);
    if (!i) {
        aktiv_.reset();
        return;
    }
    const Feld& feld = fs[*i];
    aktiv_ = feld.modus;
    const auto ebene = ebeneVon(feld.modus);
    if (ebene && handjustieren()) {
        lageGemerkt_ = false;  // the drag does the work
        return;
    }
    if (ebene && modell_.messen()) {
        if (const auto m = ortMM(p, feld)) {
            const int64_t schicht = schichtIndex(modell_.punkt(), *ebene);
            const auto& alt = modell_.messung();
            if (alt && alt->modus == *ebene && alt->schicht == schicht && !alt->b) {
                Messung fertig = *alt;
                fertig.b = *m;  // the second click completes it
                modell_.setzeMessung(fertig);
            } else {
                modell_.setzeMessung(Messung{*ebene, schicht, *m, std::nullopt});
            }
            return;
        }
    }
    const auto q = punktAus(p);
    if (!q) return;  // the 3-D fields
    modell_.setzePunkt(*q);
    if (modell_.gebietWaehlen()) modell_.saeen(*q);
}

void MetalAnsicht::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        QOpenGLWidget::mouseMoveEvent(e);
        return;
    }
    const QPointF p = e->position();
    const QPointF d = p - letzterOrt_;
    letzterOrt_ = p;
    if (!modell_.vol() || !aktiv_ || modell_.arbeit()) return;
    if (std::hypot(p.x() - startOrt_.x(), p.y() - startOrt_.y()) > ziehSchwelle) gezogen_ = true;

    if (*aktiv_ == Feldmodus::volumen) {
        bewegt();
        modell_.setzeGier(modell_.gier() + d.x() * drehProPunkt);
        modell_.setzeNick(std::clamp(modell_.nick() + d.y() * drehProPunkt, -nickGrenze, nickGrenze));
        return;
    }
    if (*aktiv_ == Feldmodus::scan) {
        bewegt();
        modell_.setzeGierScan(modell_.gierScan() + d.x() * drehProPunkt);
        modell_.setzeNickScan(std::clamp(modell_.nickScan() + d.y() * drehProPunkt, -nickGrenze, nickGrenze));
        return;
    }
    const auto ebene = ebeneVon(*aktiv_);
    const auto feld = feldVon(*aktiv_);
    if (!ebene || !feld) return;

    if (modell_.messen()) {
        if (const auto m = ortMM(p, *feld)) {
            const auto& alt = modell_.messung();
            if (alt && alt->modus == *ebene && (alt->b || gezogen_)) {
                Messung band = *alt;
                band.b = *m;  // rubber band
                modell_.setzeMessung(band);
            }
            return;
        }
    }
    if (handjustieren()) {
        // One drag is one undo step: the placement before its first movement.
        if (!lageGemerkt_) {
            modell_.merkeScanLage();
            lageGemerkt_ = true;
        }
        const double k = feld->pxProMM;
        // Ctrl (Strg) turns; Alt too where the window manager lets it through.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            // 0.2 degrees per point about the plane's normal through the point.
            const double vorzeichen = drehsinn(*ebene);
            const float winkel = static_cast<float>(vorzeichen * d.x() * 0.2) * piFloat / 180.0f;
            modell_.dreheScan(normale(*ebene), winkel, modell_.punktMM());
        } else {
            const auto dx = static_cast<float>(d.x() / k), dy = static_cast<float>(d.y() / k);
            modell_.verschiebeScan(inEbene(*ebene, dx, dy));
        }
        return;
    }
    // The crosshair follows the mouse.
    if (const auto q = punktAus(p); q && !modell_.gebietWaehlen()) modell_.setzePunkt(*q);
}

void MetalAnsicht::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QOpenGLWidget::mouseReleaseEvent(e);
        return;
    }
    if (!modell_.punkteSetzen() || modell_.arbeit() || !modell_.scan() || !aktiv_) return;
    const auto feld = feldVon(*aktiv_);
    if (!feld) return;
    // In a 3-D field a drag was a turn of the camera.
    if (!ebeneVon(feld->modus) && gezogen_) return;
    setzePunkt(e->position(), *feld);
}

void MetalAnsicht::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (modell_.arbeit()) return;
    const std::vector<Feld> fs = felder();
    const QPointF p = e->position();
    const auto i = feldBei(fs, p.x(), p.y(), feldRand);
    if (!i) return;
    aktiv_ = fs[*i].modus;
    const double t = radSchritte(*e);
    if (ebeneVon(*aktiv_)) {
        blaettere(aktiv_, ganzeSchritte(rest_, t));
    } else if (*aktiv_ == Feldmodus::volumen) {
        bewegt();
        modell_.setzeZoom(std::clamp(modell_.zoom() * std::exp(zoomJeRadschritt * t), zoomMin, zoomMax));
    } else if (*aktiv_ == Feldmodus::scan) {
        bewegt();
        modell_.setzeZoomScan(std::clamp(modell_.zoomScan() * std::exp(zoomJeRadschritt * t), zoomMin, zoomMax));
    }
}

void MetalAnsicht::keyPressEvent(QKeyEvent* e) {
    const int taste = e->key();
    const bool pfeil = taste == Qt::Key_Left || taste == Qt::Key_Right || taste == Qt::Key_Up || taste == Qt::Key_Down;
    if (!pfeil) {
        QOpenGLWidget::keyPressEvent(e);
        return;
    }
    const int64_t n = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    const auto ebene = aktiv_ ? ebeneVon(*aktiv_) : std::nullopt;
    if (handjustieren() && ebene) {
        if (modell_.arbeit()) return;
        // One undo step per key press, not per repeat.
        if (!e->isAutoRepeat()) modell_.merkeScanLage();
        const float schritt = static_cast<float>(n) * 0.1f;
        const float h = taste == Qt::Key_Left ? -schritt : taste == Qt::Key_Right ? schritt : 0.0f;
        const float w = taste == Qt::Key_Up ? -schritt : taste == Qt::Key_Down ? schritt : 0.0f;
        modell_.verschiebeScan(inEbene(*ebene, h, w));
        return;
    }
    if (taste == Qt::Key_Up || taste == Qt::Key_Down) {
        if (!modell_.arbeit()) blaettere(aktiv_, taste == Qt::Key_Up ? n : -n);
        return;
    }
    QOpenGLWidget::keyPressEvent(e);
}

}  // namespace kavoskop
