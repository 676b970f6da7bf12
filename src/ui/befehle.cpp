/*
 * Builds the shared actions once, in the constructor, and connects each to a call on the model; no
 * work is done here beyond forwarding. The actions are children of this object and are deleted
 * with it. After that folge() copies the model's state onto them on every geaendert signal.
 * Handlers hold a reference to the model, so it has to outlive this object.
 */
#include "ui/befehle.hpp"

#include <optional>
#include <string>

#include "model/modell.hpp"

namespace kavoskop {

Befehle::Befehle(Modell& modell, QObject* eltern) : QObject(eltern), modell_(modell) {
    ordnerOeffnen = new QAction(QStringLiteral("Ordner öffnen …"), this);
    ordnerOeffnen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ordnerOeffnen->setToolTip(QStringLiteral("Einen Ordner mit DICOM-Dateien oder eine Datei daraus öffnen (Strg+O)"));
    connect(ordnerOeffnen, &QAction::triggered, this, [this] { modell_.waehleOrdner(); });

    bildExportieren = new QAction(QStringLiteral("Bild exportieren …"), this);
    bildExportieren->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    dreiEbenen = new QAction(QStringLiteral("Drei Ebenen …"), this);
    for (QAction* a : {bildExportieren, dreiEbenen})
        connect(a, &QAction::triggered, this, [this] { modell_.bildExportieren(false, std::nullopt); });
    dreiD = new QAction(QStringLiteral("3D-Ansicht …"), this);
    connect(dreiD, &QAction::triggered, this, [this] { modell_.bildExportieren(true, std::nullopt); });

    for (const Ebene ebene : alleEbenen) {
        const QString name = QString::fromUtf8(std::string(kavoskop::name(ebene))).toLower();
        // A reference into the array, so the assignment below fills the slot; the plane's enum
        // value is the index and must stay below 3.
        QAction*& a = fahrt[static_cast<std::size_t>(ebene)];
        a = new QAction(QStringLiteral("Fahrt %1 …").arg(name), this);
        connect(a, &QAction::triggered, this, [this, ebene] { modell_.filmExportieren(ebene, std::nullopt); });
    }
    drehung = new QAction(QStringLiteral("Drehung der 3D-Ansicht …"), this);
    connect(drehung, &QAction::triggered, this, [this] { modell_.drehfilmExportieren(std::nullopt); });

    // Run once by hand, since the signal only reports later changes and the actions need their
    // right state from the start.
    folge();
    connect(&modell_, &Modell::geaendert, this, [this] { folge(); });
}

void Befehle::folge() {
    // Without a volume there is nothing to export.
    bildExportieren->setEnabled(modell_.vol() != nullptr);
    dreiD->setVisible(modell_.metal());
    drehung->setVisible(modell_.metal());
}

}  // namespace kavoskop
