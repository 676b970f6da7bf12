// The film commands of the model without a display (CPU frames): the
// question for the file, the background job with its progress and message,
// and the refusals.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "dateiantwort.hpp"
#include "filmpruefung.hpp"
#include "model/modell.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "testhilfen.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

// 40 x 30 x 12 voxels rising along every axis.
std::unique_ptr<Modell> mitVolumen() {
    auto vol = std::make_shared<Volumen>(40, 30, 12, 0.5, 0.5, 1.0);
    // The index runs fastest along x, then y, then z, with 40 * 30 = 1200 voxels per slice. Voxel
    // (5, 7, 3) has index 5 + 280 + 3600 = 3885 and the value 50 + 140 + 150 = 340. The largest
    // value, 390 + 580 + 550 = 1520, fits into int16_t.
    for (int64_t i = 0; i < vol->anzahl(); ++i)
        vol->v[i] = static_cast<int16_t>(i % 40 * 10 + i / 40 % 30 * 20 + i / 1200 * 50);
    vol->berechneFenster();
    auto m = std::make_unique<Modell>(Befehlszeile({"kavoskop"}));
    // The model takes over the pointer here, so the values and the window must be finished before.
    m->setzeVol(std::move(vol));
    return m;
}

// Exports a koronal run, moves the point while the job is running, then checks the progress, the
// file's format and the picture content of one frame.
TEST(ModellFilm, SchreibtDieFahrtImHintergrundMitFortschritt) {
    const test::TempOrdner ordner;
    auto m = mitVolumen();
    m->setzePunkt({5, 7, 3});
    std::vector<double> fortschritt;
    // Records a value only when it differs from the last one, since the signal also reports other
    // changes. A step backwards would still be recorded and break the sorted order checked below.
    QObject::connect(m.get(), &Modell::geaendert, [&] {
        if (fortschritt.empty() || fortschritt.back() != m->fortschritt()) fortschritt.push_back(m->fortschritt());
    });
    int danach = 0;
    m->filmExportieren(Ebene::koronal, ordner / "fahrt.mp4", [&] { ++danach; });
    ASSERT_TRUE(m->arbeit());
    EXPECT_EQ(m->arbeit()->toStdString(), "Film wird geschrieben");
    // Later changes do not reach the film: it shows the state at the start.
    m->setzePunkt({0, 0, 0});
    test::warteAufArbeit(*m);
    EXPECT_EQ(danach, 1);
    EXPECT_FALSE(m->meldung());
    ASSERT_FALSE(fortschritt.empty());
    EXPECT_EQ(fortschritt.front(), 0.0);
    EXPECT_EQ(fortschritt.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fortschritt.begin(), fortschritt.end()));

    // A koronal run over 30 rows: 30 frames at 10 per second, 1920 wide.
    const test::FilmDaten d = test::liesFilm(ordner / "fahrt.mp4");
    const FelderReihe reihe = felderReihe(*m->vol(), 1920);
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.profil, "High");
    EXPECT_EQ(d.breite, 1920);
    EXPECT_EQ(d.hoehe, reihe.h);
    EXPECT_EQ(d.bilder, 30);
    // As many key frames as frames: each picture can be decoded without its neighbours.
    EXPECT_EQ(d.schluesselbilder, 30);
    EXPECT_EQ(d.bildrate, "10/1");

    // Frame 10 shows row 10 through the point of the start.
    const auto bilder = test::entpackeFilm(ordner / "fahrt.mp4", 1920, static_cast<int>(reihe.h));
    // Must stop the test on a mismatch, because frame 10 is indexed below.
    ASSERT_EQ(bilder.size(), 30u);
    const auto fenster = m->fenster();
    // Renders the expected row of planes on the CPU with the model's grey window. The film is
    // lossy, so frames are compared by signal-to-noise ratio and not byte for byte.
    const auto reiheDurch = [&](Punkt p) {
        return test::bgraVon(*dreiEbenen(*m->vol(), p, fenster.first, fenster.second, true, 1920));
    };
    // The run replaces only y by the frame number; x = 5 and z = 3 come from the point at the
    // start. The second picture uses x = 0 and z = 0 from the later change and must stay clearly
    // different.
    EXPECT_GE(test::psnr(bilder[10], reiheDurch({5, 10, 3})), 35);
    EXPECT_LT(test::psnr(bilder[10], reiheDurch({0, 10, 0})), 35);
}

TEST(ModellFilm, FragtNachDemZielUndTutNichtsBeimAbbruch) {
    const test::TempOrdner ordner;
    auto m = mitVolumen();
    test::DateiAntwort antwort(*m);
    int danach = 0;
    // Without a path the model asks for one. No answer is set yet, which counts as cancelling: no
    // job starts and the callback is not run.
    for (Ebene e : alleEbenen) m->filmExportieren(e, std::nullopt, [&] { ++danach; });
    EXPECT_FALSE(m->arbeit());
    ASSERT_EQ(antwort.fragen.size(), 3u);
    const char* namen[] = {"DVT Fahrt axial.mp4", "DVT Fahrt koronal.mp4", "DVT Fahrt sagittal.mp4"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Dateifrage& f = antwort.fragen[i];
        EXPECT_EQ(f.art, Dateifrage::Art::speichern);
        EXPECT_EQ(f.vorschlag.toStdString(), namen[i]);
        EXPECT_EQ(f.filter.toStdString(), "MP4-Film (*.mp4)");
        EXPECT_EQ(f.endung.toStdString(), "mp4");
    }
    // The turn needs the GPU path: no question without it.
    m->drehfilmExportieren(std::nullopt, [&] { ++danach; });
    EXPECT_EQ(antwort.fragen.size(), 3u);
    test::warteBis([] { return true; });
    EXPECT_EQ(danach, 0);
    EXPECT_FALSE(m->arbeit());

    // The chosen file is written.
    antwort.antwort = ordner / "gewaehlt.mp4";
    // With an answer set, the same call writes the file. A sagittal run has one frame for each of
    // the 40 columns.
    m->filmExportieren(Ebene::sagittal, std::nullopt, [&] { ++danach; });
    test::warteAufArbeit(*m);
    EXPECT_EQ(danach, 1);
    EXPECT_EQ(test::liesFilm(ordner / "gewaehlt.mp4").bilder, 40);
}

