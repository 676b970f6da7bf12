#include "ui/metal_ansicht.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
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

// An image with a depth buffer in the renderer's context (framebuffers
// belong to one context): the whole frame, or an image of the 3-D field.
struct Bildpuffer {
    GlFramebuffer rahmen;
    GlTextur farbe;
    GlRenderbuffer tiefe;
    QSize groesse;  // of the buffers
    QSize genutzt;  // of the image, at the buffers' bottom left (OpenGL's origin)

    // Makes the image `neu` pixels large: in buffers of exactly that size,
    // or with `genau` false, of at least that size (buffers only grow). False
    // when the framebuffer is incomplete.
    bool lege(GlFunktionen& f, QSize neu, bool genau = true) {
        if (rahmen && (genau ? groesse == neu : groesse.expandedTo(neu) == groesse)) {
            genutzt = neu;
            return true;
        }
        const QSize gewuenscht = neu;
        if (!genau && rahmen) neu = neu.expandedTo(groesse);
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
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!vollstaendig) return false;
        rahmen = std::move(r);
        farbe = std::move(bild);
        tiefe = std::move(t);
        groesse = neu;
        genutzt = gewuenscht;
        return true;
    }

    // Binds the buffers and clears the image to black and depth 1.
    void leere(GlFunktionen& f) const { leere(f, {QRect(QPoint(), genutzt)}); }

    // Binds the buffers and clears the parts `teile` (top-left origin) to
    // black and depth 1.
    void leere(GlFunktionen& f, const std::vector<QRect>& teile) const {
        f.glBindFramebuffer(GL_FRAMEBUFFER, rahmen.name());
        f.glEnable(GL_SCISSOR_TEST);
        f.glViewport(0, 0, genutzt.width(), genutzt.height());
        f.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f.glDepthMask(GL_TRUE);
        f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f.glClearDepth(1.0);
        for (QRect teil : teile) {
            teil &= QRect(QPoint(), genutzt);
            if (teil.isEmpty()) continue;
            f.glScissor(teil.x(), genutzt.height() - teil.y() - teil.height(), teil.width(), teil.height());
            f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        f.glDisable(GL_SCISSOR_TEST);
    }
};

namespace {

// Copies (or, coarse, stretches) image `b` into `pixel` (top-left origin) of
// the frame `rahmen`; OpenGL's rows run bottom-up.
void kopiere(GlFunktionen& f, const Bildpuffer& b, const Bildpuffer& rahmen, QRect pixel, bool grob) {
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, b.rahmen.name());
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rahmen.rahmen.name());
    f.glDisable(GL_SCISSOR_TEST);
    const int h = rahmen.genutzt.height();
    f.glBlitFramebuffer(0, 0, b.genutzt.width(), b.genutzt.height(), pixel.x(), h - pixel.y() - pixel.height(),
                        pixel.x() + pixel.width(), h - pixel.y(), GL_COLOR_BUFFER_BIT, grob ? GL_LINEAR : GL_NEAREST);
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the pixels `bereich` (top-left origin) of `rahmen` into the same
// pixels of `bild` (Format_RGB32 of the frame's size), by way of `zeilen`.
void liesZurueck(GlFunktionen& f, const Bildpuffer& rahmen, QRect bereich, QImage& bild, std::vector<uchar>& zeilen) {
    bereich &= QRect(QPoint(), rahmen.genutzt);
    if (bereich.isEmpty()) return;
    const auto breite = static_cast<std::size_t>(bereich.width()) * 4;
    zeilen.resize(breite * static_cast<std::size_t>(bereich.height()));
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, rahmen.rahmen.name());
    f.glReadBuffer(GL_COLOR_ATTACHMENT0);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Format_RGB32 is blue, green, red, 255 in memory; OpenGL's first row is
    // the bottom one, so the rows arrive upside down: each is copied to its
    // place (cheaper than turning them in place in the picture).
    f.glReadPixels(bereich.x(), rahmen.genutzt.height() - bereich.y() - bereich.height(), bereich.width(),
                   bereich.height(), GL_BGRA, GL_UNSIGNED_BYTE, zeilen.data());
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const uchar* unten = zeilen.data();
    for (int y = bereich.height() - 1; y >= 0; --y, unten += breite)
        std::memcpy(bild.scanLine(bereich.y() + y) + static_cast<std::size_t>(bereich.x()) * 4, unten, breite);
}

}  // namespace

