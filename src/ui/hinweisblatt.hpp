#pragma once
// The usage notice as a window-modal sheet over the main window. It closes
// only through "Verstanden" (Return): Escape and the window's close button
// do nothing.
#include <QDialog>

namespace kavoskop {

class Modell;

class Hinweisblatt : public QDialog {
public:
    Hinweisblatt(Modell& modell, QWidget* eltern);

    // Escape lands here; the notice must be confirmed.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* ereignis) override;
};

}  // namespace kavoskop
