// Films with the GPU renderer (llvmpipe under xvfb-run): frames rendered on
// the GUI thread for a writer on a worker thread, as the model runs them.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include "export/film.hpp"
#include "film_hilfe.hpp"
#include "render/layout.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

Zeichner* zeichner() {
    // The application object has to exist before the renderer is asked for. The result can be
    // null, so each test checks it first, then loads its own volume.
    test::anwendung();
    return Zeichner::shared();
}

// Runs `arbeit` on a worker thread while this thread keeps the event loop
// going (the renderer draws here) and calls `zwischendurch` now and then.
std::exception_ptr nebenher(const std::function<void()>& arbeit, const std::function<void()>& zwischendurch = {}) {
    // Needs no lock: the worker writes it before setting `fertig`, and this thread reads it only
    // after the join.
    std::exception_ptr fehler;
    std::atomic<bool> fertig{false};
    std::thread faden([&] {
        try {
            arbeit();
        } catch (...) {
            // An exception leaving the thread function would end the whole program, so it is
            // carried over to the caller as a pointer.
            fehler = std::current_exception();
        }
        fertig = true;
    });
    // Waiting in join() right away would hang: the worker waits for frames that are drawn only
    // while this loop handles events.
    while (!fertig) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (zwischendurch) zwischendurch();
    }
    faden.join();
    // Null means success, which is why callers use ASSERT_FALSE on the result.
    return fehler;
}

// Pixels in the orange of the marking: red well above blue. Gray has
// neither, the crosshair has more blue than red.
int64_t orange(const std::vector<uint8_t>& bgra) {
    int64_t n = 0;
    // Bytes are in the order blue, green, red, alpha. The margin of 60 keeps gray pixels with
    // slight colour errors from compression out of the count: red 200 over blue 120 counts, 150
    // over 130 does not.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
        if (bgra[i + 2] > bgra[i] + 60) ++n;
    return n;
}

TEST(FahrtGPU, ZeigtDieMarkierungDieDieCPUFahrtNichtZeigt) {
    Zeichner* z = zeichner();
    ASSERT_NE(z, nullptr) << "no OpenGL 3.3 context; run under xvfb-run";
    const test::TempOrdner ordner;
    const auto vol = test::wellen();
    ASSERT_TRUE(z->lade(vol));
    Zustand zustand;
    zustand.punkt = {20, 15, 9};
    zustand.lo = -900;
    zustand.hi = 2200;
    zustand.markieren = true;
    // Every slice checked below has values in this range: slice 0 reaches about 900, and slice 29
    // spans roughly 405 to 2205.
    zustand.segLo = 600;
    zustand.segHi = 2000;
    constexpr int64_t breite = 320;
    const FelderReihe reihe = felderReihe(*vol, breite);
    const int w = static_cast<int>(reihe.w), h = static_cast<int>(reihe.h);

    std::vector<double> fortschritt;
    const fs::path gpu = ordner / "gpu.mp4", cpu = ordner / "cpu.mp4";
    ASSERT_FALSE(nebenher([&] {
        schreibeFilm(z, *vol, Ebene::axial, zustand, gpu, 2, breite, [&](double p) { fortschritt.push_back(p); });
    }));
    // The CPU run needs no event loop and can be called directly on this thread. It gets the same
    // state, with the marking switched on.
    schreibeFilm(nullptr, *vol, Ebene::axial, zustand, cpu, 2, breite);

    const test::FilmDaten d = test::liesFilm(gpu);
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.profil, "High");
    EXPECT_EQ(d.pixelformat, "yuv420p");
    EXPECT_EQ(d.breite, w);
    EXPECT_EQ(d.hoehe, h);
    EXPECT_EQ(d.bilder, 30);
    EXPECT_EQ(d.schluesselbilder, 30);
    // 30 axial slices in 2 s.
    EXPECT_EQ(d.bildrate, "15/1");
    EXPECT_EQ(fortschritt.size(), 30u);

    const auto gpuBilder = test::entpackeFilm(gpu, w, h);
    const auto cpuBilder = test::entpackeFilm(cpu, w, h);
    ASSERT_EQ(gpuBilder.size(), 30u);
    ASSERT_EQ(cpuBilder.size(), 30u);
    for (std::size_t i : {0u, 9u, 29u}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // More than one percent of the picture must be orange, so a few stray pixels are not
        // enough.
        EXPECT_GT(orange(gpuBilder[i]), int64_t{w} * h / 100);
        EXPECT_EQ(orange(cpuBilder[i]), 0);
    }
}

