#include "app/start.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <QMainWindow>
#include <QTimer>

#include "app/automation.hpp"
#include "model/befehlszeile.hpp"
#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "ui/delegat.hpp"

namespace kavoskop {

namespace {

bool gesetzt(const char* name) {
    const char* wert = std::getenv(name);
    return wert && *wert;
}

QtMessageHandler qtAusgabe = nullptr;

// Qt's own debug, info and warning lines (platform plugins, XDG folders) are
// no business of a script reading standard error, where every line is one of
// the program's "Kavoskop: …" warnings. Critical and fatal ones pass.
void qtMeldung(QtMsgType art, const QMessageLogContext& ort, const QString& text) {
    if (art == QtDebugMsg || art == QtInfoMsg || art == QtWarningMsg) return;
    if (qtAusgabe) {
        qtAusgabe(art, ort, text);
    } else {
        const QByteArray zeile = qFormatLogMessage(art, ort, text).toLocal8Bit() + '\n';
        std::fputs(zeile.constData(), stderr);
    }
}

}  // namespace

void Start::haltQtLeise() {
    // KAVOSKOP_QT_MELDUNGEN=1 lets them through, for finding a fault in Qt's
    // environment.
    const char* wert = std::getenv("KAVOSKOP_QT_MELDUNGEN");
    if (wert && std::strcmp(wert, "1") == 0) return;
    qtAusgabe = qInstallMessageHandler(qtMeldung);
}

void Start::nachStart(Delegat& d) {
    Modell& modell = Modell::shared();
    const Befehlszeile& a = modell.argumente();
    const auto pfad = a.wert("--oeffne");
    if (pfad || a.hat("--beenden")) {
        auto automation = Automation::erzeuge(modell, [&d]() -> QWidget* { return d.fenster(); });
        modell.beimNaechstenLaden(
            [automation](const Ausgang<std::shared_ptr<const Volumen>>& ladung) { automation->geladen(ladung); });
        if (pfad) d.oeffne({*pfad});
    }
    d.oeffne(a.pfade());
}

Delegat& Start::delegat() {
    // Lives for the whole run; never destroyed, like the model it serves.
    static Delegat* d = new Delegat(Modell::shared());
    return *d;
}

void Start::waehlePlattform(int argc, char** argv) {
    bool beenden = false;
    for (int i = 1; i < argc; ++i) beenden = beenden || std::strcmp(argv[i], "--beenden") == 0;
    if (beenden && !gesetzt("DISPLAY") && !gesetzt("WAYLAND_DISPLAY") && !gesetzt("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

std::optional<std::string> Start::auskunft(const Befehlszeile& a) {
    for (const std::string& schalter : a.schalter()) {
        const Schalter* s = findeSchalter(schalter);
        if (s && s->name == "--hilfe") return hilfeText();
        if (s && s->name == "--version") return std::string("Kavoskop ") + KAVOSKOP_VERSION + "\n";
    }
    return std::nullopt;
}

int Start::main(int argc, char** argv) {
    // Help and version end the program before any window exists.
    if (const auto text = auskunft(Befehlszeile(std::vector<std::string>(argv, argv + argc)))) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    waehlePlattform(argc, argv);
    haltQtLeise();
    // The GPU views share the renderer's OpenGL objects.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has taken its own options out of argv; the rest keeps its bytes.
    Befehlszeile::merkeProzess(argc, argv);
    for (const std::string& warnung : warnungen(Befehlszeile::ausProzess())) warne(warnung);
    QApplication::setApplicationName(QStringLiteral("Kavoskop"));
    QApplication::setApplicationVersion(QStringLiteral(KAVOSKOP_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    // Like a launch that has finished: the window first, then the decision.
    QTimer::singleShot(0, &app, [] {
        // The GPU renderer, made here on the GUI thread once the application
        // exists; the user who chose the CPU view gets none.
        Modell& modell = Modell::shared();
        if (!modell.argumente().hat("--ohne-metal")) modell.setzeGrafik(Zeichner::shared());
        Delegat& d = delegat();
        d.vorStart();
        nachStart(d);
    });
    const int status = app.exec();
    // A job still running when the window closed ends before the program
    // does: a load runs to its end, a job the user chose to stop on closing
    // winds down within a moment.
    Modell::shared().arbeitAbwarten();
    return endStatus(status);
}

}  // namespace kavoskop