// What the view keeps in the renderer's context: its surface, the frame
// (with what its planes show) and the 3-D field's images.
struct MetalAnsicht::Leinwand {
    // The 3-D field's images with what they show: the coarse one and the
    // full one, each made in bands at rest and shown when complete.
    struct Raumbild {
        Bildpuffer grob, voll;
        std::optional<Stand> grobZeigt, vollZeigt;  // complete images
        bool vollNeuer = false;  // the full image was completed after the coarse one
        bool zeigtGrob = false;  // the last frame did not show the full image of its state
        // The image being made: which one, its state, field (at the image's
        // origin), snapshot and rows done; rows of the next band of each kind.
        std::optional<Stand> wird;
        bool wirdGrob = false;
        Feld wirdFeld;
        Zustand wirdZustand;
        int fertig = 0;
        int zeilenGrob = 32, zeilenVoll = 16;
        // Which complete image each holds (raumBilder_ when it was done; 0:
        // none), and which one the frame shows where: absent when the frame's
        // pixels there are not known to be one of them.
        int64_t grobNummer = 0, vollNummer = 0;
        std::optional<std::pair<int64_t, QRect>> imRahmen;
    };
    struct Gpu {
        Bildpuffer rahmen;
        Raumbild raum;
        // The planes' images without what lies over them (crosshair,
        // measurement, scan), at their places in a picture of the frame's
        // size, with what each shows (in the order of the frame's planes).
        Bildpuffer ebenen;
        std::vector<std::optional<Stand>> ebenenZeigen;
    };

    QPointer<QOpenGLContext> kontext;
    std::unique_ptr<QOffscreenSurface> flaeche;
    GlFunktionen* f = nullptr;
    std::unique_ptr<Gpu> gpu = std::make_unique<Gpu>();
    std::optional<Stand> ebenen;  // what the planes in the frame show
    std::vector<Feld> ebenenOffen;  // planes of that state still to draw (target pixels)
    std::vector<uchar> zeilen;  // rows on their way back from the GPU

    ~Leinwand() {
        // The GL objects go while the context is current; without the
        // context they went with it, and only the names are left.
        if (kontext && flaeche && kontext->makeCurrent(flaeche.get())) {
            gpu.reset();
            kontext->doneCurrent();
        } else {
            static_cast<void>(gpu.release());
        }
    }
};

MetalAnsicht::MetalAnsicht(Modell& modell, QWidget* eltern) : QWidget(eltern), modell_(modell) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    // Every paint covers its whole area with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ruhe_.setSingleShot(true);
    ruhe_.setInterval(ruheMs);
    band_.setSingleShot(true);
    band_.setInterval(0);
    connect(&band_, &QTimer::timeout, this, &MetalAnsicht::weiterRaum);
    ebenenRest_.setSingleShot(true);
    ebenenRest_.setInterval(0);
    connect(&ebenenRest_, &QTimer::timeout, this, &MetalAnsicht::weiterEbenen);
    connect(&ruhe_, &QTimer::timeout, this, [this] {
        if (!raumGrob()) return;
        raumFaellig_ = true;
        update();
    });
    beschriftung_ = new Beschriftung(*this, modell_);
    // llvmpipe translates the copy of an image into the frame and the
    // read-back at their first use in a context, which takes longer than a
    // frame: do both now, before a volume arrives, with both filters the
    // 3-D field uses.
    if (Zeichner* zeichner = modell_.zeichner()) {
        if (GlFunktionen* f = aktiviere(*zeichner)) {
            {
                // The coarse image is stretched to twice its size, the full
                // one copied; sides that are not powers of two, as a field's
                // (llvmpipe's samplers take another path for those).
                Bildpuffer probe, ziel;
                if (probe.lege(*f, QSize(3, 3)) && ziel.lege(*f, QSize(7, 7))) {
                    probe.leere(*f);
                    kopiere(*f, probe, ziel, QRect(0, 0, 6, 6), true);
                    kopiere(*f, probe, ziel, QRect(0, 0, 3, 3), false);
                    QImage bild(7, 7, QImage::Format_RGB32);
                    std::vector<uchar> zeilen;
                    liesZurueck(*f, ziel, QRect(0, 0, 7, 7), bild, zeilen);
                }
            }
            // The frame's buffers and picture for the whole screen, made and
            // touched now: fresh memory costs a first frame far more time.
            const QSize vorrat = screen() != nullptr ? screen()->size() * screen()->devicePixelRatio() : QSize(1, 1);
            if (leinwand_->gpu->rahmen.lege(*f, vorrat, false)) leinwand_->gpu->rahmen.leere(*f);
            leinwand_->ebenen.reset();
            f->glFinish();
            schwarz(vorrat);
            leinwand_->kontext->doneCurrent();
        }
    }
}

