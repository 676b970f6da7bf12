// Film writing side by side with FFmpeg's command line.
//
//   film_messung fahrt ORDNER [RUNDEN]
//     A CPU slice run (axial, 400 frames, 1920 wide) of a 512 x 512 x 400
//     sample volume, against the ffmpeg program encoding the very same
//     frames as raw BGRA from a file in ORDNER (tmpfs: the page cache) with
//     the same codec settings. Alternating rounds, medians:
//       film_vs_ffmpeg       wall time of schreibeFilm / wall time of ffmpeg
//       film_vs_ffmpeg_cpu   the same in processor time (steadier on a shared machine)
//       film_bilder_s        frames per second of the whole film
//   film_messung drehung ORDNER
//     The turn of the 3-D view at 1080 x 1080 on the default sample volume
//     (needs OpenGL, run under xvfb-run), three rounds of 8 frames after the
//     first, each between images of the same views as --bild3d makes them:
//       drehfilm_s_pro_bild  seconds per frame (median of the rounds)
//       drehfilm_vs_bild     that over one image of the same view at the
//                            same size (median of the rounds' ratios)
//       drehfilm_cpu_s_pro_bild, bild3d_1080_s, bild3d_1080_cpu_s
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QEvent>
#include <QGuiApplication>

#include "beispiel.hpp"
#include "cpu_zeit.hpp"
#include "export/film.hpp"
#include "render/konstanten.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "render/zeichner.hpp"

using namespace kavoskop;
namespace fs = std::filesystem;

