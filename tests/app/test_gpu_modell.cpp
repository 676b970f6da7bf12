// The model with the real renderer (llvmpipe under xvfb-run): a load puts
// the volume on the GPU, a discarded region clears the renderer's mask, and
// the image export asks for its file.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "model/modell.hpp"
#include "dateiantwort.hpp"
#include "export/video.hpp"
#include "render/zeichner.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

// One model with a 16 x 12 x 8 volume loaded, for all tests here.
class GpuModell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner.emplace();
        test::schreibeSerie(test::rampe16x12x8(), *ordner / "dvt");
        modell = new Modell(Befehlszeile({"kavoskop"}));
        modell->setzeGrafik(Zeichner::shared());
        modell->oeffnen(*ordner / "dvt");
        test::warteAufArbeit(*modell);
    }
    static void TearDownTestSuite() {
        delete modell;
        modell = nullptr;
        ordner.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(modell->vol()) << "load failed";
        ASSERT_TRUE(modell->metal()) << "the renderer did not take the volume; run under xvfb-run";
        zeichner = Zeichner::shared();
        ASSERT_NE(zeichner, nullptr);
        modell->setzeMeldung(std::nullopt);
    }

    static inline Modell* modell = nullptr;
    static inline std::optional<test::TempOrdner> ordner;
    Zeichner* zeichner = nullptr;
};

TEST_F(GpuModell, VerworfenesGebietLeertDieMaskeDesZeichners) {
    const Volumen& v = *modell->vol();
    const std::vector<Feld> felder{Feld{Feldmodus::axial, {0, 0, 64, 48}, 4}};
    // The snapshot always asks for the mask here, so the image shows which
    // mask the renderer holds: its own empty one, or the region.
    const auto bild = [&] {
        Zustand z = modell->zustand();
        z.markieren = true;
        z.maske = true;
        z.kreuz = false;
        return zeichner->bild(64, 48, felder, z);
    };
    ASSERT_TRUE(zeichner->setzeMaske(nullptr));
    const auto leer = bild();
    ASSERT_TRUE(leer);

    struct Fall {
        const char* name;
        std::function<void()> aktion;
        bool verworfen;
    };
    const std::vector<Fall> faelle{
        {"markierungLoeschen", [] { modell->markierungLoeschen(); }, true},
        {"segLo geaendert", [] { modell->setzeSegLo(modell->segLo() + 1); }, true},
        {"segHi geaendert", [] { modell->setzeSegHi(modell->segHi() - 1); }, true},
        {"segLo gleich", [] { modell->setzeSegLo(modell->segLo()); }, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A region over the whole volume, on the GPU and in the model.
        GrosserPuffer<uint8_t> puffer(static_cast<std::size_t>(v.anzahl()));
        std::fill(puffer.daten(), puffer.daten() + puffer.anzahl(), uint8_t{255});
        auto maske = std::make_shared<Maske>(std::move(puffer));
        ASSERT_TRUE(zeichner->setzeMaske(maske.get()));
        modell->setzeMarkieren(true);
        modell->setzeGebiet(true);
        modell->maske = maske;
        const auto mit = bild();
        ASSERT_TRUE(mit);
        ASSERT_NE(*mit, *leer) << "the region must tint the plane";

        f.aktion();
        EXPECT_EQ(modell->gebiet(), !f.verworfen);
        EXPECT_EQ(modell->maske != nullptr, !f.verworfen);
        const auto danach = bild();
        ASSERT_TRUE(danach);
        EXPECT_EQ(*danach, f.verworfen ? *leer : *mit);
    }
}

// The save dialog proposes the name of the image kind; cancelling writes
// nothing and says nothing, confirming writes the chosen file, a typed name
// without extension as a .png file.
TEST_F(GpuModell, SpeicherdialogSchlaegtDenNamenVor) {
    struct Fall {
        bool dreiD;
        QString vorschlag;
        std::optional<std::string> eingabe;  // chosen name; absent: cancel
        std::string datei;                   // the file expected afterwards
    };
    const std::vector<Fall> faelle{
        {false, "DVT drei Ebenen.png", std::nullopt, ""},
        {true, "DVT 3D.png", std::nullopt, ""},
        {false, "DVT drei Ebenen.png", "gewaehlt.png", "gewaehlt.png"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.vorschlag.toStdString() + " -> " + f.eingabe.value_or("abgebrochen"));
        const auto vorher = std::distance(std::filesystem::directory_iterator(ordner->pfad()), {});
        test::DateiAntwort antwort(*modell);
        if (f.eingabe) antwort.antwort = *ordner / *f.eingabe;
        modell->bildExportieren(f.dreiD, std::nullopt);
        ASSERT_EQ(antwort.fragen.size(), 1u);
        EXPECT_EQ(antwort.fragen[0].art, Dateifrage::Art::speichern);
        EXPECT_EQ(antwort.fragen[0].vorschlag, f.vorschlag);
        EXPECT_EQ(antwort.fragen[0].filter, "PNG-Bild (*.png)");
        EXPECT_EQ(antwort.fragen[0].endung, "png");
        EXPECT_FALSE(modell->meldung().has_value());
        const auto nachher = std::distance(std::filesystem::directory_iterator(ordner->pfad()), {});
        EXPECT_EQ(nachher, vorher + (f.datei.empty() ? 0 : 1));
        if (!f.datei.empty()) {
            EXPECT_EQ(QImageReader(QString::fromStdString((*ordner / f.datei).string())).size().width(), 2880);
            std::filesystem::remove(*ordner / f.datei);
        }
    }
}

// A model whose volume the renderer does not hold (equal voxels, another
// volume): the slice run takes CPU frames, the turn fails before writing.
TEST_F(GpuModell, FilmeOhneDasVolumenImRenderer) {
    Modell anderes(Befehlszeile({"kavoskop", "--ohne-metal"}));
    anderes.oeffnen(*ordner / "dvt");
    test::warteAufArbeit(anderes);
    ASSERT_TRUE(anderes.vol());
    ASSERT_FALSE(zeichner->haelt(*anderes.vol()));
    anderes.setzeMetal(true);
    const test::TempOrdner hier;
    const std::pair<const char*, std::function<void(Abschluss<std::filesystem::path>)>> filme[] = {
        {"Fahrt", [&](auto fertig) { anderes.filmExportieren(Ebene::axial, hier / "fahrt.mp4", std::move(fertig)); }},
        {"Drehung", [&](auto fertig) { anderes.drehfilmExportieren(hier / "drehung.mp4", std::move(fertig)); }},
    };
    std::vector<std::optional<QString>> fehler;
    for (const auto& [name, film] : filme) {
        SCOPED_TRACE(name);
        bool fertig = false;
        film([&](Ausgang<std::filesystem::path> a) {
            fehler.push_back(a.fehler());
            fertig = true;
        });
        ASSERT_TRUE(anderes.arbeit());
        test::warteAufArbeit(anderes);
        ASSERT_TRUE(fertig);
    }
    ASSERT_EQ(fehler.size(), 2u);
    EXPECT_FALSE(fehler[0]);
    EXPECT_GT(std::filesystem::file_size(hier / "fahrt.mp4"), 0u);
    EXPECT_EQ(fehler[1].value_or("").toStdString(),
              std::string("Der Film konnte nicht geschrieben werden. ") + filmText::kein3D);
    EXPECT_FALSE(std::filesystem::exists(hier / "drehung.mp4"));
}

// The program's end while a film renders its frames on this thread: the
// pool's worker waits for this thread, and the application's end waits for
// the pool. Running the loop until the job ends lets both finish.
TEST_F(GpuModell, ProgrammendeWartetDenFilmAb) {
    const auto ziel = *ordner / "ende.mp4";
    modell->filmExportieren(Ebene::axial, ziel, {});
    ASSERT_TRUE(modell->arbeit());
    modell->arbeitAbwarten();
    EXPECT_FALSE(modell->arbeit());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000)) << "a worker still waits";
    EXPECT_FALSE(modell->meldung());
    EXPECT_GT(std::filesystem::file_size(ziel), 0u);
    std::filesystem::remove(ziel);
}

