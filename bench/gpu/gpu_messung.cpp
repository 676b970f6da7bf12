// Times of the GPU renderer on the sample volume (reference figures, no
// target): one window frame of four fields in surface and in projection
// mode and of the three planes alone, the 2000 x 2000 3-D image, and the
// 2880-wide plane row on the GPU and on the CPU. Medians of a few runs
// after one warm-up (the 3-D image, seconds on llvmpipe, once after the
// warmed-up frames), in ms.
// Needs a display with OpenGL 3.3 (run by gpu.sh under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QGuiApplication>

#include "beispiel.hpp"
#include "median_zeit.hpp"
#include "export/bild_export.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "render/zeichner.hpp"

using namespace kavoskop;
using bench::medianMs;

namespace {

double sekunden(const std::function<void()>& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Zeichner* z = Zeichner::shared();
    if (z == nullptr) {
        std::puts("gpu: kein OpenGL-3.3-Kontext");
        return 1;
    }
    BeispielOptionen o;
    o.scan = false;
    std::shared_ptr<Volumen> vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    bool geladen = false;
    const double laden = sekunden([&] { geladen = z->lade(vol); });
    if (!geladen) {
        std::puts("gpu: Volumen nicht geladen");
        return 1;
    }

    Zustand zu;
    zu.punkt = {vol->nx / 2, vol->ny / 2, vol->nz / 2};
    zu.lo = vol->autoLo;
    zu.hi = vol->autoHi;
    zu.schwelle = vol->schwelleAuto;
    zu.mipHi = vol->wertMax;
    zu.nick = 0.25;
    zu.zoom = 1.6;
    const std::vector<Feld> fenster = felderRaster(*vol, {16, 16, 1500 - 32, 960 - 32}, 14);
    const auto fensterBild = [&](bool projektion) {
        zu.projektion = projektion;
        return z->rendere(1500, 960, fenster, zu).has_value();
    };
    const int runden = 3;
    const double oberflaeche = medianMs(runden, true, [&] { return fensterBild(false); });
    const double projektion = medianMs(runden, true, [&] { return fensterBild(true); });
    // The planes alone: what a window frame draws when the 3-D field's image is kept.
    std::vector<Feld> ebenen;
    for (const Feld& f : fenster)
        if (ebeneVon(f.modus)) ebenen.push_back(f);
    zu.projektion = false;
    const double nurEbenen = medianMs(runden, true, [&] { return z->rendere(1500, 960, ebenen, zu).has_value(); });
    zu.projektion = false;
    const double dreiD = medianMs(1, false, [&] { return bildDreiD(z, zu).has_value(); });
    const double ebenenGpu = medianMs(runden, true, [&] { return bildEbenen(z, *vol, zu).has_value(); });
    const double ebenenCpu = medianMs(runden, true, [&] { return bildEbenen(nullptr, *vol, zu).has_value(); });

    std::printf("gpu_volumen: %lldx%lldx%lld\n", static_cast<long long>(vol->nx), static_cast<long long>(vol->ny),
                static_cast<long long>(vol->nz));
    std::printf("gpu_laden_ms: %.1f\n", laden * 1000);
    std::printf("gpu_fenster_oberflaeche_ms: %.1f\n", oberflaeche);
    std::printf("gpu_fenster_projektion_ms: %.1f\n", projektion);
    std::printf("gpu_fenster_nur_ebenen_ms: %.1f\n", nurEbenen);
    std::printf("gpu_bild3d_2000_ms: %.1f\n", dreiD);
    std::printf("gpu_ebenen_2880_ms: %.1f\n", ebenenGpu);
    std::printf("cpu_ebenen_2880_ms: %.1f\n", ebenenCpu);
    if (ebenenGpu > 0 && ebenenCpu > 0) std::printf("ebenen_gpu_vs_cpu: %.3f\n", ebenenGpu / ebenenCpu);
    return 0;
}