namespace {

double jetzt() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double kinderCpu() {
    rusage r{};
    ::getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

double median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
}

Zustand zustandFuer(const Volumen& vol) {
    Zustand z;
    z.punkt = {vol.nx / 2, vol.ny / 2, vol.nz / 2};
    z.lo = vol.autoLo;
    z.hi = vol.autoHi;
    z.schwelle = vol.schwelleAuto;
    z.nick = 0.25;
    z.zoom = 1.6;
    return z;
}

int fahrt(const fs::path& ordner, int runden) {
    BeispielOptionen o;
    o.nx = 512;
    o.ny = 512;
    o.nz = 400;
    o.voxel = 0.2;
    o.scan = false;
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    const Zustand zustand = zustandFuer(*vol);
    constexpr int64_t breite = 1920;
    const FelderReihe reihe = felderReihe(*vol, breite);
    const Fahrplan plan = fahrplan(vol->nz);

    // The film's own frames as raw BGRA for the ffmpeg program.
    const fs::path roh = ordner / "bilder.raw";
    {
        std::ofstream aus(roh, std::ios::binary);
        for (int64_t i = 0; i < plan.bilder; ++i) {
            Punkt p = zustand.punkt;
            p.z = i * plan.schritt;
            const auto bild = dreiEbenen(*vol, p, zustand.lo, zustand.hi, zustand.kreuz, breite);
            if (!bild) return 1;
            for (int y = 0; y < bild->height(); ++y)
                aus.write(reinterpret_cast<const char*>(bild->constScanLine(y)), bild->width() * 4);
        }
        if (!aus) {
            std::puts("fahrt: Rohbilder nicht geschrieben");
            return 1;
        }
    }
    const std::string ffmpeg =
        "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(reihe.w) + "x" + std::to_string(reihe.h) +
        " -r " + std::to_string(plan.fps) + " -i '" + roh.string() +
        "' -vf scale=out_color_matrix=bt709:out_range=tv:flags=bicubic -c:v libx264 -profile:v high -b:v 16M -g 1"
        " -bf 0 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 '" +
        (ordner / "ffmpeg.mp4").string() + "'";

    std::vector<double> film, filmCpu, peer, peerCpu;
    for (int r = 0; r < runden; ++r) {
        double t = jetzt(), c = bench::cpuZeit();
        schreibeFilm(nullptr, *vol, Ebene::axial, zustand, ordner / "film.mp4", 10, breite);
        film.push_back(jetzt() - t);
        filmCpu.push_back(bench::cpuZeit() - c);

        t = jetzt();
        c = kinderCpu();
        if (std::system(ffmpeg.c_str()) != 0) {
            std::puts("fahrt: ffmpeg gescheitert");
            return 1;
        }
        peer.push_back(jetzt() - t);
        peerCpu.push_back(kinderCpu() - c);
    }
    std::printf("film_bildgroesse: %lldx%lld\n", static_cast<long long>(reihe.w), static_cast<long long>(reihe.h));
    std::printf("film_sekunden: %.3f\n", median(film));
    std::printf("ffmpeg_sekunden: %.3f\n", median(peer));
    std::printf("film_vs_ffmpeg: %.3f\n", median(film) / median(peer));
    std::printf("film_vs_ffmpeg_cpu: %.3f\n", median(filmCpu) / median(peerCpu));
    std::printf("film_bilder_s: %.2f\n", static_cast<double>(plan.bilder) / median(film));
    return 0;
}

int drehung(const fs::path& ordner) {
    Zeichner* zeichner = Zeichner::shared();
    if (zeichner == nullptr) {
        std::puts("drehung: kein OpenGL-3.3-Kontext");
        return 1;
    }
    BeispielOptionen o;
    o.scan = false;
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    if (!zeichner->lade(vol)) {
        std::puts("drehung: Volumen nicht geladen");
        return 1;
    }
    const Zustand zustand = zustandFuer(*vol);
    const std::vector<Feld> felder{Feld{Feldmodus::volumen, Rechteck{0, 0, 1080, 1080}, 1}};
    constexpr int64_t filmBilder = 8 * drehBilderJeSekunde;
    // A frame takes long on llvmpipe: in each round the film's frames after
    // the first are timed, then it is broken off. The images are drawn at the
    // very angles of those frames (the cost changes with the angle), before
    // and after each film.
    constexpr int gemessen = 8, runden = 3;
    struct Zeit {
        double wand = 0, cpu = 0;
    };
    const auto bilder = [&]() -> std::optional<Zeit> {
        Zeit summe;
        for (int64_t i = 1; i <= gemessen; ++i) {
            Zustand z = zustand;
            z.gier = zustand.gier + static_cast<double>(i) * vollerKreis / static_cast<double>(filmBilder);
            const double t = jetzt(), c = bench::cpuZeit();
            if (!zeichner->bild(1080, 1080, felder, z)) return std::nullopt;
            summe.wand += jetzt() - t;
            summe.cpu += bench::cpuZeit() - c;
        }
        return Zeit{summe.wand / gemessen, summe.cpu / gemessen};
    };
    // The frames are rendered on this thread for the writer on a worker, as
    // in the program.
    const auto film = [&]() -> std::optional<Zeit> {
        struct Genug {};
        std::vector<Zeit> marken;
        std::exception_ptr fehler;
        std::atomic<bool> fertig{false};
        std::thread faden([&] {
            try {
                schreibeDrehfilm(zeichner, zustand, ordner / "drehung.mp4", 8, 1080, [&](double) {
                    marken.push_back({jetzt(), bench::cpuZeit()});
                    if (marken.size() > gemessen) throw Genug{};
                });
            } catch (const Genug&) {
            } catch (...) {
                fehler = std::current_exception();
            }
            fertig = true;
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));  // wakes the wait below
        });
        // The GUI thread sleeps in its event loop between frames, as in the
        // program, instead of spinning on a core the encoder needs.
        while (!fertig) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        faden.join();
        if (fehler || marken.size() <= gemessen) return std::nullopt;
        return Zeit{(marken.back().wand - marken.front().wand) / gemessen,
                    (marken.back().cpu - marken.front().cpu) / gemessen};
    };

    const auto erste = bilder() ? bilder() : std::nullopt;  // after a warm-up
    if (!erste) {
        std::puts("drehung: kein Bild");
        return 1;
    }
    std::vector<Zeit> bildZeiten{*erste}, filmZeiten;
    std::vector<double> verhaeltnisse;
    for (int r = 0; r < runden; ++r) {
        const auto f = film();
        const auto b = bilder();
        if (!f || !b) {
            std::puts("drehung: Film oder Bild gescheitert");
            return 1;
        }
        filmZeiten.push_back(*f);
        bildZeiten.push_back(*b);
        verhaeltnisse.push_back(f->wand / ((bildZeiten[bildZeiten.size() - 2].wand + b->wand) / 2));
    }
    const auto mitte = [](const std::vector<Zeit>& zeiten, double Zeit::*teil) {
        std::vector<double> werte;
        for (const Zeit& z : zeiten) werte.push_back(z.*teil);
        return median(werte);
    };
    std::printf("drehfilm_s_pro_bild: %.3f\n", mitte(filmZeiten, &Zeit::wand));
    std::printf("drehfilm_cpu_s_pro_bild: %.3f\n", mitte(filmZeiten, &Zeit::cpu));
    std::printf("bild3d_1080_s: %.3f\n", mitte(bildZeiten, &Zeit::wand));
    std::printf("bild3d_1080_cpu_s: %.3f\n", mitte(bildZeiten, &Zeit::cpu));
    std::printf("drehfilm_vs_bild: %.3f\n", median(verhaeltnisse));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::puts("film_messung fahrt|drehung ORDNER [RUNDEN]");
        return 2;
    }
    const std::string art = argv[1];
    const fs::path ordner = argv[2];
    if (art == "fahrt") return fahrt(ordner, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    if (art == "drehung") return drehung(ordner);
    return 2;
}
