/*
 * Shows the model's state as the content of the window: one page of a stack, overlays floating
 * above it, a message box and the notice dialog. The model's change signal calls folge, which
 * re-reads the state and derives from it what is visible; user actions go the other way, as calls
 * on the model. The overlays belong to no layout, so platziereUeberlagerungen has to run whenever
 * their content, their visibility or the window's size changes. The two dialogs wait for a visible
 * window, which is why showEvent repeats their steps.
 */
#include "ui/inhalt.hpp"

#include <cmath>
#include <optional>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QFileInfo>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "model/modell.hpp"
#include "render/pfad.hpp"
#include "ui/ansicht.hpp"
#include "ui/bausteine.hpp"
#include "ui/befehle.hpp"
#include "ui/hinweisblatt.hpp"
#include "ui/steuerblock.hpp"

namespace kavoskop {

namespace {

void schwarzerGrund(QWidget* w) {
    // Without this a child widget does not paint its Window colour, and the palette change below
    // would have no effect.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
}

// Takes the font by value, so the caller's stays as it is. It expects a size in points: for a font
// set in pixels pointSizeF() is -1, and scaling that gives no usable size.
QFont groesser(QFont schrift, double faktor) {
    schrift.setPointSizeF(schrift.pointSizeF() * faktor);
    return schrift;
}

// The outline shown while a drag with files hovers: white at 0.6, 2 points
// wide, 10 points inside the window's edges, corners of radius 12.
class Ablagerahmen : public QWidget {
public:
    explicit Ablagerahmen(QWidget* eltern) : QWidget(eltern) {
        // The outline covers the whole content, so mouse events must pass through to the widgets
        // below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter maler(this);
        maler.setRenderHint(QPainter::Antialiasing);
        QColor farbe = Qt::white;
        farbe.setAlphaF(0.6f);
        maler.setPen(QPen(farbe, 2));
        maler.setBrush(Qt::NoBrush);
        // At 1240 by 700 the outline starts at (10, 10) and measures 1220 by 680.
        maler.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 12, 12);
    }
};

}  // namespace

// The image view: the GPU view or the CPU planes, following `metal`.
QWidget* baueAnsicht(Modell& modell, QWidget* eltern) { return new Ansicht(modell, eltern); }

// ---- Arbeitsanzeige ---------------------------------------------------------

Arbeitsanzeige::Arbeitsanzeige(Modell& modell, QWidget* eltern) : QWidget(eltern) {
    // The corners outside the rounded box stay unpainted, so the page beneath shows there.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(28, 28, 28, 28);
    spalte->setSpacing(12);
    // Ties the box to the size its layout asks for, so it shrinks and grows as folge hides and
    // shows its rows.
    spalte->setSizeConstraint(QLayout::SetFixedSize);

    text_ = new QLabel(this);
    setzeTextfarbe(text_, Qt::white);
    spalte->addWidget(text_, 0, Qt::AlignHCenter);
    drehrad_ = new Drehrad(this);
    spalte->addWidget(drehrad_, 0, Qt::AlignHCenter);
    balken_ = new QProgressBar(this);
    // A range of 1000 moves the bar in tenths of a percent.
    balken_->setRange(0, 1000);
    balken_->setTextVisible(false);
    balken_->setFixedWidth(320);
    spalte->addWidget(balken_, 0, Qt::AlignHCenter);
    onedrive_ = new QLabel(QStringLiteral("Aus OneDrive kann das einige Minuten dauern."), this);
    onedrive_->setFont(groesser(onedrive_->font(), 0.9));
    setzeTextfarbe(onedrive_, QColor(255, 255, 255, 140));
    spalte->addWidget(onedrive_, 0, Qt::AlignHCenter);
    abbrechen_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    abbrechen_->setToolTip(QStringLiteral("Die laufende Arbeit beenden. Eine angefangene Datei wird nicht "
                                          "gespeichert, eine frühere bleibt, wie sie war."));
    spalte->addWidget(abbrechen_, 0, Qt::AlignHCenter);
    connect(abbrechen_, &QPushButton::clicked, this, [&modell] { modell.abbrechen(); });
}

