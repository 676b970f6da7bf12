// "--film" and "--drehfilm" of the real program on the small synthetic
// sample, on the GPU path (llvmpipe under xvfb-run) and with "--ohne-metal";
// the films read back with ffprobe.
#include <gtest/gtest.h>

#include "beispiel.hpp"
#include "export/film.hpp"
#include "filmpruefung.hpp"
#include "programmlauf.hpp"
#include "render/layout.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

// The report after the summary line.
std::string bericht(const std::string& ausgabe) {
    const auto ende = ausgabe.find('\n');
    return ende == std::string::npos ? std::string() : ausgabe.substr(ende + 1);
}

TEST(ProgrammFilm, FahrtUndDrehungAufDemBeispiel) {
    const test::TempOrdner ordner;
    BeispielOptionen o = kleineBeispielOptionen();
    o.scan = false;
    schreibeBeispiel(ordner.pfad(), o);
    const auto vol = erzeugeBeispielVolumen(o);
    const FelderReihe reihe = felderReihe(*vol, 1920);
    const Fahrplan plan = fahrplan(vol->nz);
    const std::string rate = std::to_string(plan.fps) + "/1";
    const int h = static_cast<int>(reihe.h);

    // The GPU path. A turn at its default size takes minutes per frame on
    // llvmpipe; here it fails at once (a missing folder) and its line shows
    // that it ran after the slice run.
    test::ProgrammLauf lauf = test::starteProgramm(
        ordner.pfad(), {"--oeffne", "dvt", "--film", "fahrt.MP4", "--drehfilm", "fehlt/drehung.mp4", "--beenden"},
        true, 600);
    EXPECT_EQ(lauf.status, 2);
    ASSERT_TRUE(lauf.ausgabe.find("Metal true") != std::string::npos) << lauf.ausgabe;
    EXPECT_EQ(bericht(lauf.ausgabe),
              "Film: fertig\nDrehfilm: Der Film konnte nicht geschrieben werden. Der Ordner oder die Datei existiert "
              "nicht.\n");
    test::erwarteFilm(ordner / "fahrt.MP4", 1920, h, plan.bilder, rate);

    // Without the GPU: the slice run from the CPU, its line free of the
    // image step's message; the turn is not started, prints nothing, and
    // the run still ends.
    lauf = test::starteProgramm(ordner.pfad(),
                                {"--oeffne", "dvt", "--ohne-metal", "--bild", "fehlt/bild.png", "--film", "cpu.mp4",
                                 "--drehfilm", "keine.mp4", "--beenden"},
                                true, 300);
    EXPECT_EQ(lauf.status, 2);
    EXPECT_TRUE(lauf.ausgabe.find("Metal false") != std::string::npos) << lauf.ausgabe;
    EXPECT_EQ(bericht(lauf.ausgabe), "Bild: Das Bild konnte nicht gespeichert werden. Der Ordner oder die Datei existiert nicht.\n"
                                     "Film: fertig\n");
    test::erwarteFilm(ordner / "cpu.mp4", 1920, h, plan.bilder, rate);
    EXPECT_FALSE(fs::exists(ordner / "keine.mp4"));

    // A film that cannot be written reports why.
    fs::create_directory(ordner / "ordner.mp4");
    lauf = test::starteProgramm(ordner.pfad(), {"--oeffne", "dvt", "--film", "ordner.mp4", "--beenden"}, true, 300);
    EXPECT_EQ(lauf.status, 2);
    EXPECT_EQ(bericht(lauf.ausgabe), "Film: Der Film konnte nicht geschrieben werden. Das Ziel ist keine MP4-Datei.\n");
}

}  // namespace
}  // namespace kavoskop