// A folder stands at the target, so writing must fail. The callback still runs exactly once, and
// the reason is left in the model's message.
TEST(ModellFilm, FehlerWirdZurMeldungUndDanachLaeuftTrotzdem) {
    const test::TempOrdner ordner;
    auto m = mitVolumen();
    fs::create_directory(ordner / "ordner.mp4");
    int danach = 0;
    m->filmExportieren(Ebene::axial, ordner / "ordner.mp4", [&] { ++danach; });
    test::warteAufArbeit(*m);
    EXPECT_EQ(danach, 1);
    ASSERT_TRUE(m->meldung());
    EXPECT_EQ(m->meldung()->toStdString(), "Der Film konnte nicht geschrieben werden. Das Ziel ist keine MP4-Datei.");
}

// A set makes the comparison independent of the order in which the directory lists its entries.
std::set<std::string> namenIn(const fs::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner)) namen.insert(e.path().filename().string());
    return namen;
}

std::string inhalt(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// Stopped in the middle of a long run (400 koronal rows, 400 frames): the
// film being written beside the target is removed, the earlier file at the
// target stays byte for byte, no message.
TEST(ModellFilm, AbbrechenMittenImFilmLaesstDieFruehereDateiStehen) {
    const test::TempOrdner ordner;
    auto vol = std::make_shared<Volumen>(24, 400, 8, 0.5, 0.5, 1.0);
    // Rises by 40 along x and by 1 along y, and is the same in every slice: x = 2, y = 3 gives 83.
    // The 400 rows give the koronal run its 400 frames.
    for (int64_t i = 0; i < vol->anzahl(); ++i) vol->v[i] = static_cast<int16_t>(i % 24 * 40 + i / 24 % 400);
    vol->berechneFenster();
    Modell m(Befehlszeile({"kavoskop"}));
    m.setzeVol(std::move(vol));
    const fs::path ziel = ordner / "fahrt.mp4";
    { std::ofstream(ziel, std::ios::binary) << "der fruehere Film"; }

    std::optional<std::set<std::string>> beimAbbruch;
    QObject::connect(&m, &Modell::geaendert, [&] {
        // Cancels once, at the first progress above zero. The names are stored before abbrechen()
        // is called, so a change signalled from within that call returns here at once.
        if (beimAbbruch || !m.arbeit() || m.fortschritt() <= 0) return;
        beimAbbruch = namenIn(ordner.pfad());
        EXPECT_TRUE(m.abbrechbar());
        m.abbrechen();
    });
    int danach = 0;
    m.filmExportieren(Ebene::koronal, ziel, [&] { ++danach; });
    test::warteAufArbeit(m);
    ASSERT_TRUE(beimAbbruch) << "the film ended before its first frame was reported";
    EXPECT_EQ(beimAbbruch->size(), 2u) << "the new film is written beside the earlier one";
    // Progress stays where the job stopped; a value of 0.5 or more would mean that the run went on
    // long after the request.
    EXPECT_LT(m.fortschritt(), 0.5);
    EXPECT_EQ(danach, 1);
    EXPECT_FALSE(m.meldung());
    EXPECT_FALSE(m.abbrechbar());
    EXPECT_EQ(inhalt(ziel), "der fruehere Film");
    EXPECT_EQ(namenIn(ordner.pfad()), std::set<std::string>{"fahrt.mp4"});

    // A new name: nothing is left at all.
    test::AbbruchBeimStart abbruch(m);
    // The handler above stays connected but does nothing now, because beimAbbruch is already set.
    // This call also shows that the callback may be left out.
    m.filmExportieren(Ebene::axial, ordner / "neu.mp4");
    test::warteAufArbeit(m);
    EXPECT_FALSE(m.meldung());
    EXPECT_EQ(namenIn(ordner.pfad()), std::set<std::string>{"fahrt.mp4"});
}

// The callbacks add 1, 10 and 100, so the sum shows which of them ran. It must stay 1: neither the
// call during a running job nor the one without a volume may run its callback or leave a file.
TEST(ModellFilm, VerweigertOhneVolumenUndWaehrendEinerArbeit) {
    const test::TempOrdner ordner;
    auto m = mitVolumen();
    int danach = 0;
    m->filmExportieren(Ebene::axial, ordner / "erster.mp4", [&] { ++danach; });
    ASSERT_TRUE(m->arbeit());
    m->filmExportieren(Ebene::axial, ordner / "zweiter.mp4", [&] { danach += 10; });
    test::warteAufArbeit(*m);
    EXPECT_EQ(danach, 1);

    auto leer = std::make_unique<Modell>(Befehlszeile({"kavoskop"}));
    leer->filmExportieren(Ebene::axial, ordner / "ohne.mp4", [&] { danach += 100; });
    EXPECT_FALSE(leer->arbeit());
    test::warteBis([] { return true; });
    EXPECT_EQ(danach, 1);
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner.pfad())) namen.insert(e.path().filename().string());
    EXPECT_EQ(namen, std::set<std::string>{"erster.mp4"});
}

}  // namespace
}  // namespace kavoskop
