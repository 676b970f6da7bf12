#include "ui/ansicht.hpp"

#include <QGuiApplication>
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

}  // namespace

Ansicht::Ansicht(Modell& modell, QWidget* eltern) : QWidget(eltern), modell_(modell) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(0);
    baue();
    connect(&modell_, &Modell::geaendert, this, &Ansicht::geaendert);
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
}

bool Ansicht::gpuGewuenscht() const {
    if (!zeigtOpenGL()) return false;
    // Before the first volume the GPU view stands ready wherever a renderer
    // can be made: a window that gets its first OpenGL widget later re-creates
    // its native window and stays black meanwhile.
    if (!modell_.vol()) return !modell_.argumente().hat("--ohne-metal") && Zeichner::shared() != nullptr;
    return modell_.metal();
}

void Ansicht::geaendert() {
    if (gpuGewuenscht() != mitMetal_) {
        baue();
        return;
    }
    if (metal_) metal_->neuZeichnen();
    if (ebenen_) ebenen_->neuZeichnen();
}

}  // namespace kavoskop