TEST(FahrtGPU, VerlorenesVolumenBeendetDenFilmOhneDatei) {
    Zeichner* z = zeichner();
    ASSERT_NE(z, nullptr);
    const test::TempOrdner ordner;
    const auto vol = test::wellen();
    ASSERT_TRUE(z->lade(vol));
    // Midway the renderer is given a volume it cannot take: it holds none.
    const auto zuGross = std::make_shared<Volumen>(2049, 1, 1, 1.0, 1.0, 1.0);
    // Atomic because the film's progress is handed from the worker's run to this thread's loop;
    // `ersetzt` is used on this thread alone.
    std::atomic<double> stand{0};
    bool ersetzt = false;
    const auto fehler = nebenher(
        [&] {
            schreibeFilm(z, *vol, Ebene::koronal, Zustand{}, ordner / "film.mp4", 2, 320,
                         [&](double p) { stand = p; });
        },
        [&] {
            // Waits until a fifth of the film is done so that frames already exist, then swaps
            // once. lade() returns false for the oversized volume, which sets the flag.
            if (!ersetzt && stand > 0.2) ersetzt = !z->lade(zuGross);
        });
    // Had the film ended before the swap, the flag would still be false and the test would fail
    // here.
    EXPECT_TRUE(ersetzt);
    EXPECT_EQ(test::filmFehlerText(fehler), "Die Grafikkarte hat kein Bild geliefert.");
    EXPECT_TRUE(fs::is_empty(ordner.pfad()));
}

// Two balls side by side along x, symmetric in y: seen from behind, the
// scene is the mirror image of the view from the front.
std::shared_ptr<Volumen> zweiKugeln() {
    return test::volumen(64, 64, 64, 0.5, 0.5, 0.5, [](int64_t x, int64_t y, int64_t z) {
        // Position of a voxel's centre in mm: index 0 lies at 0.25, index 63 at 31.75.
        const auto mm = [](int64_t i) { return (static_cast<double>(i) + 0.5) * 0.5; };
        const auto abstand = [&](double mx, double my, double mz) {
            return std::sqrt(std::pow(mm(x) - mx, 2) + std::pow(mm(y) - my, 2) + std::pow(mm(z) - mz, 2));
        };
        // Depth below the surface of the nearer ball, negative outside. The radii 7 and 3.5
        // differ, so a view and its mirror image cannot be confused.
        const double innen = std::max(7.0 - abstand(10, 16, 16), 3.5 - abstand(25, 16, 16));
        // The surface lies at 1000, the threshold used by the test, and the value changes by 1000
        // per mm. Clamping leaves a soft edge 1 mm wide on either side.
        return static_cast<int16_t>(std::lround(std::clamp(1000.0 + 1000.0 * innen, 0.0, 2000.0)));
    });
}

double abweichung(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double summe = 0;
    // Alpha is skipped in the sum but counted in the divisor. That scales every result by the same
    // 3/4, which does not matter to the ratio tested later. Both images must have the same size.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) summe += std::abs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
    return summe / static_cast<double>(a.size());
}

std::vector<uint8_t> gespiegelt(const std::vector<uint8_t>& bgra, int w, int h) {
    std::vector<uint8_t> aus(bgra.size());
    // Columns are swapped as whole pixels, so the order of the four bytes inside a pixel stays.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                aus[static_cast<std::size_t>((y * w + x) * 4 + k)] =
                    bgra[static_cast<std::size_t>((y * w + (w - 1 - x)) * 4 + k)];
    return aus;
}

TEST(Drehfilm, HalbeDrehungZeigtDieRueckseite) {
    Zeichner* z = zeichner();
    ASSERT_NE(z, nullptr);
    const test::TempOrdner ordner;
    const auto vol = zweiKugeln();
    ASSERT_TRUE(z->lade(vol));
    Zustand zustand;
    zustand.lo = 0;
    zustand.hi = 2000;
    zustand.schwelle = 1000;
    const fs::path film = ordner / "drehung.mp4";
    std::vector<double> fortschritt;
    ASSERT_FALSE(nebenher([&] {
        schreibeDrehfilm(z, zustand, film, 1, 128, [&](double p) { fortschritt.push_back(p); });
    }));

    const test::FilmDaten d = test::liesFilm(film);
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.profil, "High");
    EXPECT_EQ(d.breite, 128);
    EXPECT_EQ(d.hoehe, 128);
    EXPECT_EQ(d.bilder, 30);
    EXPECT_EQ(d.schluesselbilder, 30);
    EXPECT_EQ(d.bildrate, "30/1");
    EXPECT_EQ(fortschritt.size(), 30u);

    const auto bilder = test::entpackeFilm(film, 128, 128);
    ASSERT_EQ(bilder.size(), 30u);
    // With 30 frames for one turn, frame 15 is half a turn after frame 0.
    const double gerade = abweichung(bilder[15], bilder[0]);
    const double spiegel = abweichung(gespiegelt(bilder[15], 128, 128), bilder[0]);
    EXPECT_GT(gerade, 5.0) << "the balls must show";
    // The limit is relative to the unmirrored difference, so it leaves room for compression and
    // shading without depending on the overall brightness.
    EXPECT_LT(spiegel, 0.3 * gerade);
}


}  // namespace
}  // namespace kavoskop
