#include "ui/delegat.hpp"

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QTranslator>

#include "ui/befehle.hpp"
#include "ui/dateidialog.hpp"
#include "ui/inhalt.hpp"
#include "model/hinweis.hpp"
#include "model/modell.hpp"

namespace kavoskop {

namespace {

// Black, dark, and keeps its frame when the user closes it; `darfSchliessen`
// may keep it open.
class Hauptfenster : public QMainWindow {
public:
    Hauptfenster(std::function<bool()> darfSchliessen, std::function<void()> beimSchliessen)
        : darfSchliessen_(std::move(darfSchliessen)), beimSchliessen_(std::move(beimSchliessen)) {}

protected:
    void closeEvent(QCloseEvent* ereignis) override {
        if (!darfSchliessen_()) {
            ereignis->ignore();
            return;
        }
        beimSchliessen_();
        QMainWindow::closeEvent(ereignis);
    }

private:
    std::function<bool()> darfSchliessen_;
    std::function<void()> beimSchliessen_;
};

QString rahmenSchluessel() { return QStringLiteral("Fenster/") + QString::fromLatin1(rahmenName); }

std::filesystem::path absolut(const std::string& pfad) {
    std::error_code fehler;
    auto ergebnis = std::filesystem::absolute(pfad, fehler);
    return fehler ? std::filesystem::path(pfad) : ergebnis;
}

// Dark whatever the desktop's setting: Fusion with this palette.
QPalette dunklePalette() {
    QPalette p;
    const QColor fenster(36, 36, 38), basis(26, 26, 28), text(230, 230, 232), grau(128, 128, 132);
    p.setColor(QPalette::Window, fenster);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, basis);
    p.setColor(QPalette::AlternateBase, fenster);
    p.setColor(QPalette::ToolTipBase, basis);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(48, 48, 52));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, QColor(90, 160, 255));
    p.setColor(QPalette::Highlight, QColor(10, 100, 220));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, grau);
    p.setColor(QPalette::Disabled, QPalette::Text, grau);
    p.setColor(QPalette::Disabled, QPalette::WindowText, grau);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grau);
    return p;
}

}  // namespace