// Fills the box from the model. Inhalt calls it only while a job runs and places the box
// afterwards, since text and visible rows change its size.
void Arbeitsanzeige::folge(const Modell& m) {
    const QString text = m.arbeit().value_or(QString());
    text_->setText(text);
    // Exactly one of spinner and bar is visible, depending on the kind of job.
    const bool gebiet = m.arbeit() && m.arbeitsart() == Arbeitsart::gebiet;
    drehrad_->setVisible(gebiet);
    balken_->setVisible(!gebiet);
    // clamp would let NaN through, and rounding that to an integer has no defined result, so a
    // progress that is not finite counts as 0. Values outside the range are cut: 1.2 becomes 1.
    const double p = std::isfinite(m.fortschritt()) ? std::clamp(m.fortschritt(), 0.0, 1.0) : 0.0;
    // QProgressBar repaints at once when its percentage changes; with the
    // OpenGL view in the window every repaint composes the whole window, so
    // the new value waits for the next frame like every other change.
    balken_->setUpdatesEnabled(false);
    // A progress of 0.4567 becomes 456.7 and is rounded to 457.
    balken_->setValue(static_cast<int>(std::lround(p * 1000)));
    balken_->setUpdatesEnabled(true);
    onedrive_->setVisible(m.laedt());
    abbrechen_->setVisible(m.abbrechbar());
    abbrechen_->setEnabled(!m.abbruchVerlangt());
}

void Arbeitsanzeige::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.setPen(Qt::NoPen);
    maler.setBrush(QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    maler.drawRoundedRect(QRectF(rect()), 14, 14);
}

// ---- Inhalt -------------------------------------------------------------------

Inhalt::Inhalt(Modell& modell, Befehle& befehle, QWidget* eltern)
    : QWidget(eltern), modell_(modell), befehle_(befehle) {
    schwarzerGrund(this);
    setMinimumSize(1240, 700);
    // Without this Qt delivers none of the drag and drop events handled below.
    setAcceptDrops(true);

    seiten_ = new QStackedLayout(this);
    seiten_->setContentsMargins(0, 0, 0, 0);
    leer_ = new QWidget(this);
    seiten_->addWidget(leer_);
    startseite_ = baueStartseite();
    seiten_->addWidget(startseite_);
    hauptseite_ = new QWidget(this);
    auto* spalte = new QVBoxLayout(hauptseite_);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    // The image view exists from the start, before the window is shown: a
    // GPU view added later would make the window re-create its native window.
    ansicht_ = baueAnsicht(modell_, hauptseite_);
    spalte->addWidget(ansicht_, 1);
    steuerblock_ = new Steuerblock(modell_, befehle_, hauptseite_);
    spalte->addWidget(steuerblock_);
    seiten_->addWidget(hauptseite_);

    // The overlays are direct children outside the stack, so they can lie over whichever page is
    // current, and they get their geometry from platziereUeberlagerungen alone.
    arbeit_ = new Arbeitsanzeige(modell_, this);
    rahmen_ = new Ablagerahmen(this);
    rahmen_->hide();

    gespeichert_ = new QLabel(this);
    gespeichert_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // File names may contain characters such as < or &; as plain text they appear literally
    // instead of being read as markup.
    gespeichert_->setTextFormat(Qt::PlainText);
    gespeichert_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(30, 30, 32, 230);"
                                               " border: 1px solid rgba(255, 255, 255, 60); border-radius: 8px;"
                                               " padding: 6px 14px; }"));
    gespeichert_->hide();
    gespeichertUhr_ = new QTimer(this);
    // Fires once per start, and its timeout hides the label.
    gespeichertUhr_->setSingleShot(true);
    gespeichertUhr_->setInterval(gespeichertMs);
    connect(gespeichertUhr_, &QTimer::timeout, gespeichert_, &QWidget::hide);
    connect(&modell_, &Modell::gespeichert, this, &Inhalt::zeigeGespeichert);

    // Sets the initial state, as no change signal has arrived yet. folge touches the pages, the
    // control block and the overlays, so it must come after all of them are created.
    folge();
    connect(&modell_, &Modell::geaendert, this, [this] { folge(); });
}

