// The window during the first load of the full sample (320 x 320 x 240
// voxels) on llvmpipe: the GPU view made before the volume draws it, the
// native window is not re-created, and the event loop's longest stall.
#include <algorithm>
#include <chrono>
#include <iostream>

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "beispiel.hpp"
#include "programmfenster.hpp"
#include "testhilfen.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {
namespace {

using Uhr = std::chrono::steady_clock;

struct ErsterLaden {
    bool bild = false;          // a frame of the loaded volume was drawn
    bool metal = false;
    bool selbeAnsicht = false;  // by the GPU view that existed before the load
    bool selbesFenster = false; // in the native window of before the load
    double groesste = 0;        // longest lateness of a 5 ms timer (ms)
};

ErsterLaden ladeDasBeispiel() {
    ErsterLaden e;
    const test::TempOrdner ordner;
    BeispielOptionen o;
    o.scan = false;
    schreibeBeispiel(ordner.pfad(), o);

    test::Programmfenster p;
    QWidget* fenster = p.delegat.fenster();
    if (!QTest::qWaitForWindowExposed(fenster)) return e;
    const QPointer<MetalAnsicht> gpu = fenster->findChild<MetalAnsicht*>();
    if (!gpu) return e;
    const WId nativ = fenster->winId();

    // The first frame of the loaded volume at full quality (the 3-D field's
    // coarse image comes first) ends the watch: the next timer tick, once the
    // window has shown it.
    QObject::connect(gpu, &MetalAnsicht::gezeichnet, [&] {
        e.bild = e.bild || (p.modell.vol() && p.modell.metal() && !p.modell.arbeit() && !gpu->raumGrob());
    });
    // A 5 ms timer on the window's event loop: its largest lateness is the
    // longest time the loop could not answer input.
    constexpr auto takt = std::chrono::milliseconds(5);
    QEventLoop schleife;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(takt);
    auto zuletzt = Uhr::now();
    const auto ende = zuletzt + std::chrono::minutes(3);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto jetzt = Uhr::now();
        e.groesste = std::max(e.groesste, std::chrono::duration<double, std::milli>(jetzt - zuletzt - takt).count());
        zuletzt = jetzt;
        if (e.bild || jetzt > ende) schleife.quit();
    });
    probe.start();
    p.modell.oeffnen(ordner.pfad() / "dvt");
    schleife.exec();
    probe.stop();
    e.metal = p.modell.metal();
    e.selbeAnsicht = gpu && fenster->findChild<MetalAnsicht*>() == gpu;
    e.selbesFenster = fenster->winId() == nativ;
    std::cout << "largest stall during the first load: " << e.groesste << " ms\n";
    return e;
}

TEST(FensterLaden, ErsterLadenImSelbenFensterMitDerVorherGebautenAnsicht) {
    const ErsterLaden e = ladeDasBeispiel();
    ASSERT_TRUE(e.bild) << "no frame of the loaded volume within three minutes";
    EXPECT_TRUE(e.metal);
    EXPECT_TRUE(e.selbeAnsicht) << "the GPU view made before the volume must draw it";
    EXPECT_TRUE(e.selbesFenster) << "the native window was re-created";
}

// The window answers within 100 ms throughout the first load, up to the
// full-quality picture: the 3-D images are made in bands, the first picture
// of the volume plane by plane, and only the view's area reaches the screen.
TEST(FensterLaden, ErsterLadenOhneStockungUeber100ms) {
    const ErsterLaden e = ladeDasBeispiel();
    ASSERT_TRUE(e.bild);
    EXPECT_LE(e.groesste, 100.0);
}

}  // namespace
}  // namespace kavoskop
