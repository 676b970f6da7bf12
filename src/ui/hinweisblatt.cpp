/*
 * Builds the dialog with the usage notice, a link for coffee and a button to confirm. Both buttons
 * only call the model and do not close the dialog. Closing runs the other way: once the model no
 * longer has the notice open, the dialog's owner calls accept(), and closeEvent refuses a close
 * while the result is anything but Accepted. For a dialog that is shown again, the result must
 * therefore be set back first.
 */
#include "ui/hinweisblatt.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/hinweis.hpp"
#include "model/modell.hpp"
#include "ui/bausteine.hpp"

namespace kavoskop {

Hinweisblatt::Hinweisblatt(Modell& modell, QWidget* eltern)
    // A title bar without a close button.
    : QDialog(eltern, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Kavoskop"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(28, 28, 28, 28);
    spalte->setSpacing(16);

    auto* titel = new QLabel(QString::fromUtf8(hinweisTitel), this);
    QFont gross = titel->font();
    gross.setPointSizeF(gross.pointSizeF() * 1.45);
    gross.setWeight(QFont::DemiBold);
    titel->setFont(gross);
    spalte->addWidget(titel);

    auto* text = new QLabel(QString::fromUtf8(hinweisText), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    spalte->addWidget(text);

    auto* reihe = new QHBoxLayout;
    auto* kaffee = new Verweis(QStringLiteral("Kaffee spendieren"), this);
    kaffee->setToolTip(QStringLiteral("Die Spendenseite im Browser öffnen"));
    // The model is captured by reference and has to outlive the dialog.
    connect(kaffee, &QPushButton::clicked, this, [&modell] { modell.kaffee(); });
    reihe->addWidget(kaffee);
    reihe->addStretch(1);
    auto* verstanden = new QPushButton(QStringLiteral("Verstanden"), this);
    verstanden->setDefault(true);  // Return
    verstanden->setToolTip(QStringLiteral("Den Hinweis bestätigen; er erscheint dann nicht wieder"));
    verstanden->setMinimumHeight(32);
    verstanden->setMinimumWidth(120);
    connect(verstanden, &QPushButton::clicked, this, [&modell] { modell.hinweisBestaetigen(); });
    reihe->addWidget(verstanden);
    spalte->addLayout(reihe);
    // The focus starts on the confirm button, although the link was created before it.
    verstanden->setFocus();
}

void Hinweisblatt::closeEvent(QCloseEvent* ereignis) {
    // Closed by the panel (accept) once the model says so; never by the user.
    if (result() != QDialog::Accepted) ereignis->ignore();
}

}  // namespace kavoskop
