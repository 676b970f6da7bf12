#include "app/start.hpp"

#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include "app/automation.hpp"
#include "model/modell.hpp"
#include "ui/delegat.hpp"

namespace kavoskop {

namespace {

bool gesetzt(const char* name) {
    const char* wert = std::getenv(name);
    return wert && *wert;
}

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

void Start::nachStart(Delegat& d) {
    Modell& modell = Modell::shared();
    const Befehlszeile& a = modell.argumente();
    const auto pfad = a.wert("--oeffne");
    if (pfad || a.hat("--beenden")) {
        auto automation = Automation::erzeuge(modell, [&d]() -> QWidget* { return d.fenster(); });
        modell.nachLaden = [automation] { automation->nachLaden(); };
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

int Start::main(int argc, char** argv) {
    waehlePlattform(argc, argv);
    // The GPU views share the renderer's OpenGL objects.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has taken its own options out of argv; the rest keeps its bytes.
    Befehlszeile::merkeProzess(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavoskop"));
    QApplication::setApplicationVersion(QStringLiteral(KAVOSKOP_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dunklePalette());
    QApplication::setQuitOnLastWindowClosed(true);

    // Like a launch that has finished: the window first, then the decision.
    QTimer::singleShot(0, &app, [] {
        Delegat& d = delegat();
        d.vorStart();
        nachStart(d);
    });
    return app.exec();
}

}  // namespace kavoskop