Inhalt::~Inhalt() = default;

QWidget* Inhalt::baueStartseite() {
    auto* seite = new QWidget(this);
    auto* spalte = new QVBoxLayout(seite);
    spalte->setSpacing(18);
    // This stretch and the equal one at the end keep the column vertically centred.
    spalte->addStretch(1);

    auto* ziehen = new QLabel(QStringLiteral("DICOM-Ordner hierher ziehen"), seite);
    ziehen->setFont(groesser(ziehen->font(), 1.55));
    setzeTextfarbe(ziehen, QColor(255, 255, 255, 191));
    spalte->addWidget(ziehen, 0, Qt::AlignHCenter);

    auto* oeffnen = new AktionsKnopf(befehle_.ordnerOeffnen, seite);
    oeffnen->setFont(groesser(oeffnen->font(), 1.15));
    oeffnen->setMinimumSize(180, 36);
    spalte->addWidget(oeffnen, 0, Qt::AlignHCenter);

    spalte->addSpacing(26);
    auto* kaffee = new Verweis(QStringLiteral("Kaffee spendieren"), seite);
    kaffee->setToolTip(QStringLiteral("Die Spendenseite im Browser öffnen"));
    connect(kaffee, &QPushButton::clicked, this, [this] { modell_.kaffee(); });
    spalte->addWidget(kaffee, 0, Qt::AlignHCenter);
    spalte->addStretch(1);
    return seite;
}

void Inhalt::folge() {
    const Modell& m = modell_;
    // A loaded volume decides first: while there is one, the main page stays, even during a
    // further load. The control block is refreshed before its page comes to the front, so it does
    // not appear with old values.
    if (m.vol()) {
        steuerblock_->folge();
        seiten_->setCurrentWidget(hauptseite_);
    } else {
        seiten_->setCurrentWidget(m.laedt() ? leer_ : startseite_);
    }

    // Showing and filling the box come before placing, because platziereUeberlagerungen skips a
    // hidden box and measures a visible one by its present content.
    arbeit_->setVisible(m.arbeit().has_value());
    if (m.arbeit()) arbeit_->folge(m);
    platziereUeberlagerungen();
    folgeMeldung();
    folgeHinweis();
}

// Sizes, positions and stacks the overlays. Each raise() puts its widget on top, so the order here
// gives the stacking: the job box lowest, the outline above it and the saved note uppermost.
void Inhalt::platziereUeberlagerungen() {
    if (arbeit_->isVisible()) {
        // The box may have gained or lost rows since the last call, so its size is taken anew
        // before it is centred.
        arbeit_->adjustSize();
        QRect r(QPoint(), arbeit_->size());
        r.moveCenter(rect().center());
        arbeit_->setGeometry(r);
        arbeit_->raise();
    }
    rahmen_->setGeometry(rect());
    rahmen_->raise();
    if (gespeichert_->isVisible()) {
        // Top centre, clear of the job overlay in the middle.
        gespeichert_->adjustSize();
        QRect r(QPoint(), gespeichert_->size());
        // The centre is derived from the height so that the gap above stays the same: a label 30
        // high is centred at y = 39, about 24 points below the edge.
        r.moveCenter(QPoint(width() / 2, 24 + r.height() / 2));
        gespeichert_->setGeometry(r);
        gespeichert_->raise();
    }
}

void Inhalt::zeigeGespeichert(const QString& pfad) {
    gespeichert_->setText(QStringLiteral("Gespeichert: ") + QFileInfo(pfad).fileName());
    // Shown before placing, since a hidden label would be skipped there.
    gespeichert_->show();
    platziereUeberlagerungen();
    // Starting a running timer restarts it, so a second file saved after 3 seconds keeps its name
    // on screen for the full time.
    gespeichertUhr_->start();
}

