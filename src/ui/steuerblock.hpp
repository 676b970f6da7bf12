#pragma once
// The control block under the view: up to three rows of controls that edit
// the model and start its commands. Row 1 always; rows 2 (3-D and marking)
// and 3 (scan) only with the GPU view. `folge()` re-reads the model; the
// control panel calls it on every change notification. Rows wrap where the
// window is too narrow for them; no control is ever cut.
#include <functional>
#include <vector>

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace kavoskop {

class Befehle;
class Fliesslayout;
class Hinweistext;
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
    QPushButton* knopf(const QString& text, const QString& tipp, std::function<void()> befehl);
    // A working mode's toggle, bound to a bool of the model.
    QPushButton* schalter(const QString& text, const QString& tipp, std::function<void(bool)> setzen);
    // A label in the row.
    QLabel* beschriftung(const QString& text);
    // The number beside a slider, as wide as its widest value.
    QLabel* wertanzeige(const QString& tipp);

    Modell& modell_;
    Befehle& befehle_;

    // Row 1
    QCheckBox* kreuz_;
    QSlider* helligkeit_;
    QLabel* helligkeitWert_;
    QSlider* kontrast_;
    QLabel* kontrastWert_;
    QPushButton* messen_;
    QLabel* messText_;
    QPushButton* bildMenue_;
    QPushButton* filmMenue_;

    // Row 2
    QWidget* reihe2_;
    Zweiteilung* projektion_;
    QLabel* schwelleText_;
    QSlider* schwelle_;
    QLabel* schwelleWert_;
    QCheckBox* markieren_;
    QSlider* von_;
    QLabel* vonWert_;
    QSlider* bis_;
    QLabel* bisWert_;
    QPushButton* gebietWaehlen_;
    QPushButton* gebietAufheben_;
    QPushButton* alsStl_;

    // Row 3
    QWidget* reihe3_;
    QPushButton* scanLaden_;
    Hinweistext* ohneScan_;
    std::vector<QWidget*> mitScan_;  // the row's controls while a scan is loaded
    QCheckBox* scanZeigen_;
    Zweiteilung* ansichtScan_;
    QPushButton* punkteSetzen_;
    QLabel* punkteZahl_;
    QPushButton* punkteLoeschen_;
    QPushButton* einpassen_;
    QPushButton* feinEinpassen_;
    QPushButton* nachjustieren_;
    QPushButton* zurueck_;
    Hinweistext* abweichung_;
    QPushButton* scanAlsStl_;
};

}  // namespace kavoskop
