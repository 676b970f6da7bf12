// The interactive views in a 1500 x 960 window on the sample volume
// (reference figures, no target; llvmpipe is no GPU):
//   - GPU view: the time from a synthetic drag event in the 3-D field to the
//     end of the next frame (painted and copied to the screen: the event
//     loop's pass that painted it has returned), median of a few;
//     and how many frames a burst of ten drag events draws (one: the latest
//     state, no backlog);
//   - CPU plane view: paging through 50 slices with the wheel, each slice
//     drawn before the next wheel event;
//   - a click in the axial plane to the end of the next frame, in the GPU
//     view (klick_ebene_ms, median of five) and over the same in the CPU
//     plane view (klick_ebene_vs_ohne_metal).
// Needs a display with OpenGL 3.3 (run by ansicht.sh under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "beispiel.hpp"
#include "cpu_zeit.hpp"
#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "ui/ansicht.hpp"
#include "ui/ebenen_view.hpp"
#include "ui/metal_ansicht.hpp"

using namespace kavoskop;
using Uhr = std::chrono::steady_clock;

namespace {

double ms(Uhr::time_point seit) { return std::chrono::duration<double, std::milli>(Uhr::now() - seit).count(); }

// Runs the event loop until `fertig` holds (at most a minute).
template <class F>
bool warte(F fertig) {
    const auto ende = Uhr::now() + std::chrono::seconds(60);
    while (!fertig()) {
        if (Uhr::now() > ende) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void sende(QWidget& w, QEvent::Type art, QPointF p) {
    QMouseEvent e(art, p, w.mapToGlobal(p), art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  art == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The model as a load leaves it, with the volume put in directly.
void nimm(Modell& m, const std::shared_ptr<const Volumen>& vol, bool gpu) {
    if (gpu) m.setzeGrafik(Zeichner::shared());
    m.setzeVol(vol);
    m.setzeMetal(gpu && Zeichner::shared() != nullptr && Zeichner::shared()->lade(vol));
    m.setzePunkt({vol->nx / 2, vol->ny / 2, vol->nz / 2});
    m.setzeSchwelle(vol->schwelleAuto);
    m.setzeNick(0.25);
    m.setzeZoom(1.6);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    BeispielOptionen o;
    o.scan = false;
    std::shared_ptr<Volumen> vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();

    // ---- GPU view
    Modell modell(Befehlszeile({"kavoskop"}));
    nimm(modell, vol, true);
    if (!modell.metal()) {
        std::puts("ansicht: kein OpenGL-3.3-Kontext oder Volumen nicht geladen");
        return 1;
    }
    Ansicht ansicht(modell);
    ansicht.resize(1500, 960);
    ansicht.show();
    MetalAnsicht& gpu = *ansicht.metalAnsicht();
    int getauscht = 0;  // frames of the GPU view
    QObject::connect(&gpu, &MetalAnsicht::gezeichnet, [&] { ++getauscht; });
    if (!warte([&] { return getauscht > 0; })) return 1;

    QPointF ort;
    for (const Feld& f : gpu.felder())
        if (f.modus == Feldmodus::volumen) ort = {f.rect.midX(), f.rect.midY()};
    sende(gpu, QEvent::MouseButtonPress, ort);
    std::vector<double> zeiten;
    const double cpuVorher = bench::cpuZeit();
    for (int i = 0; i < 5; ++i) {
        const int vorher = getauscht;
        const auto start = Uhr::now();
        ort += QPointF(4, 2);
        sende(gpu, QEvent::MouseMove, ort);
        if (!warte([&] { return getauscht > vorher; })) return 1;
        zeiten.push_back(ms(start));
    }
    const double cpuJeBild = (bench::cpuZeit() - cpuVorher) * 1000 / 5;
    std::sort(zeiten.begin(), zeiten.end());

    // A burst of ten drag events before the loop runs: frames drawn for it.
    const int64_t bilderVorher = gpu.bilder();
    for (int i = 0; i < 10; ++i) {
        ort += QPointF(3, 1);
        sende(gpu, QEvent::MouseMove, ort);
    }
    const int vorher = getauscht;
    if (!warte([&] { return getauscht > vorher; })) return 1;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const int64_t bilderFuerStoss = gpu.bilder() - bilderVorher;
    sende(gpu, QEvent::MouseButtonRelease, ort);

    // Clicks in the axial plane of the GPU view, after the 3-D field has
    // come to rest at full quality.
    QPointF axialMitte;
    for (const Feld& f : gpu.felder())
        if (f.modus == Feldmodus::axial) axialMitte = {f.rect.midX(), f.rect.midY()};
    const auto klicks = [&](QWidget& w, QPointF mitte, int& bilder) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) {
            const QPointF p = mitte + QPointF(7.0 * i - 14, 5.0 * i - 10);
            const int davor = bilder;
            const auto start = Uhr::now();
            sende(w, QEvent::MouseButtonPress, p);
            sende(w, QEvent::MouseButtonRelease, p);
            if (!warte([&] { return bilder > davor; })) return -1.0;
            t.push_back(ms(start));
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    if (!warte([&] { return !gpu.raumGrob(); })) return 1;
    const double klickGpu = klicks(gpu, axialMitte, getauscht);

    // ---- CPU plane view
    Modell ohneGpu(Befehlszeile({"kavoskop"}));
    nimm(ohneGpu, vol, false);
    Ansicht ebenenAnsicht(ohneGpu);
    ebenenAnsicht.resize(1500, 960);
    ebenenAnsicht.show();
    EbenenView& ebenen = *ebenenAnsicht.ebenenView();
    int gemalt = 0;
    QObject::connect(&ebenen, &EbenenView::gezeichnet, [&] { ++gemalt; });
    if (!warte([&] { return gemalt > 0; })) return 1;
    const QPointF axial(ebenen.width() * 0.2, ebenen.height() * 0.5);
    const int64_t zVorher = ohneGpu.punkt().z;
    const auto start = Uhr::now();
    const double cpuStart = bench::cpuZeit();
    for (int i = 0; i < 50; ++i) {
        const int bisher = gemalt;
        QWheelEvent e(axial, ebenen.mapToGlobal(axial), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&ebenen, &e);
        if (!warte([&] { return gemalt > bisher; })) return 1;
    }
    const double blaettern = ms(start);
    const double blaetternCpu = (bench::cpuZeit() - cpuStart) * 1000;
    const double klickCpu = klicks(ebenen, axial, gemalt);

    std::printf("ansicht_volumen: %lldx%lldx%lld\n", static_cast<long long>(vol->nx),
                static_cast<long long>(vol->ny), static_cast<long long>(vol->nz));
    std::printf("ansicht_ziehen_bis_bild_ms: %.1f\n", zeiten[zeiten.size() / 2]);
    std::printf("ansicht_ziehen_cpu_je_bild_ms: %.1f\n", cpuJeBild);
    std::printf("ansicht_bilder_fuer_10_ziehereignisse: %lld\n", static_cast<long long>(bilderFuerStoss));
    std::printf("ebenen_50_schichten_blaettern_ms: %.1f\n", blaettern);
    std::printf("ebenen_50_schichten_blaettern_cpu_ms: %.1f\n", blaetternCpu);
    std::printf("ebenen_geblaettert_schichten: %lld\n", static_cast<long long>(zVorher - ohneGpu.punkt().z));
    std::printf("klick_ebene_ms: %.1f\n", klickGpu);
    std::printf("klick_ebene_ohne_metal_ms: %.1f\n", klickCpu);
    if (klickGpu > 0 && klickCpu > 0) std::printf("klick_ebene_vs_ohne_metal: %.3f\n", klickGpu / klickCpu);
    return 0;
}
