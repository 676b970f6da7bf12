#pragma once
// Pieces of the view tests: a model with a loaded series, and synthetic Qt
// events sent to a widget's handlers as the window system would send them.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "serie.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop::test {

// A fresh model that has loaded the series in `ordner` (through the real
// loader), drawing with `grafik`: the GPU renderer (absent without a display
// that has one), or nullptr for a model without GPU as with --ohne-metal.
inline std::unique_ptr<Modell> geladenesModell(const std::filesystem::path& ordner, Grafik* grafik) {
    auto m = std::make_unique<Modell>(Befehlszeile({"kavoskop"}));
    m->setzeGrafik(grafik);
    m->oeffnen(ordner);
    warteAufArbeit(*m);
    m->setzeMeldung(std::nullopt);
    return m;
}

inline void maus(QWidget& w, QEvent::Type art, QPointF p, Qt::MouseButtons gedrueckt,
                 Qt::KeyboardModifiers tasten = Qt::NoModifier) {
    const Qt::MouseButton knopf = art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(art, p, w.mapToGlobal(p), knopf, gedrueckt, tasten);
    QApplication::sendEvent(&w, &e);
}
inline void druecke(QWidget& w, QPointF p, Qt::KeyboardModifiers tasten = Qt::NoModifier) {
    maus(w, QEvent::MouseButtonPress, p, Qt::LeftButton, tasten);
}
inline void ziehe(QWidget& w, QPointF p, Qt::KeyboardModifiers tasten = Qt::NoModifier) {
    maus(w, QEvent::MouseMove, p, Qt::LeftButton, tasten);
}
inline void lasse(QWidget& w, QPointF p) { maus(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
inline void klicke(QWidget& w, QPointF p) {
    druecke(w, p);
    lasse(w, p);
}

// A wheel event: `winkel` in eighths of a degree (120 per notch), `pixel`
// the pixel delta a touchpad reports (null for a plain wheel).
inline void rad(QWidget& w, QPointF p, int winkel, QPoint pixel = {}) {
    QWheelEvent e(p, w.mapToGlobal(p), pixel, QPoint(0, winkel), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&w, &e);
}

inline void taste(QWidget& w, int code, Qt::KeyboardModifiers tasten = Qt::NoModifier, bool wiederholt = false) {
    QKeyEvent e(QEvent::KeyPress, code, tasten, QString(), wiederholt);
    QApplication::sendEvent(&w, &e);
}

}  // namespace kavoskop::test