// Brings the message box in line with the model's message: closes it when there is none, otherwise
// creates it on first use, updates its text and shows it. Repeated calls with an unchanged message
// change nothing.
void Inhalt::folgeMeldung() {
    const std::optional<QString>& meldung = modell_.meldung();
    if (!meldung) {
        if (meldungsBox_ && meldungsBox_->isVisible()) {
            // Cleared elsewhere: the box goes without clearing it once more.
            schliesseMeldung_ = true;
            // done() emits `finished` before it returns, so the flag is set exactly while the
            // handler below runs and a later close by the user counts again.
            meldungsBox_->done(QMessageBox::Ok);
            schliesseMeldung_ = false;
        }
        return;
    }
    // Dialogs wait until the window is on the screen.
    if (!isVisible()) return;
    if (!meldungsBox_) {
        meldungsBox_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Kavoskop"), QString(), QMessageBox::Ok,
                                       window());
        // Together with show() instead of exec() the box blocks the other windows, yet this call
        // returns at once and starts no nested event loop inside a model notification.
        meldungsBox_->setWindowModality(Qt::ApplicationModal);
        // OK, Escape and closing the box all clear the message.
        connect(meldungsBox_, &QDialog::finished, this, [this] {
            if (!schliesseMeldung_) modell_.setzeMeldung(std::nullopt);
        });
    }
    if (meldungsBox_->text() != *meldung) meldungsBox_->setText(*meldung);
    // A new message that arrives while the box is open replaces the text in place and opens no
    // second box.
    if (!meldungsBox_->isVisible()) meldungsBox_->show();
}

void Inhalt::folgeHinweis() {
    if (!modell_.hinweisOffen()) {
        // accept() sets the result that Hinweisblatt::closeEvent requires; a plain close() would
        // be refused there.
        if (hinweis_ && hinweis_->isVisible()) hinweis_->accept();
        return;
    }
    if (!isVisible()) return;
    if (!hinweis_) hinweis_ = new Hinweisblatt(modell_, window());
    if (!hinweis_->isVisible()) {
        // A dialog used before still carries Accepted from its last closing. With Rejected its
        // closeEvent turns the user's attempts to close it away again.
        hinweis_->setResult(QDialog::Rejected);
        // open() returns at once; the confirmation arrives later through the model and ends in the
        // accept() above.
        hinweis_->open();
    }
}

void Inhalt::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    platziereUeberlagerungen();
}

void Inhalt::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    // The message and the notice that waited for the window.
    folgeMeldung();
    folgeHinweis();
}

// Keeps the flag and the outline in step. When a drag begins, the outline is also fitted to the
// current size and raised above the other widgets.
void Inhalt::setzeZiel(bool ziel) {
    ziel_ = ziel;
    rahmen_->setVisible(ziel);
    if (ziel) platziereUeberlagerungen();
}

void Inhalt::dragEnterEvent(QDragEnterEvent* ereignis) {
    // A drag that is not accepted here brings no move or drop events, so dragged text without
    // addresses never shows the outline.
    if (!ereignis->mimeData()->hasUrls()) return;
    ereignis->acceptProposedAction();
    setzeZiel(true);
}

// Needs no check of its own: moves arrive only after dragEnterEvent accepted the drag, and the
// whole area is a valid target.
void Inhalt::dragMoveEvent(QDragMoveEvent* ereignis) { ereignis->acceptProposedAction(); }

void Inhalt::dragLeaveEvent(QDragLeaveEvent*) { setzeZiel(false); }

void Inhalt::dropEvent(QDropEvent* ereignis) {
    // A drop ends the drag without a leave event, so the outline has to be taken away here as
    // well.
    setzeZiel(false);
    ereignis->acceptProposedAction();
    const QList<QUrl> adressen = ereignis->mimeData()->urls();
    if (adressen.isEmpty()) return;
    // Only the first item counts. An address that is no local file reaches
    // the loader as an empty path, which it refuses with its message; a
    // load already running refuses the drop.
    const QUrl& erste = adressen.front();
    modell_.oeffnen(erste.isLocalFile() ? pfadAus(erste.toLocalFile()) : std::filesystem::path());
}

}  // namespace kavoskop
