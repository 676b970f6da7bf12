#include "ui/ansicht.hpp"

#include <QVBoxLayout>

#include "model/modell.hpp"
#include "ui/ebenen_view.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {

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
    mitMetal_ = modell_.metal();
    QWidget* neu = nullptr;
    if (mitMetal_)
        neu = metal_ = new MetalAnsicht(modell_, this);
    else
        neu = ebenen_ = new EbenenView(modell_, this);
    layout()->addWidget(neu);
    setFocusProxy(neu);
    if (hatteFokus) neu->setFocus();
}

void Ansicht::geaendert() {
    if (modell_.metal() != mitMetal_) {
        baue();
        return;
    }
    if (metal_) metal_->neuZeichnen();
    if (ebenen_) ebenen_->neuZeichnen();
}

}  // namespace kavoskop