MetalAnsicht::~MetalAnsicht() { vergissRaum(); }

void MetalAnsicht::vergissRaum() {
    leinwand_.reset();
    bild_ = QImage();
}

GlFunktionen* MetalAnsicht::aktiviere(Zeichner& zeichner) {
    QOpenGLContext* kontext = zeichner.kontext();
    if (kontext == nullptr) return nullptr;
    if (leinwand_ && leinwand_->kontext != kontext) vergissRaum();
    if (!leinwand_) {
        auto l = std::make_unique<Leinwand>();
        l->kontext = kontext;
        l->flaeche = std::make_unique<QOffscreenSurface>();
        l->flaeche->setFormat(kontext->format());
        l->flaeche->create();
        if (!l->flaeche->isValid()) return nullptr;
        leinwand_ = std::move(l);
        // The images go with the renderer's context.
        connect(kontext, &QOpenGLContext::aboutToBeDestroyed, this, &MetalAnsicht::vergissRaum,
                Qt::UniqueConnection);
    }
    if (!kontext->makeCurrent(leinwand_->flaeche.get())) return nullptr;
    if (leinwand_->f == nullptr) leinwand_->f = QOpenGLVersionFunctionsFactory::get<GlFunktionen>(kontext);
    if (leinwand_->f == nullptr) kontext->doneCurrent();
    return leinwand_->f;
}

bool MetalAnsicht::raumGrob() const { return leinwand_ && leinwand_->gpu && leinwand_->gpu->raum.zeigtGrob; }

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
    const Stand jetzt = stand();
    if (!gezeichnet_) {
        update();
        return;
    }
    // Only the area that can change is painted again, and only there do the
    // window's lines and letters over it have to be painted anew.
    if (!gezeichnet_->gleich(jetzt)) update(unterschied(*gezeichnet_, jetzt));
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