void sprichDeutsch() {
    static bool geladen = false;
    if (geladen) return;
    geladen = true;
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    QLocale::setDefault(deutsch);
    // qt_de loads qtbase_de and the other modules' catalogues it names.
    auto* uebersetzung = new QTranslator(qApp);
    if (uebersetzung->load(deutsch, QStringLiteral("qt"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(uebersetzung);
    else
        delete uebersetzung;
}

Delegat::Delegat(Modell& modell) : modell_(modell) {}

Delegat::~Delegat() = default;

void Delegat::vorStart() {
    sprichDeutsch();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dunklePalette());
    // The installed .desktop file (Wayland matches windows by this name).
    QGuiApplication::setDesktopFileName(QStringLiteral("kavoskop"));
    QIcon symbol(QStringLiteral(":/kavoskop/256x256.png"));
    symbol.addFile(QStringLiteral(":/kavoskop/64x64.png"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavoskop"), symbol));
    baueFenster();
    baueMenues();
    modell_.setzeDateiwahl([this](const Dateifrage& frage) { return zeigeDateidialog(frage, fenster_.get()); });

    QMainWindow* w = fenster_.get();
    // Content 1500 x 960 below the menu bar (its height is known once it has menus).
    w->resize(1500, 960 + w->menuBar()->sizeHint().height());
    // Centred first; a frame the user left before wins over it.
    if (QScreen* bildschirm = w->screen()) {
        QRect rahmen = w->frameGeometry();
        rahmen.moveCenter(bildschirm->availableGeometry().center());
        w->move(rahmen.topLeft());
    }
    const QByteArray gesichert = QSettings("Kavoskop", "Kavoskop").value(rahmenSchluessel()).toByteArray();
    if (!gesichert.isEmpty()) w->restoreGeometry(gesichert);
    w->show();
    // An automated run stays in the background.
    if (!modell_.argumente().hat("--beenden")) {
        w->raise();
        w->activateWindow();
        // A dialog opened while the window was shown (the notice) stays above
        // it: raised after it, the window covered its own modal dialog.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { sichereRahmen(); });
}

void Delegat::baueFenster() {
    fenster_ = std::make_unique<Hauptfenster>([this] { return darfSchliessen(); }, [this] { sichereRahmen(); });
    QMainWindow* w = fenster_.get();
    w->setWindowTitle(QStringLiteral("Kavoskop"));
    // Not deleted on close: the delegate keeps the window for the whole run.
    w->setAttribute(Qt::WA_DeleteOnClose, false);

    befehle_ = new Befehle(modell_, w);
    inhalt_ = new Inhalt(modell_, *befehle_);
    w->setCentralWidget(inhalt_);
    QPalette schwarz = w->palette();
    schwarz.setColor(QPalette::Window, Qt::black);
    w->setPalette(schwarz);
}

void Delegat::baueMenues() {
    QMenuBar* leiste = fenster_->menuBar();
    QMainWindow* w = fenster_.get();

    QMenu* programm = leiste->addMenu(QStringLiteral("Kavoskop"));
    programm->addAction(QStringLiteral("Über Kavoskop"), this, &Delegat::ueber);
    programm->addAction(QStringLiteral("Hinweis zur Nutzung …"), this, &Delegat::hinweis);
    programm->addAction(QStringLiteral("Kaffee spendieren …"), this, &Delegat::kaffee);
    programm->addSeparator();
    // There is no hiding of a whole application here: the window goes to the task bar.
    programm->addAction(QStringLiteral("Kavoskop ausblenden"), QKeySequence(Qt::CTRL | Qt::Key_H), w,
                        &QWidget::showMinimized);
    QAction* beenden = programm->addAction(QStringLiteral("Kavoskop beenden"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                                           qApp, &QApplication::closeAllWindows);
    beenden->setMenuRole(QAction::QuitRole);

    QMenu* ablage = leiste->addMenu(QStringLiteral("Ablage"));
    ablage->addAction(befehle_->ordnerOeffnen);
    ablage->addAction(befehle_->bildExportieren);
    ablage->addSeparator();
    ablage->addAction(QStringLiteral("Fenster schließen"), QKeySequence(Qt::CTRL | Qt::Key_W), w, &QWidget::close);

    QMenu* fensterMenue = leiste->addMenu(QStringLiteral("Fenster"));
    fensterMenue->addAction(QStringLiteral("Minimieren"), QKeySequence(Qt::CTRL | Qt::Key_M), w,
                            &QWidget::showMinimized);
    fensterMenue->addAction(QStringLiteral("Vollbild"), QKeySequence(QKeySequence::FullScreen), w, [w] {
        w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
    });
}

void Delegat::sichereRahmen() {
    // An automated run says nothing about where the user wants the window.
    if (!fenster_ || modell_.argumente().hat("--beenden")) return;
    QSettings("Kavoskop", "Kavoskop").setValue(rahmenSchluessel(), fenster_->saveGeometry());
}

bool Delegat::darfSchliessen() {
    // Nothing to lose, or a job that cannot be stopped (a load): the program
    // waits for it at its end, as it waits for a stopped job to wind down.
    if (!modell_.abbrechbar() || modell_.abbruchVerlangt()) return true;
    QMessageBox frage(QMessageBox::Question, QStringLiteral("Kavoskop"),
                      QStringLiteral("Gerade läuft: %1.\n\nSoll die Arbeit abgebrochen und Kavoskop beendet werden? "
                                     "Eine angefangene Datei wird dann nicht gespeichert.")
                          .arg(modell_.arbeit().value_or(QString())),
                      QMessageBox::NoButton, fenster_.get());
    QPushButton* stoppen = frage.addButton(QStringLiteral("Abbrechen und beenden"), QMessageBox::DestructiveRole);
    QPushButton* weiter = frage.addButton(QStringLiteral("Weiterarbeiten"), QMessageBox::RejectRole);
    // Return, Escape and closing the question keep the work going.
    frage.setDefaultButton(weiter);
    frage.setEscapeButton(weiter);
    frage.exec();
    if (frage.clickedButton() != stoppen) return false;
    modell_.abbrechen();
    return true;
}

void Delegat::oeffne(const std::vector<std::string>& pfade) {
    if (pfade.empty()) return;
    modell_.oeffnen(absolut(pfade.front()));
}

void Delegat::ueber() {
    QMessageBox::about(fenster_.get(), QStringLiteral("Über Kavoskop"),
                       QStringLiteral("Kavoskop ") + QCoreApplication::applicationVersion() +
                           QStringLiteral("\n\n") + QString::fromUtf8(hinweisText));
}

void Delegat::hinweis() { modell_.setzeHinweisOffen(true); }

void Delegat::kaffee() { modell_.kaffee(); }

void Delegat::ordnerOeffnen() { modell_.waehleOrdner(); }

void Delegat::bildExportieren() { modell_.bildExportieren(false, std::nullopt); }

}  // namespace kavoskop
