#include "ui/ansicht.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "ui/ebenen_view.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {

namespace {

// Platforms without windows of their own (Qt's offscreen and minimal ones)
// cannot show an OpenGL widget, even where the renderer has a context.
bool zeigtOpenGL() {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

constexpr int hinweisRand = 6;  // points between the hint box and the view's bottom edge

}  // namespace

QString modusHinweis(const Modell& m) {
    if (m.messen()) return QStringLiteral("Messen: in einer Ebene zwei Punkte derselben Schicht anklicken oder von Punkt zu Punkt ziehen.");
    if (m.gebietWaehlen())
        return QStringLiteral("Gebiet wählen: in einer Ebene auf das Gewebe klicken; das zusammenhängende Gebiet im markierten Bereich wird gewählt.");
    if (m.punkteSetzen())
        return QStringLiteral("Punkte setzen: eine Stelle am Scan im 3D-Feld anklicken, dann dieselbe Stelle in einer Ebene; mindestens drei Paare.");
    if (m.nachjustieren() && m.eingepasst())
        return QStringLiteral("Nachjustieren: in einer Ebene ziehen verschiebt den Scan, Strg + ziehen dreht ihn; Pfeiltasten: 0,1 mm, mit Umschalt 1 mm.");
    if (m.projektion() && m.metal())
        return QStringLiteral("Projektion: das 3D-Feld zeigt den hellsten Wert entlang jedes Sehstrahls.");
    return {};
}

Ansicht::Ansicht(Modell& modell, QWidget* eltern) : QWidget(eltern), modell_(modell) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(0);
    // Over the view, not in the layout: it takes no room from the fields.
    hinweis_ = new QLabel(this);
    hinweis_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hinweis_->setTextFormat(Qt::PlainText);
    hinweis_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(20, 20, 22, 215);"
                                           " border-radius: 6px; padding: 3px 10px; }"));
    hinweis_->hide();
    baue();
    folgeHinweis();
    connect(&modell_, &Modell::geaendert, this, &Ansicht::geaendert);
}

void Ansicht::folgeHinweis() {
    const QString text = modusHinweis(modell_);
    if (text.isEmpty() || width() < 40) {
        hinweis_->hide();
        return;
    }
    // One line; cut with "…" where the view is narrower than the text.
    const int platz = width() - 2 * hinweisRand - 24;
    const QString gezeigt = hinweis_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(platz, 0));
    if (hinweis_->text() != gezeigt) hinweis_->setText(gezeigt);
    hinweis_->setToolTip(gezeigt == text ? QString() : text);
    hinweis_->adjustSize();
    QRect r(QPoint(), hinweis_->size());
    r.moveCenter(QPoint(width() / 2, height() - hinweisRand - r.height() / 2));
    hinweis_->setGeometry(r);
    hinweis_->show();
    hinweis_->raise();
}

void Ansicht::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    folgeHinweis();
}

Ansicht::~Ansicht() = default;

void Ansicht::baue() {
    const bool hatteFokus = (metal_ && metal_->hasFocus()) || (ebenen_ && ebenen_->hasFocus());
    delete metal_;
    delete ebenen_;
    metal_ = nullptr;
    ebenen_ = nullptr;
    mitMetal_ = gpuGewuenscht();
    QWidget* neu = nullptr;
    if (mitMetal_)
        neu = metal_ = new MetalAnsicht(modell_, this);
    else
        neu = ebenen_ = new EbenenView(modell_, this);
    layout()->addWidget(neu);
    setFocusProxy(neu);
    if (hatteFokus) neu->setFocus();
    hinweis_->raise();
}

bool Ansicht::gpuGewuenscht() const {
    if (!zeigtOpenGL()) return false;
    // Before the first volume the GPU view stands ready wherever a renderer
    // is handed to the model: it makes its buffers and the renderer's first
    // copies then, not in the first frame of the volume.
    if (!modell_.vol()) return modell_.zeichner() != nullptr;
    return modell_.metal();
}

void Ansicht::geaendert() {
    folgeHinweis();
    if (gpuGewuenscht() != mitMetal_) {
        baue();
        return;
    }
    if (metal_) metal_->neuZeichnen();
    if (ebenen_) ebenen_->neuZeichnen();
}

}  // namespace kavoskop
