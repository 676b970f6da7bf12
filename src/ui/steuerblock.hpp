#pragma once
// The control block under the view: up to three rows of controls that edit
// the model and start its commands. Row 1 always; rows 2 (3-D and marking)
// and 3 (scan) only with the GPU view. `folge()` re-reads the model; the
// control panel calls it on every change notification.
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace kavoskop {

class Befehle;
class Modell;
class Zweiteilung;

class Steuerblock : public QWidget {
public:
    Steuerblock(Modell& modell, Befehle& befehle, QWidget* eltern = nullptr);
    void folge();

private:
    QWidget* baueReihe1();
    QWidget* baueReihe2();
    QWidget* baueReihe3();
    // A push button calling `befehl` on click.
    QPushButton* knopf(const QString& text, std::function<void()> befehl);
    // A toggle shown as push button, bound to a bool of the model.
    QPushButton* schalter(const QString& text, std::function<void(bool)> setzen);
    // A label in the row.
    QLabel* beschriftung(const QString& text);

    Modell& modell_;
    Befehle& befehle_;

    // Row 1
    QCheckBox* kreuz_;
    QSlider* helligkeit_;
    QSlider* kontrast_;
    QPushButton* messen_;
    QLabel* messText_;
    QPushButton* bildMenue_;
    QPushButton* filmMenue_;

    // Row 2
    QWidget* reihe2_;
    Zweiteilung* projektion_;
    QLabel* schwelleText_;
    QSlider* schwelle_;
    QCheckBox* markieren_;
    QSlider* von_;
    QSlider* bis_;
    QPushButton* gebietWaehlen_;
    QPushButton* gebietAufheben_;
    QPushButton* alsStl_;

    // Row 3
    QWidget* reihe3_;
    QPushButton* scanLaden_;
    QWidget* ohneScan_;
    QWidget* mitScan_;
    QCheckBox* scanZeigen_;
    Zweiteilung* ansichtScan_;
    QPushButton* punkteSetzen_;
    QLabel* punkteZahl_;
    QPushButton* punkteLoeschen_;
    QPushButton* einpassen_;
    QPushButton* feinEinpassen_;
    QPushButton* nachjustieren_;
    QPushButton* zurueck_;
    QLabel* abweichung_;
    QPushButton* scanAlsStl_;
};

}  // namespace kavoskop