// Both films stopped on the GPU path: the earlier file at the target stays
// byte for byte and nothing is left beside it.
TEST_F(GpuModell, AbgebrocheneFilmeLassenDieFruehereDateiStehen) {
    const test::TempOrdner hier;
    const auto ziel = hier / "film.mp4";
    const std::string frueher = "der fruehere Film";
    std::ofstream(ziel, std::ios::binary) << frueher;
    const auto inhalt = [&] {
        std::ifstream ein(ziel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
    };
    const test::AbbruchBeimStart abbruch(*modell);
    const std::pair<const char*, std::function<void()>> filme[] = {
        {"Fahrt", [&] { modell->filmExportieren(Ebene::axial, ziel, {}); }},
        {"Drehung", [&] { modell->drehfilmExportieren(ziel, {}); }},
    };
    for (const auto& [name, film] : filme) {
        SCOPED_TRACE(name);
        film();
        ASSERT_TRUE(modell->arbeit());
        test::warteAufArbeit(*modell);
        EXPECT_FALSE(modell->meldung());
        EXPECT_EQ(inhalt(), frueher);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hier.pfad()), {}), 1);
    }
}

// A volume wider than the GPU's 3-D textures stays on the CPU paths: no
// `metal`, and the GPU notice for the user.
TEST(GpuModellZuBreit, VolumenBleibtAufDerCpu) {
    ASSERT_NE(Zeichner::shared(), nullptr) << "run under xvfb-run";
    const test::TempOrdner ordner;
    test::Serie s;
    s.nx = 2049;
    s.ny = 2;
    s.nz = 3;
    s.wert = [](int64_t x, int64_t, int64_t z) { return static_cast<int16_t>(x % 7 + 100 * z); };
    test::schreibeSerie(s, ordner / "dvt");
    Modell m(Befehlszeile({"kavoskop"}));
    m.setzeGrafik(Zeichner::shared());
    m.oeffnen(ordner / "dvt");
    test::warteAufArbeit(m);
    ASSERT_TRUE(m.vol());
    EXPECT_EQ(m.vol()->nx, 2049);
    EXPECT_FALSE(m.metal());
    EXPECT_EQ(m.meldung(), QString::fromUtf8(gpuHinweis));
}

TEST(GpuModellOhneVolumen, BildexportTutNichts) {
    Modell leer(Befehlszeile({"kavoskop"}));
    const test::TempOrdner ordner;
    const auto ziel = ordner / "bild.png";
    // Without a volume nothing is asked either.
    const test::DateiAntwort antwort(leer);
    leer.bildExportieren(false, std::nullopt);
    leer.bildExportieren(true, ziel);
    EXPECT_TRUE(antwort.fragen.empty());
    EXPECT_FALSE(std::filesystem::exists(ziel));
    EXPECT_FALSE(leer.meldung().has_value());
}

}  // namespace
}  // namespace kavoskop
