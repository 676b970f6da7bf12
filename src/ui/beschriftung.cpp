/*
 * Paints words, scale bars and measured lengths over the plane fields and decides how much of the
 * layer has to be repainted. folge() compares a fresh snapshot of the model and view with the one
 * last painted and requests an update of everything, of single fields or of nothing. paintEvent()
 * then takes its own snapshot, hands it to the free drawing functions and stores it as the new
 * reference. Those functions depend only on their arguments, and fields, points and region must
 * share the painter's coordinates.
 */
#include "ui/beschriftung.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "model/ausgabe.hpp"
#include "model/modell.hpp"
#include "render/layout.hpp"
#include "render/zeichner.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {

namespace {

constexpr double innenRand = 6;  // pixels between the text and the field's edge

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Starts from the painter's current font and fixes the size in pixels, so the text doesn't scale
// with the size of a field.
QFont schrift(const QPainter& maler, bool fett) {
    QFont f = maler.font();
    f.setPixelSize(13);
    f.setBold(fett);
    return f;
}

// Pixels an outline (3 wide, smoothed) reaches beyond the text or line it surrounds.
constexpr double umrissRand = 3;

// White text with a dark outline, readable on bone as on air. `ort` is the
// left end of the base line. Nothing when it lies outside `nur` (if given).
void beschrifte(QPainter& maler, QPointF ort, const QString& inhalt, const QRegion* nur = nullptr) {
    if (nur != nullptr) {
        // The metrics give a box relative to the base line's left end, so moving it by `ort` puts
        // it in painter coordinates. It is then widened by the outline, or a region touching only
        // the dark edge would leave that edge unpainted.
        const QRectF text = QFontMetricsF(maler.font()).boundingRect(inhalt).translated(ort);
        if (!nur->intersects(text.adjusted(-umrissRand, -umrissRand, umrissRand, umrissRand).toAlignedRect())) return;
    }
    QPainterPath pfad;
    pfad.addText(ort, maler.font(), inhalt);
    // The outline goes first: the stroke is centred on the glyph edge, and the white fill drawn
    // afterwards covers its inner half, so the letters keep their full weight.
    maler.setPen(QPen(QColor(0, 0, 0, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    maler.setBrush(Qt::NoBrush);
    maler.drawPath(pfad);
    maler.setPen(Qt::NoPen);
    maler.setBrush(Qt::white);
    maler.drawPath(pfad);
}

// Slice index across the plane, its count and the voxel spacing along it.
struct Schicht {
    int64_t index, anzahl;
    double abstand;
};
// The index is clamped into the volume, so a point outside it still names a real slice: with 400
// slices, -3 gives 0 and 400 gives 399.
Schicht schichtVon(const Volumen& vol, Ebene e, const Punkt& p) {
    const Achse k = achsen(e).normale;
    return {std::clamp<int64_t>(komponente(p, k), 0, vol.n(k) - 1), vol.n(k), vol.d(k)};
}

void zeichneFeld(QPainter& maler, const Volumen& vol, const Feld& feld, Ebene ebene, const Punkt& punkt,
                 const QRegion* nur) {
    const Rechteck& r = feld.rect;
    if (r.breite < 80 || r.hoehe < 60) return;  // no room for words
    if (nur != nullptr && !nur->intersects(QRectF(r.x, r.y, r.breite, r.hoehe).toAlignedRect())) return;
    maler.save();
    // Long words are cut at the field's edge instead of running into the neighbouring field; the
    // restore at the end lifts the clip again.
    maler.setClipRect(QRectF(r.x, r.y, r.breite, r.hoehe));
    maler.setFont(schrift(maler, true));
    const QFontMetricsF fett(maler.font());
    const double zeile = fett.height();

    beschrifte(maler, {r.minX() + innenRand, r.minY() + innenRand + fett.ascent()}, text(name(ebene)), nur);
    const Richtungen ri = richtungen(ebene);
    const auto breite = [&](std::string_view s) { return fett.horizontalAdvance(text(s)); };
    // Base line that centres a text line on the middle of the field: with ascent 12 and descent 4
    // it lies 4 pixels below the middle, and the line reaches from 8 above to 8 below.
    const double mitteY = r.midY() + fett.ascent() / 2 - fett.descent() / 2;
    beschrifte(maler, {r.minX() + innenRand, mitteY}, text(ri.links), nur);
    beschrifte(maler, {r.maxX() - innenRand - breite(ri.rechts), mitteY}, text(ri.rechts), nur);
    beschrifte(maler, {r.midX() - breite(ri.oben) / 2, r.minY() + innenRand + fett.ascent()}, text(ri.oben), nur);
    beschrifte(maler, {r.midX() - breite(ri.unten) / 2, r.maxY() - innenRand - fett.descent()}, text(ri.unten), nur);

    maler.setFont(schrift(maler, false));
    const QFontMetricsF normal(maler.font());
    const Schicht s = schichtVon(vol, ebene, punkt);
    // The number counts from 1, the position is the middle of the slice: index 99 at 0.4 mm
    // spacing reads "Schicht 100" and 99.5 * 0.4 = 39.8 mm.
    const QString lage = QStringLiteral("Schicht %1/%2 · %3 mm")
                             .arg(s.index + 1)
                             .arg(s.anzahl)
                             .arg(text(kommaText((static_cast<double>(s.index) + 0.5) * s.abstand, 1)));
    beschrifte(maler, {r.minX() + innenRand, r.minY() + innenRand + zeile + normal.ascent()}, lage, nur);

    // Scale bar bottom right, its length above it.
    const double mm = balkenMM(r.breite / feld.pxProMM);
    const double laenge = mm * feld.pxProMM;
    const double x1 = r.maxX() - innenRand - 4, x0 = x1 - laenge;
    const double y = r.maxY() - innenRand - 4;
    const QRect balkenFlaeche =
        QRectF(x0, y - 5, x1 - x0, 5).adjusted(-umrissRand, -umrissRand, umrissRand, umrissRand).toAlignedRect();
    if (nur == nullptr || nur->intersects(balkenFlaeche)) {
        QPainterPath balken;
        balken.moveTo(x0, y - 5);
        balken.lineTo(x0, y);
        balken.lineTo(x1, y);
        balken.lineTo(x1, y - 5);
        maler.setBrush(Qt::NoBrush);
        // Drawn twice along the same path: 4 pixels dark, then 2 pixels white, which leaves a dark
        // rim of 1 pixel on either side.
        maler.setPen(QPen(QColor(0, 0, 0, 200), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        maler.drawPath(balken);
        maler.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        maler.drawPath(balken);
    }
    const QString masz = QStringLiteral("%1 mm").arg(mm);
    beschrifte(maler, {(x0 + x1) / 2 - normal.horizontalAdvance(masz) / 2, y - 8 - normal.descent()}, masz, nur);
    maler.restore();
}

}  // namespace

Richtungen richtungen(Ebene ebene) {
    // The patient's side at the low and the high end of each axis: x right to
    // left, y anterior to posterior, z feet to head.
    struct Enden {
        std::string_view niedrig, hoch;
    };
    constexpr std::array<Enden, 3> enden{{{"R", "L"}, {"A", "P"}, {"F", "K"}}};
    const Ebenenachsen& a = achsen(ebene);
    const Enden& u = enden[static_cast<std::size_t>(nummer(a.u))];
    const Enden& v = enden[static_cast<std::size_t>(nummer(a.v))];
    // A negative sign means the vertical axis grows upwards in the image, so its high end belongs
    // at the top: for z that is K above and F below. Otherwise the low end is at the top.
    if (a.vZeichen < 0) return {u.niedrig, u.hoch, v.hoch, v.niedrig};
    return {u.niedrig, u.hoch, v.niedrig, v.hoch};
}

double balkenMM(double breiteMM) {
    const double ziel = breiteMM / 5;
    // Written as a negation so that NaN also ends here, before the logarithm.
    if (!(ziel >= 1)) return 1;
    // The power of ten at or below the target: a width of 120 mm gives a target of 24 and a power
    // of 10; 50 is too long, so the loop returns 20.
    const double zehner = std::pow(10.0, std::floor(std::log10(ziel)));
    for (const double stufe : {5.0, 2.0, 1.0})
        if (stufe * zehner <= ziel) return stufe * zehner;
    return zehner;
}

void zeichneOrientierung(QPainter& maler, const Volumen& vol, const std::vector<Feld>& felder, const Punkt& punkt,
                         const QRegion* nur) {
    maler.save();
    maler.setRenderHint(QPainter::Antialiasing);
    // Fields whose mode belongs to no plane yield no value and get no words.
    for (const Feld& feld : felder)
        if (const auto ebene = ebeneVon(feld.modus)) zeichneFeld(maler, vol, feld, *ebene, punkt, nur);
    maler.restore();
}

void zeichneMesslaenge(QPainter& maler, const Volumen& vol, const std::vector<Feld>& felder, const Punkt& punkt,
                       const Messung& m) {
    const Ebene ebene = m.modus;
    const auto laenge = m.laenge();
    // An unfinished measurement has no length. This return also guards the dereference of m.b
    // below, which relies on a length existing only together with a second point.
    if (!laenge) return;
    const auto feld = std::find_if(felder.begin(), felder.end(), [&](const Feld& f) { return f.modus == feldmodus(ebene); });
    if (feld == felder.end() || schichtVon(vol, ebene, punkt).index != m.schicht) return;
    const Rechteck& r = feld->rect;
    if (r.breite < 60 || r.hoehe < 40) return;
    const glm::vec2 a = ortImFeld(vol, ebene, r, m.a), b = ortImFeld(vol, ebene, r, *m.b);
    maler.save();
    maler.setRenderHint(QPainter::Antialiasing);
    maler.setClipRect(QRectF(r.x, r.y, r.breite, r.hoehe));
    maler.setFont(schrift(maler, true));
    const QFontMetricsF fm(maler.font());
    const QString inhalt = QStringLiteral("%1 mm").arg(text(kommaText(*laenge, 1)));
    // Beside the middle of the line, on the side away from its normal's
    // downward half, kept inside the field.
    glm::vec2 n(0.0f, -1.0f);
    // The normal is the line's direction turned by a quarter. A line from (0, 0) to (100, 0) gives
    // (0, -1), so the text sits 14 pixels above it, as y grows downwards. For a line of almost no
    // length the default stays, which avoids dividing by zero.
    if (glm::vec2 d = b - a; d.x * d.x + d.y * d.y > 1e-6f) n = glm::vec2(d.y, -d.x) / std::hypot(d.x, d.y);
    if (n.y > 0) n = -n;
    const glm::vec2 mitte = (a + b) * 0.5f + n * 14.0f;
    const double w = fm.horizontalAdvance(inhalt);
    // std::clamp needs a lower bound no greater than the upper one. The max ensures this when the
    // text is wider than the field; it then starts 2 pixels from the left edge and is clipped on
    // the right.
    const double x = std::clamp(static_cast<double>(mitte.x) - w / 2, r.minX() + 2, std::max(r.minX() + 2, r.maxX() - w - 2));
    const double y = std::clamp(static_cast<double>(mitte.y) + fm.ascent() / 2, r.minY() + fm.ascent() + 2, r.maxY() - fm.descent() - 2);
    beschrifte(maler, {x, y}, inhalt);
    maler.restore();
}

// ---- Beschriftung ---------------------------------------------------------------

Beschriftung::Beschriftung(MetalAnsicht& ansicht, Modell& modell)
    : QWidget(&ansicht), ansicht_(ansicht), modell_(modell) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(ansicht.rect());
    // The layer is a child without a layout, so it learns of the view's new size through this
    // filter.
    ansicht.installEventFilter(this);
}

Beschriftung::Stand Beschriftung::stand() const {
    Stand s;
    Zeichner* zeichner = modell_.metal() ? modell_.zeichner() : nullptr;
    s.zeigt = modell_.vol() && zeichner != nullptr && zeichner->bereit();
    // Everything else keeps its defaults while nothing is shown, so two hidden states compare
    // equal and cause no repaint.
    if (!s.zeigt) return s;
    s.felder = ansicht_.felder();
    s.punkt = modell_.punkt();
    s.messung = modell_.messung();
    return s;
}

void Beschriftung::folge() {
    if (geometry() != ansicht_.rect()) setGeometry(ansicht_.rect());
    const Stand jetzt = stand();
    // gemalt_ is set only in paintEvent(), so several calls before the next paint are all measured
    // against what is on screen, not against the previous call.
    if (gemalt_ && *gemalt_ == jetzt) return;
    // Appearing, disappearing, a new field layout or a changed measurement can affect words
    // anywhere, so the whole layer is repainted.
    if (!gemalt_ || !gemalt_->zeigt || !jetzt.zeigt || gemalt_->felder != jetzt.felder ||
        gemalt_->messung != jetzt.messung) {
        update();
        return;
    }
    // Only the point has moved: of the words only the slice lines of the
    // planes whose slice it changed (and the length of a measurement on
    // such a slice, in the same field) are new.
    for (const Feld& feld : jetzt.felder)
        if (const auto ebene = ebeneVon(feld.modus);
            ebene && schichtIndex(gemalt_->punkt, *ebene) != schichtIndex(jetzt.punkt, *ebene))
            update(QRectF(feld.rect.x, feld.rect.y, feld.rect.breite, feld.rect.hoehe).toAlignedRect());
}

bool Beschriftung::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == &ansicht_ && ereignis->type() == QEvent::Resize) setGeometry(ansicht_.rect());
    // The event is only observed; passing it on lets the view handle its own resize.
    return QWidget::eventFilter(objekt, ereignis);
}

void Beschriftung::paintEvent(QPaintEvent* ereignis) {
    // Taken anew because the model may have moved on since folge() asked for the repaint.
    Stand jetzt = stand();
    if (jetzt.zeigt) {
        QPainter maler(this);
        const std::shared_ptr<const Volumen> vol = modell_.vol();
        // Often a part only: where the picture below has changed.
        zeichneOrientierung(maler, *vol, jetzt.felder, jetzt.punkt, &ereignis->region());
        // No region is passed here; Qt itself clips the painting to the event's region.
        if (jetzt.messung) zeichneMesslaenge(maler, *vol, jetzt.felder, jetzt.punkt, *jetzt.messung);
    }
    // Stored even when nothing was drawn, so that folge() can notice the change back to a visible
    // state.
    gemalt_ = std::move(jetzt);
}

}  // namespace kavoskop
