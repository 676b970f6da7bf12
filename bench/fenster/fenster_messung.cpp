// The window opened on a folder as `kavoskop ORDNER` does it, with the
// program's own window and delegate: the time from the start of the process
// to the first complete frame of the loaded volume, and the longest stall
// of the window's event loop during the load (a 5 ms timer's largest
// lateness from the moment the shown window opens the folder; the window's
// own first showing comes before and is not part of it).
// Prints "fenster_erstes_bild_s" and "fenster_groesste_stockung_ms".
// Needs a display with OpenGL 3.3 (run by fenster.sh under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "ui/delegat.hpp"
#include "ui/metal_ansicht.hpp"

using namespace kavoskop;
using Uhr = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const auto start = Uhr::now();
    if (argc != 2) {
        std::fputs("Aufruf: fenster_messung ORDNER\n", stderr);
        return 2;
    }
    const std::string ordner = argv[1];
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Modell modell(Befehlszeile({"kavoskop", ordner}));
    modell.setzeHinweisOffen(false);
    modell.setzeGrafik(Zeichner::shared());
    Delegat delegat(modell);
    delegat.vorStart();
    auto* gpu = delegat.fenster()->findChild<MetalAnsicht*>();
    if (gpu == nullptr) {
        std::puts("fenster: keine GPU-Ansicht (kein OpenGL-3.3-Kontext)");
        return 1;
    }
    // The load starts in the shown window.
    while (delegat.fenster()->windowHandle() == nullptr || !delegat.fenster()->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    bool bild = false;
    // Complete: the 3-D field at full quality (its coarse image comes first).
    QObject::connect(gpu, &MetalAnsicht::gezeichnet, [&] {
        bild = bild || (modell.vol() && modell.metal() && !modell.arbeit() && !gpu->raumGrob());
    });
    constexpr auto takt = std::chrono::milliseconds(5);
    QEventLoop schleife;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(takt);
    auto zuletzt = Uhr::now();
    const auto ende = zuletzt + std::chrono::minutes(5);
    double groesste = 0;
    Uhr::time_point fertig;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto jetzt = Uhr::now();
        groesste = std::max(groesste, std::chrono::duration<double, std::milli>(jetzt - zuletzt - takt).count());
        zuletzt = jetzt;
        // The first tick after that frame: the window has shown it.
        if (bild && fertig == Uhr::time_point()) fertig = jetzt;
        if (bild || jetzt > ende) schleife.quit();
    });
    probe.start();
    delegat.oeffne({ordner});
    schleife.exec();
    if (!bild) {
        std::puts("fenster: kein Bild des geladenen Volumens");
        return 1;
    }
    std::printf("fenster_erstes_bild_s: %.3f\n", std::chrono::duration<double>(fertig - start).count());
    std::printf("fenster_groesste_stockung_ms: %.1f\n", groesste);
    return 0;
}
