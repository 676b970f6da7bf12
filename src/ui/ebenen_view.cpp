/*
 * Paints three slices of the loaded volume and turns clicks, drags, the wheel and the arrow keys
 * into changes of the model's point. Input moves the point in the model, not in the view;
 * paintEvent reads it back from there, and neuZeichnen decides whether a new frame is due. Hit
 * testing and point setting compute the plane rectangles from the same arrangement and area, so
 * they agree on where a plane lies. While the model reports a running job, the point stays where
 * it is.
 */
#include "ui/ebenen_view.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "model/modell.hpp"
#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "ui/beschriftung.hpp"
#include "ui/eingabe.hpp"

namespace kavoskop {

namespace {

constexpr double einzug = reiheRand;
constexpr double klickRand = 9; // points of slack around a plane for clicks and the wheel

}  // namespace

EbenenView::EbenenView(Modell& modell, QWidget* eltern) : QWidget(eltern), modell_(modell) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background with this attribute, so paintEvent has to cover the whole
    // widget itself; its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

EbenenView::~EbenenView() = default;

// Weak pointers have no equality operator. Two of them share an owner when neither sorts before
// the other, which also works after the volume is gone and keeps no volume alive.
bool EbenenView::Stand::gleich(const Stand& b) const {
    return !vol.owner_before(b.vol) && !b.vol.owner_before(vol) && punkt == b.punkt && fenster == b.fenster &&
           kreuz == b.kreuz;
}

EbenenView::Stand EbenenView::stand() const {
    return Stand{modell_.vol(), modell_.punkt(), modell_.fenster(), modell_.kreuz()};
}

// Before the first frame `gezeichnet_` is empty, so the request goes through.
void EbenenView::neuZeichnen() {
    if (gezeichnet_ && gezeichnet_->gleich(stand())) return;
    update();
}

Rechteck EbenenView::flaeche() const { return {einzug, einzug, width() - 2 * einzug, height() - 2 * einzug}; }

void EbenenView::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    maler.fillRect(rect(), Qt::black);
    Stand jetzt = stand();
    const std::shared_ptr<const Volumen> vol = modell_.vol();
    if (vol) {
        const Volumen& v = *vol;
        if (!lut_ || lutFenster_ != jetzt.fenster) {
            lut_ = std::make_unique<Grautabelle>(tabelle(jetzt.fenster.first, jetzt.fenster.second));
            lutFenster_ = jetzt.fenster;
            ++tabellenGemacht_;
        }
        // Compares owners, not addresses: the weak pointer keeps the control block reserved, so a
        // new volume cannot be mistaken for a freed one.
        if (cacheVol_.owner_before(vol) || vol.owner_before(cacheVol_) || cacheVol_.expired()) {
            cacheVol_ = vol;
            cache_ = {};
        }
        std::array<std::optional<QImage>, 3> bilder;
        for (Ebene e : alleEbenen) {
            Eintrag& eintrag = cache_[static_cast<std::size_t>(e)];
            const int64_t i = schichtIndex(jetzt.punkt, e);
            if (eintrag.index != i || eintrag.lo != jetzt.fenster.first || eintrag.hi != jetzt.fenster.second) {
                eintrag = {i, jetzt.fenster.first, jetzt.fenster.second, schicht(v, e, jetzt.punkt, *lut_)};
                ++bilderGemacht_;
            }
            // Copies of a QImage share their pixels, so handing the cached image over copies no
            // image data.
            bilder[static_cast<std::size_t>(e)] = eintrag.bild;
        }
        zeichne(maler, v, flaeche(), einzug, jetzt.punkt, *lut_, jetzt.kreuz, std::span(bilder));
        zeichneOrientierung(maler, v, felder(anordnung(v, flaeche(), einzug)), jetzt.punkt);
    }
    // Moved from last, because the drawing above still reads `jetzt`. It is stored without a
    // volume too, so an unchanged empty view asks for no further frames.
    gezeichnet_ = std::move(jetzt);
    emit gezeichnet();
}

std::optional<Ebene> EbenenView::ebene(QPointF p) const {
    if (!modell_.vol()) return std::nullopt;
    // The result indexes `alleEbenen`, so the fields must come in that same order.
    const auto i = feldBei(felder(anordnung(*modell_.vol(), flaeche(), einzug)), p.x(), p.y(), klickRand);
    if (!i) return std::nullopt;
    return alleEbenen[*i];
}

void EbenenView::blaettere(Ebene e, int64_t n) {
    if (!modell_.vol() || n == 0) return;
    modell_.setzePunkt(geblaettert(*modell_.vol(), modell_.punkt(), e, n));
}

void EbenenView::setze(QPointF p) {
    if (!modell_.vol()) return;
    const Volumen& v = *modell_.vol();
    const Anordnung o = anordnung(v, flaeche(), einzug);
    // Uses the active plane, not the one under `p`, so a drag that leaves its plane keeps moving
    // the point within it.
    modell_.setzePunkt(punktIn(v, aktiv_, o.rechte[static_cast<std::size_t>(aktiv_)], p.x(), p.y(), modell_.punkt()));
}

void EbenenView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Focus comes before the job check, so a click during a job still directs the arrow keys here.
    setFocus(Qt::MouseFocusReason);
    if (modell_.arbeit()) return;
    if (const auto getroffen = ebene(e->position())) {
        aktiv_ = *getroffen;
        setze(e->position());
    }
}

void EbenenView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    if (!modell_.arbeit()) setze(e->position());
}

void EbenenView::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (modell_.arbeit()) return;
    const auto getroffen = ebene(e->position());
    if (!getroffen) return;
    aktiv_ = *getroffen;
    // Two touchpad events of 4 points give 0.67 steps each: the first yields 0 slices and leaves
    // 0.67 in `rest_`, the second reaches 1.33, pages one slice and leaves 0.33.
    blaettere(aktiv_, ganzeSchritte(rest_, radSchritte(*e)));
}

void EbenenView::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (modell_.arbeit()) return;
    const int64_t n = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    blaettere(aktiv_, e->key() == Qt::Key_Up ? n : -n);
}

}  // namespace kavoskop