namespace {

// The field's pixels: those whose centres lie inside it, as the renderer takes it.
QRect feldPixel(const Feld& feld) {
    const Pixelmass p = pixelmass(feld.rect);
    return {p.x, p.y, p.breite, p.hoehe};
}

// The pixels the overlays of a plane field may touch: those the rectangle
// meets at all (its viewport, feldPixel, holds those whose centres lie inside).
QRect feldHuelle(const Feld& feld, QSize ziel) {
    const int x0 = static_cast<int>(std::floor(feld.rect.minX())), x1 = static_cast<int>(std::ceil(feld.rect.maxX()));
    const int y0 = static_cast<int>(std::floor(feld.rect.minY())), y1 = static_cast<int>(std::ceil(feld.rect.maxY()));
    return QRect(x0, y0, x1 - x0, y1 - y0) & QRect(QPoint(), ziel);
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

// The widget points that cover the target pixels `pixel`.
QRegion inPunkten(const QRegion& pixel, qreal dpr) {
    QRegion punkte;
    for (const QRect& r : pixel)
        punkte += QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
    return punkte;
}

// The size of an image of `pixel` divided by `teiler`, rounded up.
QSize geteilt(QSize pixel, int teiler) {
    return {(pixel.width() + teiler - 1) / teiler, (pixel.height() + teiler - 1) / teiler};
}

}  // namespace

void MetalAnsicht::paintEvent(QPaintEvent* ereignis) {
    Stand jetzt = stand();
    const bool neu = !gezeichnet_ || !gezeichnet_->gleich(jetzt) || raumFaellig_;
    QRegion geaendert;
    if (neu) {
        raumFaellig_ = false;
        ++bilder_;
        geaendert = komponiere(jetzt);
    }
    {
        QPainter maler(this);
        if (bild_.size() != size() * devicePixelRatio()) maler.fillRect(rect(), Qt::black);
        if (!bild_.isNull()) maler.drawImage(QPoint(0, 0), bild_);
    }
    if (!neu) return;
    // What changed beyond this paint's area (an exposed corner) is shown next.
    if (const QRegion rest = geaendert - ereignis->region(); !rest.isEmpty()) update(rest);
    gezeichnet_ = std::move(jetzt);
    emit gezeichnet();
}

void MetalAnsicht::richteBildEin(QSize ziel) {
    const std::size_t n = static_cast<std::size_t>(ziel.width()) * static_cast<std::size_t>(ziel.height()) * 4;
    if (bildSpeicher_.size() < n) {
        bild_ = QImage();
        bildSpeicher_.assign(n, 0);
    }
    if (bild_.size() == ziel && bild_.constBits() == bildSpeicher_.data()) return;
    bild_ = QImage(bildSpeicher_.data(), ziel.width(), ziel.height(), ziel.width() * 4, QImage::Format_RGB32);
    bild_.setDevicePixelRatio(devicePixelRatio());
}

void MetalAnsicht::schwarz(QSize ziel) {
    richteBildEin(ziel);
    bild_.fill(Qt::black);
}

QRegion MetalAnsicht::komponiere(const Stand& jetzt) {
    // The renderer exists whenever `metal` is set (it is handed to the model at start).
    Zeichner* zeichner = jetzt.metal ? modell_.zeichner() : nullptr;
    const qreal dpr = devicePixelRatio();
    // The frame is the widget's size in device pixels.
    const QSize ziel = size() * dpr;
    GlFunktionen* f = modell_.vol() && zeichner != nullptr && zeichner->bereit() && width() > 1 && height() > 1
                          ? aktiviere(*zeichner)
                          : nullptr;
    if (f == nullptr) {
        schwarz(ziel);
        if (leinwand_) leinwand_->ebenen.reset();
        return QRegion(rect());
    }
    Leinwand& l = *leinwand_;
    Leinwand::Gpu& gpu = *l.gpu;
    std::vector<Feld> ebenen;
    std::optional<Feld> raum;
    teileFelder(jetzt, ebenen, raum);
    const Stand zeigen = ebenenStand(jetzt);
    bool ganz = gpu.rahmen.genutzt != ziel || !l.ebenen || !l.ebenen->gleich(zeigen);
    // Only what the planes show has changed, in the same places: a plane's
    // pass writes every pixel of its field (colour and depth), so the frame
    // keeps its black, only the pixels beside a field that its overlays may
    // touch are cleared, and only the planes' pixels come back.
    const bool nurEbenen = ganz && gpu.rahmen.genutzt == ziel && bild_.size() == ziel && l.ebenen &&
                           l.ebenen->felder == zeigen.felder && gleicheQuelle(l.ebenen->vol, zeigen.vol) &&
                           std::all_of(ebenen.begin(), ebenen.end(),
                                       [](const Feld& feld) { return ebeneVon(feld.modus).has_value(); });
    if (!gpu.rahmen.lege(*f, ziel, false)) {
        schwarz(ziel);
        l.ebenen.reset();
        l.kontext->doneCurrent();
        return QRegion(rect());
    }
    QRegion zurueck;  // target pixels that come back besides the whole frame or the 3-D field
    if (nurEbenen) {
        zurueck = ebenenUnterschied(ebenen, *l.ebenen, zeigen, ziel);
        std::vector<QRect> raender;
        for (const Feld& feld : ebenen) {
            const QRect huelle = feldHuelle(feld, ziel), innen = feldPixel(feld) & huelle;
            if (innen.isEmpty()) {
                raender.push_back(huelle);
                continue;
            }
            raender.push_back(QRect(huelle.x(), huelle.y(), huelle.width(), innen.y() - huelle.y()));
            raender.push_back(QRect(QPoint(huelle.x(), innen.bottom() + 1), huelle.bottomRight()));
            raender.push_back(QRect(huelle.x(), innen.y(), innen.x() - huelle.x(), innen.height()));
            raender.push_back(QRect(QPoint(innen.right() + 1, innen.y()), QPoint(huelle.right(), innen.bottom())));
        }
        gpu.rahmen.leere(*f, raender);
        l.ebenenOffen.clear();
        zeichneEbenen(*zeichner, *f, ebenen, jetzt, ziel);
        l.ebenen = zeigen;
        ganz = false;
    } else if (ganz) {
        // Fields never draw outside their rectangles: the 3-D field's pixels
        // stay as they are until its image is copied in.
        gpu.rahmen.leere(*f);
        gpu.raum.imRahmen.reset();
        l.ebenenOffen.clear();
        if ((!l.ebenen || !gleicheQuelle(l.ebenen->vol, jetzt.vol)) && ebenen.size() > 1) {
            // The first picture of a volume: the first draws of its planes in
            // this context take longer than a frame, so one plane now and
            // the others in the next turns of the event loop.
            zeichner->zeichne({ebenen.front()}, jetzt.zustand, ziel);
            l.ebenenOffen.assign(ebenen.begin() + 1, ebenen.end());
            ebenenRest_.start();
        } else {
            zeichneEbenen(*zeichner, *f, ebenen, jetzt, ziel);
        }
        l.ebenen = zeigen;
    }
    gpu.raum.zeigtGrob = false;
    const bool raumNeu = raum && zeichneRaum(*zeichner, *f, *raum, jetzt);
    if (bild_.size() != ziel) ganz = true;
    richteBildEin(ziel);
    // Only what has changed comes back: all after the planes, else the
    // pixels of the planes that changed and the 3-D field's.
    if (ganz) zurueck = QRect(QPoint(), ziel);
    else if (raumNeu) zurueck += feldPixel(*raum);
    for (const QRect& pixel : zurueck) liesZurueck(*f, gpu.rahmen, pixel, bild_, l.zeilen);
    l.kontext->doneCurrent();
    return ganz ? QRegion(rect()) : inPunkten(zurueck, dpr);
}

void MetalAnsicht::teileFelder(const Stand& jetzt, std::vector<Feld>& ebenen, std::optional<Feld>& raum) const {
    // The frame is the widget's size in device pixels.
    const double s = static_cast<double>((size() * devicePixelRatio()).width()) / std::max(width(), 1);
    ebenen.clear();
    raum.reset();
    for (Feld feld : jetzt.felder) {
        feld.rect = {feld.rect.x * s, feld.rect.y * s, feld.rect.breite * s, feld.rect.hoehe * s};
        feld.pxProMM *= s;
        if (!raum && !ebeneVon(feld.modus)) raum = feld;
        else ebenen.push_back(feld);
    }
}

QRegion MetalAnsicht::ebenenUnterschied(const std::vector<Feld>& ebenen, const Stand& alt, const Stand& neu,
                                        QSize ziel) {
    const std::shared_ptr<const Volumen> vol = neu.vol.lock();
    // The snapshot without the crosshair and the point's place in the plane `e`.
    const auto ohneKreuz = [](Zustand z, Ebene e) {
        z.kreuz = false;
        komponente(z.punkt, achsen(e).u) = 0;
        komponente(z.punkt, achsen(e).v) = 0;
        return z;
    };
    QRegion pixel;
    for (const Feld& feld : ebenen) {
        const auto ebene = ebeneVon(feld.modus);
        if (!vol || !ebene || !ebenenbildStand(alt, feld).gleich(ebenenbildStand(neu, feld)) ||
            ohneKreuz(alt.zustand, *ebene) != ohneKreuz(neu.zustand, *ebene) || !gleicheQuelle(alt.scan, neu.scan)) {
            pixel += feldHuelle(feld, ziel);
            continue;
        }
        for (const Zustand* z : {&alt.zustand, &neu.zustand})
            if (z->kreuz)
                for (const Pixelmass& b : kreuzBaender(feld.rect, feldRecord(*vol, feld, *z, 0)))
                    pixel += QRect(b.x, b.y, b.breite, b.hoehe) & QRect(QPoint(), ziel);
    }
    return pixel;
}

QRegion MetalAnsicht::unterschied(const Stand& alt, const Stand& neu) const {
    if (!neu.metal || alt.metal != neu.metal || alt.felder != neu.felder || !gleicheQuelle(alt.vol, neu.vol) ||
        neu.vol.expired())
        return QRegion(rect());
    std::vector<Feld> ebenen;
    std::optional<Feld> raum;
    teileFelder(neu, ebenen, raum);
    if (!std::all_of(ebenen.begin(), ebenen.end(), [](const Feld& feld) { return ebeneVon(feld.modus).has_value(); }))
        return QRegion(rect());
    QRegion pixel = ebenenUnterschied(ebenen, ebenenStand(alt), ebenenStand(neu), size() * devicePixelRatio());
    if (raum && !raumStand(alt, *raum).gleich(raumStand(neu, *raum))) pixel += feldPixel(*raum);
    return inPunkten(pixel, devicePixelRatio());
}

std::optional<Feld> MetalAnsicht::raumFeldPixel(const Stand& jetzt) const {
    std::vector<Feld> ebenen;
    std::optional<Feld> raum;
    teileFelder(jetzt, ebenen, raum);
    return raum;
}

MetalAnsicht::Stand MetalAnsicht::ebenenStand(const Stand& jetzt) {
    // The 3-D camera, threshold and projection reach only the volume's 3-D
    // field (the scan's own field keeps its camera in the scan's snapshot),
    // the field with its own kept image: the first that is not a plane.
    const auto raum = std::find_if(jetzt.felder.begin(), jetzt.felder.end(),
                                   [](const Feld& feld) { return !ebeneVon(feld.modus); });
    const auto volumenfelder = std::count_if(jetzt.felder.begin(), jetzt.felder.end(),
                                             [](const Feld& feld) { return feld.modus == Feldmodus::volumen; });
    if (raum == jetzt.felder.end() || raum->modus != Feldmodus::volumen || volumenfelder != 1) return jetzt;
    Stand ebenen = jetzt;
    const Zustand leer;
    Zustand& z = ebenen.zustand;
    z.gier = leer.gier;
    z.nick = leer.nick;
    z.zoom = leer.zoom;
    z.schwelle = leer.schwelle;
    z.projektion = leer.projektion;
    z.mipHi = leer.mipHi;
    return ebenen;
}

MetalAnsicht::Stand MetalAnsicht::ebenenbildStand(const Stand& zeigen, const Feld& feld) {
    Stand bild{zeigen.zustand, {feld}, zeigen.vol, zeigen.maske, {}, zeigen.metal};
    Zustand& z = bild.zustand;
    z.kreuz = false;
    z.messung.reset();
    z.scan.reset();
    // Of the point a plane reads only its slice.
    if (const auto ebene = ebeneVon(feld.modus)) {
        const Achse normale = achsen(*ebene).normale;
        const int64_t schicht = komponente(z.punkt, normale);
        z.punkt = {};
        komponente(z.punkt, normale) = schicht;
    }
    return bild;
}

void MetalAnsicht::zeichneEbenen(Zeichner& zeichner, GlFunktionen& f, const std::vector<Feld>& ebenen,
                                 const Stand& jetzt, QSize ziel) {
    Leinwand::Gpu& gpu = *leinwand_->gpu;
    // The images lie at the frame's places, which move with its height.
    if (gpu.ebenen.genutzt != ziel) gpu.ebenenZeigen.clear();
    if (!gpu.ebenen.lege(f, ziel, false)) {
        gpu.ebenenZeigen.clear();
        f.glBindFramebuffer(GL_FRAMEBUFFER, gpu.rahmen.rahmen.name());
        zeichner.zeichne(ebenen, jetzt.zustand, ziel);
        return;
    }
    // The planes whose images show something else are drawn anew, the
    // others are copied as they are.
    const Stand zeigen = ebenenStand(jetzt);
    gpu.ebenenZeigen.resize(ebenen.size());
    std::vector<Feld> neu;
    for (std::size_t i = 0; i < ebenen.size(); ++i) {
        Stand bild = ebenenbildStand(zeigen, ebenen[i]);
        std::optional<Stand>& zeigt = gpu.ebenenZeigen[i];
        if (zeigt && zeigt->gleich(bild)) continue;
        neu.push_back(ebenen[i]);
        zeigt = std::move(bild);
    }
    if (!neu.empty()) {
        Zustand ohne = jetzt.zustand;
        ohne.kreuz = false;
        ohne.messung.reset();
        ohne.scan.reset();
        f.glBindFramebuffer(GL_FRAMEBUFFER, gpu.ebenen.rahmen.name());
        zeichner.zeichne(neu, ohne, ziel);
    }
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.ebenen.rahmen.name());
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.rahmen.rahmen.name());
    f.glDisable(GL_SCISSOR_TEST);
    for (const Feld& feld : ebenen) {
        const QRect p = feldPixel(feld) & QRect(QPoint(), ziel);
        if (p.isEmpty()) continue;
        const int y = ziel.height() - p.y() - p.height();  // OpenGL's rows run bottom-up
        f.glBlitFramebuffer(p.x(), y, p.x() + p.width(), y + p.height(), p.x(), y, p.x() + p.width(),
                            y + p.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    f.glBindFramebuffer(GL_FRAMEBUFFER, gpu.rahmen.rahmen.name());
    zeichner.zeichneUeber(ebenen, jetzt.zustand, ziel);
}

MetalAnsicht::Stand MetalAnsicht::raumStand(const Stand& jetzt, const Feld& feld) {
    return Stand{nurRaum(jetzt.zustand), {feld}, jetzt.vol, jetzt.maske, jetzt.scan, jetzt.metal};
}

bool MetalAnsicht::zeichneRaum(Zeichner& zeichner, GlFunktionen& f, const Feld& feld, const Stand& jetzt) {
    const QRect pixel = feldPixel(feld);
    if (pixel.width() < 1 || pixel.height() < 1) return false;
    Leinwand::Gpu& gpu = *leinwand_->gpu;
    Leinwand::Raumbild& r = gpu.raum;
    // The image goes into the frame unless the frame shows it there already.
    const auto zeige = [&](bool grob) {
        const std::pair<int64_t, QRect> welches{grob ? r.grobNummer : r.vollNummer, pixel};
        if (r.imRahmen == welches) return false;
        kopiere(f, grob ? r.grob : r.voll, gpu.rahmen, pixel, grob);
        r.imRahmen = welches;
        return true;
    };
    Stand zeigt = raumStand(jetzt, feld);
    if (!ruhe_.isActive() && r.vollZeigt && r.vollZeigt->gleich(zeigt)) return zeige(false);
    r.zeigtGrob = true;
    if (ruhe_.isActive()) {
        // Moving: the coarse image at once, half resolution, half as many samples per ray.
        if (!r.grobZeigt || !r.grobZeigt->gleich(zeigt)) {
            r.grobZeigt.reset();
            r.grobNummer = 0;
            const QSize groesse = geteilt(pixel.size(), grobTeiler);
            if (!r.grob.lege(f, groesse)) return false;
            r.grob.leere(f);
            zeichner.zeichne({anUrsprung(feld, pixel, grobTeiler)}, jetzt.zustand, groesse,
                             static_cast<float>(grobTeiler));
            f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            r.grobZeigt = zeigt;
            r.vollNeuer = false;
            r.grobNummer = ++raumBilder_;
        }
        return zeige(true);
    }
    // At rest: the coarse image of this state while the full one is made,
    // else the newest image there is while the coarse one is made.
    const bool grobDa = r.grobZeigt && r.grobZeigt->gleich(zeigt);
    bool neu = false;
    if (grobDa || (r.grobZeigt && !(r.vollZeigt && r.vollNeuer))) neu = zeige(true);
    else if (r.vollZeigt) neu = zeige(false);
    if (r.wird && r.wirdGrob == !grobDa && r.wird->gleich(zeigt)) return neu;
    r.wird = std::move(zeigt);
    r.wirdGrob = !grobDa;
    r.wirdFeld = anUrsprung(feld, pixel, r.wirdGrob ? grobTeiler : 1);
    r.wirdZustand = jetzt.zustand;
    r.fertig = 0;
    planeRaum();
    return neu;
}

void MetalAnsicht::weiterEbenen() {
    if (!leinwand_ || leinwand_->ebenenOffen.empty()) return;
    Leinwand& l = *leinwand_;
    // Another state: its frame (already asked for) draws every plane.
    Zeichner* zeichner =
        l.ebenen && l.ebenen->gleich(ebenenStand(stand())) && l.ebenen->metal ? modell_.zeichner() : nullptr;
    GlFunktionen* f = zeichner != nullptr && zeichner->bereit() ? aktiviere(*zeichner) : nullptr;
    if (f == nullptr) {
        l.ebenenOffen.clear();
        return;
    }
    const Feld feld = l.ebenenOffen.front();
    l.ebenenOffen.erase(l.ebenenOffen.begin());
    Bildpuffer& rahmen = l.gpu->rahmen;
    f->glBindFramebuffer(GL_FRAMEBUFFER, rahmen.rahmen.name());
    zeichner->zeichne({feld}, l.ebenen->zustand, rahmen.genutzt);
    const QRect pixel = feldPixel(feld);
    liesZurueck(*f, rahmen, pixel, bild_, l.zeilen);
    l.kontext->doneCurrent();
    update(inPunkten(pixel, devicePixelRatio()));
    if (!l.ebenenOffen.empty()) ebenenRest_.start();
}

void MetalAnsicht::planeRaum() {
    // One call at a time: a job started anew takes over the pending call.
    // A timer, not a posted call: posted calls made while the loop handles
    // posted events run in the same pass, before input and timers get a turn.
    if (!band_.isActive()) band_.start();
}

void MetalAnsicht::weiterRaum() {
    if (!leinwand_ || !leinwand_->gpu->raum.wird) return;
    Leinwand::Raumbild& r = leinwand_->gpu->raum;
    // Moving again, or the state has changed: the frame that change has
    // asked for starts anew.
    const Stand jetzt = stand();
    const std::optional<Feld> feld = raumFeldPixel(jetzt);
    if (ruhe_.isActive() || !feld || !r.wird->gleich(raumStand(jetzt, *feld))) {
        r.wird.reset();
        return;
    }
    Zeichner* zeichner = jetzt.metal ? modell_.zeichner() : nullptr;
    GlFunktionen* f = zeichner != nullptr && zeichner->bereit() ? aktiviere(*zeichner) : nullptr;
    if (f == nullptr) {
        r.wird.reset();
        return;
    }
    const int teiler = r.wirdGrob ? grobTeiler : 1;
    Bildpuffer& bild = r.wirdGrob ? r.grob : r.voll;
    std::optional<Stand>& fertigZeigt = r.wirdGrob ? r.grobZeigt : r.vollZeigt;
    if (r.fertig == 0) {
        // The image is overwritten from here on: it no longer shows anything.
        fertigZeigt.reset();
        (r.wirdGrob ? r.grobNummer : r.vollNummer) = 0;
        if (!bild.lege(*f, geteilt(feldPixel(*feld).size(), teiler))) {
            r.wird.reset();
            leinwand_->kontext->doneCurrent();
            return;
        }
        bild.leere(*f);
    }
    // One band of rows (OpenGL's, bottom-up), sized for about 25 ms of work.
    int& zeilen = r.wirdGrob ? r.zeilenGrob : r.zeilenVoll;
    const int hoehe = bild.genutzt.height();
    const int n = std::min(zeilen, hoehe - r.fertig);
    const auto start = std::chrono::steady_clock::now();
    f->glBindFramebuffer(GL_FRAMEBUFFER, bild.rahmen.name());
    zeichner->zeichne({r.wirdFeld}, r.wirdZustand, bild.genutzt, static_cast<float>(teiler),
                      QRect(0, r.fertig, bild.genutzt.width(), n));
    // The band is drawn now, not at the next frame's read-back.
    f->glFinish();
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    zeilen = std::clamp(static_cast<int>(n * bandMs / std::max(ms, 1.0)), 4, std::max(4, 2 * n));
    r.fertig += n;
    leinwand_->kontext->doneCurrent();
    if (r.fertig < hoehe) {
        planeRaum();
        return;
    }
    fertigZeigt = std::move(r.wird);
    r.vollNeuer = !r.wirdGrob;
    r.wird.reset();
    (r.wirdGrob ? r.grobNummer : r.vollNummer) = ++raumBilder_;
    raumFaellig_ = true;
    update(QRectF(feld->rect.x / devicePixelRatio(), feld->rect.y / devicePixelRatio(),
                  feld->rect.breite / devicePixelRatio(), feld->rect.hoehe / devicePixelRatio())
               .toAlignedRect());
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
        QWidget::mousePressEvent(e);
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
        QWidget::mouseMoveEvent(e);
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
        QWidget::mouseReleaseEvent(e);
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
        QWidget::keyPressEvent(e);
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
    QWidget::keyPressEvent(e);
}

}  // namespace kavoskop
