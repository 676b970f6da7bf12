#pragma once
// The commands that menus and the control panel share, as QActions whose
// enabled and visible states follow the model.
#include <array>

#include <QAction>
#include <QObject>

namespace kavoskop {

class Modell;

class Befehle : public QObject {
public:
    explicit Befehle(Modell& modell, QObject* eltern = nullptr);

    QAction* ordnerOeffnen;    // "Ordner öffnen …": menu, start screen, row 1
    QAction* bildExportieren;  // "Bild exportieren …": menu, the three planes
    QAction* dreiEbenen;       // "Drei Ebenen …": the panel's image menu
    QAction* dreiD;            // "3D-Ansicht …": only with the GPU view
    // The panel's film menu: "Fahrt axial …", "Fahrt koronal …",
    // "Fahrt sagittal …", and "Drehung der 3D-Ansicht …" only with the GPU view.
    std::array<QAction*, 3> fahrt{};
    QAction* drehung;

private:
    void folge();
    Modell& modell_;
};

}  // namespace kavoskop
