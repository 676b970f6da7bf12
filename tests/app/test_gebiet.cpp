// The marking commands of the model (growing a region, the region query, the
// STL export) without a display, and the switches "--saat" and "--stl" of the
// real program on Qt's offscreen platform.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "../surface/hilfen.hpp"
#include "model/modell.hpp"
#include "dateiantwort.hpp"
#include "programmlauf.hpp"
#include "scan/netz_lesen.hpp"
#include "surface/maske.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

using test::warteBis;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string nichtImBereich =
    "Die angeklickte Stelle liegt nicht im markierten Grauwertbereich. Bitte den Bereich anpassen oder eine "
    "Stelle wählen, die orange markiert ist.";
const std::string zuWenigGrafikspeicher = "Für die Markierung reicht der Grafikspeicher nicht.";
const std::string leerOderZuGross =
    "Die Markierung ist leer oder zu groß für ein STL. Bitte den Bereich enger fassen oder ein Gebiet wählen.";
const std::string nichtGeschrieben = "Die STL-Datei konnte nicht geschrieben werden. ";

// Lets queued completions run, for checks that nothing happens.
void laufeEreignisse() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
}

// 12 x 10 x 8 voxels, background 0, two blocks of 3 x 4 x 4 voxels that do
// not touch: A of value 1000 at x 1..3, B of value 1200 at x 7..9 (y 2..5,
// z 2..5). Spacings differ per axis so a swapped axis shows.
std::shared_ptr<Volumen> zweiBloecke() {
    auto v = test::volumen(12, 10, 8, 0, 0.5, 0.25, 0.75);
    for (int64_t z = 2; z <= 5; ++z)
        for (int64_t y = 2; y <= 5; ++y)
            for (int64_t x = 1; x <= 3; ++x) {
                test::wert(*v, x, y, z) = 1000;
                test::wert(*v, x + 6, y, z) = 1200;
            }
    return v;
}
constexpr double blockMM3 = 3 * 4 * 4 * 0.5 * 0.25 * 0.75;
constexpr double mittenMM3 = 2 * 3 * 3 * 0.5 * 0.25 * 0.75;

// The region of block A as the model would hold it.
std::shared_ptr<const Maske> maskeA(const Volumen& v) {
    GrosserPuffer<uint8_t> puffer(static_cast<std::size_t>(v.anzahl()));
    for (int64_t i = 0; i < v.anzahl(); ++i) puffer.daten()[i] = v.v[i] == 1000 ? 255 : 0;
    return std::make_shared<const Maske>(std::move(puffer));
}

Befehlszeile ohneSchalter() { return Befehlszeile({"kavoskop"}); }

// A model with the volume loaded and the range marked.
std::unique_ptr<Modell> markiert(double lo, double hi) {
    auto m = std::make_unique<Modell>(ohneSchalter());
    m->setzeVol(zweiBloecke());
    m->setzeMarkieren(true);
    m->setzeSegLo(lo);
    m->setzeSegHi(hi);
    return m;
}

std::vector<uint8_t> bytes(const fs::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

// The STL file read back with corners that coincide welded into one vertex,
// so that the shared closedness check sees the connectivity.
Netz gelesen(const fs::path& pfad) {
    const auto daten = bytes(pfad);
    auto roh = leseSTLBinaer(daten);
    if (!roh) throw std::runtime_error("not a binary STL: " + pfad.string());
    std::map<std::array<float, 3>, uint32_t> nummer;
    NetzListe<glm::vec3> punkte;
    NetzListe<uint32_t> index;
    for (uint32_t i : roh->index) {
        const glm::vec3 p = roh->punkte[i];
        const auto [it, neu] = nummer.try_emplace({p.x, p.y, p.z}, static_cast<uint32_t>(punkte.size()));
        if (neu) punkte.push_back(p);
        index.push_back(it->second);
    }
    return Netz(std::move(punkte), std::move(index));
}

// Exports and waits for the completion; true when `danach` ran.
bool exportiere(Modell& m, const fs::path& ziel) {
    bool fertig = false;
    m.stlExportieren(ziel, [&] { fertig = true; });
    if (!m.arbeit()) return false;
    EXPECT_EQ(*m.arbeit(), "STL wird geschrieben");
    warteBis([&] { return fertig; });
    EXPECT_FALSE(m.arbeit());
    return fertig;
}

// The same with a receiver of the outcome: the model's message stays as it was.
std::optional<Ausgang<Modell::STLBericht>> exportiereMitAusgang(Modell& m, const fs::path& ziel) {
    const auto meldungVorher = m.meldung();
    std::optional<Ausgang<Modell::STLBericht>> ausgang;
    m.stlExportieren(ziel, [&](Ausgang<Modell::STLBericht> a) { ausgang = std::move(a); });
    if (!m.arbeit()) return std::nullopt;
    warteBis([&] { return ausgang.has_value(); });
    EXPECT_EQ(m.meldung(), meldungVorher);
    return ausgang;
}

// ---- STL export ---------------------------------------------------------------

TEST(ModellSTLExport, SchreibtGeschlosseneFlaecheDesBereichsOderNurDesGebiets) {
    const test::TempOrdner ordner;
    auto m = markiert(1300, 900);  // either order

    const auto bereich = exportiereMitAusgang(*m, ordner / "bereich.stl");
    ASSERT_TRUE(bereich && bereich->wert());
    EXPECT_FALSE(bereich->meldung());
    EXPECT_EQ(bereich->wert()->stufe, 1);
    const int64_t beide = bereich->wert()->dreiecke;
    ASSERT_GT(beide, 0);
    EXPECT_EQ(fs::file_size(ordner / "bereich.stl"), 84u + 50u * static_cast<uint64_t>(beide));
    const Netz netz = gelesen(ordner / "bereich.stl");
    EXPECT_EQ(static_cast<int64_t>(netz.dreiecke()), beide);
    EXPECT_EQ(test::unpaarigeKanten(netz), 0u);
    // Outward normals give a positive volume. The dual surface lies between
    // the box of the blocks' voxel centres and the box of their voxels.
    const double volumen = test::umschlossenesVolumen(netz);
    EXPECT_GT(volumen, 2 * mittenMM3);
    EXPECT_LT(volumen, 2 * blockMM3);

    // With a region only block A is written, also when the region is
    // discarded right after the start: the export holds its own mask.
    m->setzeGebiet(true);
    m->maske = maskeA(*m->vol());
    std::optional<Ausgang<Modell::STLBericht>> nurA;
    m->stlExportieren(ordner / "gebiet.stl", [&](Ausgang<Modell::STLBericht> a) { nurA = std::move(a); });
    m->setzeSegLo(901);
    EXPECT_FALSE(m->maske);
    warteBis([&] { return nurA.has_value(); });
    ASSERT_TRUE(nurA->wert());
    EXPECT_FALSE(m->meldung());
    const Netz gebiet = gelesen(ordner / "gebiet.stl");
    EXPECT_EQ(static_cast<int64_t>(gebiet.dreiecke()), nurA->wert()->dreiecke);
    EXPECT_EQ(nurA->wert()->dreiecke, beide / 2) << "two equal blocks, one of them written";
    EXPECT_EQ(test::unpaarigeKanten(gebiet), 0u);
    EXPECT_NEAR(test::umschlossenesVolumen(gebiet), volumen / 2, 1e-3 * volumen);
    for (const glm::vec3& p : gebiet.punkte) EXPECT_LT(p.x, 3.0f) << "a corner of block B (x >= 3.5 mm)";

    // The same range again gives the same bytes.
    m->setzeSegLo(1300);
    ASSERT_TRUE(exportiere(*m, ordner / "nochmal.stl"));
    EXPECT_EQ(bytes(ordner / "nochmal.stl"), bytes(ordner / "bereich.stl"));
}

TEST(ModellSTLExport, LeereMarkierungSchreibtNichts) {
    const test::TempOrdner ordner;
    auto m = markiert(1001, 1199);
    // The outcome is the failure; the window's form shows it as the message.
    const auto ausgang = exportiereMitAusgang(*m, ordner / "leer.stl");
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->wert());
    EXPECT_EQ(ausgang->fehler().value_or("").toStdString(), leerOderZuGross);
    ASSERT_TRUE(exportiere(*m, ordner / "leer.stl"));
    ASSERT_TRUE(m->meldung());
    EXPECT_EQ(m->meldung()->toStdString(), leerOderZuGross);
    EXPECT_FALSE(fs::exists(ordner / "leer.stl"));

    // An empty region inside a filled range is just as empty.
    m->setzeSegLo(900);
    m->setzeSegHi(1300);
    m->setzeGebiet(true);
    GrosserPuffer<uint8_t> leer(static_cast<std::size_t>(m->vol()->anzahl()));
    std::fill_n(leer.daten(), leer.anzahl(), uint8_t{0});  // the buffer comes uninitialised
    m->maske = std::make_shared<const Maske>(std::move(leer));
    m->setzeMeldung(std::nullopt);
    ASSERT_TRUE(exportiere(*m, ordner / "leer.stl"));
    ASSERT_TRUE(m->meldung());
    EXPECT_EQ(m->meldung()->toStdString(), leerOderZuGross);
    EXPECT_FALSE(fs::exists(ordner / "leer.stl"));
}

TEST(ModellSTLExport, VerweigertOhneVolumenOhneMarkierungUndWaehrendEinerArbeit) {
    const test::TempOrdner ordner;
    struct Fall {
        const char* name;
        std::function<void(Modell&)> vorbereiten;
    };
    const std::vector<Fall> faelle{
        {"ohne Volumen", [](Modell& m) { m.setzeVol(nullptr); }},
        {"Markierung aus", [](Modell& m) { m.setzeMarkieren(false); }},
        {"Arbeit läuft", [](Modell& m) { m.setzeArbeit(QString("Film wird geschrieben")); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = markiert(900, 1300);
        f.vorbereiten(*m);
        const auto arbeitVorher = m->arbeit();
        bool gerufen = false;
        m->stlExportieren(ordner / "nie.stl", [&] { gerufen = true; });
        EXPECT_EQ(m->arbeit(), arbeitVorher);
        // Without a location nothing is asked either.
        const test::DateiAntwort antwort(*m);
        m->stlExportieren(std::nullopt, [&] { gerufen = true; });
        laufeEreignisse();
        EXPECT_TRUE(antwort.fragen.empty());
        EXPECT_FALSE(gerufen);
        EXPECT_FALSE(m->meldung());
        EXPECT_FALSE(fs::exists(ordner / "nie.stl"));
    }
}

// Without a location the model asks where to save: cancelled, nothing
// starts; an answer is written there.
TEST(ModellSTLExport, OhneZielFragtNachDemOrt) {
    const test::TempOrdner ordner;
    auto m = markiert(900, 1300);
    test::DateiAntwort antwort(*m);
    bool gerufen = false;
    m->stlExportieren(std::nullopt, [&] { gerufen = true; });
    ASSERT_EQ(antwort.fragen.size(), 1u);
    EXPECT_EQ(antwort.fragen[0].art, Dateifrage::Art::speichern);
    EXPECT_EQ(antwort.fragen[0].vorschlag, "DVT Markierung.stl");
    EXPECT_EQ(antwort.fragen[0].filter, "STL-Datei (*.stl)");
    EXPECT_EQ(antwort.fragen[0].endung, "stl");
    EXPECT_FALSE(m->arbeit());
    laufeEreignisse();
    EXPECT_FALSE(gerufen);

    antwort.antwort = ordner / "eigen.stl";
    m->stlExportieren(std::nullopt, [&] { gerufen = true; });
    ASSERT_TRUE(m->arbeit());
    warteBis([&] { return gerufen; });
    EXPECT_FALSE(m->meldung());
    ASSERT_TRUE(fs::exists(ordner / "eigen.stl"));
    EXPECT_GT(gelesen(ordner / "eigen.stl").dreiecke(), 0u);
}

// The file size limit stands in for a full disk: the earlier file stays.
TEST(ModellSTLExport, MisslungenesSchreibenLaesstFruehereDateiStehen) {
    const test::TempOrdner ordner;
    const fs::path ziel = ordner / "markierung.stl";
    auto m = markiert(1100, 1300);  // block B only
    ASSERT_TRUE(exportiere(*m, ziel));
    const auto alt = bytes(ziel);
    ASSERT_GT(alt.size(), 1024u);

    m->setzeSegLo(900);  // both blocks: twice the file
    rlimit vorher{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &vorher), 0);
    const auto altSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit knapp = vorher;
    knapp.rlim_cur = alt.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &knapp), 0);
    const bool fertig = exportiere(*m, ziel);
    ::setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, altSignal);

    ASSERT_TRUE(fertig);
    ASSERT_TRUE(m->meldung());
    EXPECT_EQ(m->meldung()->toStdString(), nichtGeschrieben + "Die Datei wäre zu groß für diesen Datenträger.");
    EXPECT_EQ(bytes(ziel), alt);
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 1)
        << "the temporary file is gone";
}

// Stopped: the earlier file stays byte for byte, nothing is left beside it,
// no message, and the outcome has neither a value nor a message.
TEST(ModellSTLExport, AbbrechenLaesstFruehereDateiStehen) {
    const test::TempOrdner ordner;
    const fs::path ziel = ordner / "markierung.stl";
    auto m = markiert(1100, 1300);
    ASSERT_TRUE(exportiere(*m, ziel));
    const auto alt = bytes(ziel);

    m->setzeSegLo(900);
    const test::AbbruchBeimStart abbruch(*m);
    ASSERT_TRUE(exportiere(*m, ziel));
    EXPECT_FALSE(m->meldung());
    const auto ausgang = exportiereMitAusgang(*m, ziel);
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->gelungen());
    EXPECT_FALSE(ausgang->meldung());
    EXPECT_EQ(bytes(ziel), alt);
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 1);
}

// Isolated voxels in a 3-D checkerboard: 12 triangles each, 6.75 million in
// all, more than one surface may have. Every 2 x 2 x 2 block averages to 500,
// so the coarse grid is one solid cube.
TEST(ModellSTLExport, ZuGrossesNetzWirdGroeberGeschriebenUndGemeldet) {
    const test::TempOrdner ordner;
    constexpr int64_t n = 104;
    auto v = test::volumen(n, n, n);
    for (int64_t z = 0; z < n; ++z)
        for (int64_t y = 0; y < n; ++y)
            for (int64_t x = 0; x < n; ++x) test::wert(*v, x, y, z) = (x + y + z) % 2 == 0 ? 1000 : 0;
    Modell m(ohneSchalter());
    m.setzeVol(v);
    m.setzeMarkieren(true);
    m.setzeSegLo(400);
    m.setzeSegHi(1000);
    ASSERT_TRUE(exportiere(m, ordner / "grob.stl"));
    const int64_t dreiecke = static_cast<int64_t>(gelesen(ordner / "grob.stl").dreiecke());
    ASSERT_GT(dreiecke, 0);
    EXPECT_LT(dreiecke, 6'000'000);
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(m.meldung()->toStdString(),
              "Das Netz wäre in voller Auflösung zu groß geworden und wurde mit 2-fach gröberem Raster geschrieben (" +
                  std::to_string(dreiecke) +
                  " Dreiecke). Für mehr Detail den Bereich enger fassen oder ein Gebiet wählen.");
    EXPECT_EQ(fs::file_size(ordner / "grob.stl"), 84u + 50u * static_cast<uint64_t>(dreiecke));
}

// ---- Region growing -------------------------------------------------------------

TEST(ModellSaeen, OhneVoraussetzungenEndetNurDieWahl) {
    struct Fall {
        const char* name;
        std::function<void(Modell&)> vorbereiten;
    };
    const std::vector<Fall> faelle{
        {"ohne Volumen", [](Modell& m) { m.setzeVol(nullptr); }},
        {"ohne Grafikkarte", [](Modell& m) { m.setzeMetal(false); }},
        {"Markierung aus", [](Modell& m) { m.setzeMarkieren(false); }},
        {"Arbeit läuft", [](Modell& m) { m.setzeArbeit(QString("Gebiet wird markiert")); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = markiert(900, 1300);
        m->setzeMetal(true);
        f.vorbereiten(*m);
        m->setzeGebietWaehlen(true);
        const auto arbeitVorher = m->arbeit();
        bool gerufen = false;
        m->saeen({2, 3, 3}, [&] { gerufen = true; });
        EXPECT_FALSE(m->gebietWaehlen());
        EXPECT_EQ(m->arbeit(), arbeitVorher);
        laufeEreignisse();
        EXPECT_FALSE(gerufen);
        EXPECT_FALSE(m->meldung());
        EXPECT_FALSE(m->gebiet());
    }
}

// Without a display there is no renderer: a grown region cannot be shown, so
// it is dropped with the message, while a seed out of range gets its own
// message. Either way an earlier region stays.
TEST(ModellSaeen, BereichAusSegLoUndSegHiGerundetUndOhneRendererKeinGebiet) {
    struct Fall {
        double segLo, segHi;
        Punkt saat;
        const std::string* meldung;
    };
    const Fall faelle[] = {
        {1300, 1100, {8, 3, 3}, &zuWenigGrafikspeicher},  // ends in either order
        {1199.5, 1200.4, {8, 3, 3}, &zuWenigGrafikspeicher},  // 1200 ... 1200
        {1200.5, 1300, {8, 3, 3}, &nichtImBereich},        // 1201 ...: 1200 is out
        {900, 1300, {5, 3, 3}, &nichtImBereich},           // background between the blocks
        {900, 1300, {12, 3, 3}, &nichtImBereich},          // beyond the last column
        {900, 1300, {2, -1, 3}, &nichtImBereich},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::to_string(f.segLo) + " " + std::to_string(f.segHi));
        auto m = markiert(f.segLo, f.segHi);
        m->setzeMetal(true);
        const auto frueher = maskeA(*m->vol());
        m->setzeGebiet(true);
        m->maske = frueher;
        m->setzeGebietWaehlen(true);
        bool gerufen = false;
        m->saeen(f.saat, [&] { gerufen = true; });
        EXPECT_FALSE(m->gebietWaehlen());
        ASSERT_TRUE(m->arbeit());
        EXPECT_EQ(*m->arbeit(), "Gebiet wird markiert");
        warteBis([&] { return gerufen; });
        EXPECT_FALSE(m->arbeit());
        ASSERT_TRUE(m->meldung());
        EXPECT_EQ(m->meldung()->toStdString(), *f.meldung);
        EXPECT_TRUE(m->gebiet());
        EXPECT_EQ(m->maske, frueher);
    }
}

TEST(ModellSaeen, NeuesVolumenWaehrendDesWachsensVerwirftDasErgebnis) {
    auto m = markiert(900, 1300);
    m->setzeMetal(true);
    bool gerufen = false;
    m->saeen({8, 3, 3}, [&] { gerufen = true; });
    ASSERT_TRUE(m->arbeit());
    m->setzeVol(zweiBloecke());  // another volume object with the same voxels
    warteBis([&] { return gerufen; });
    EXPECT_FALSE(m->arbeit());
    EXPECT_FALSE(m->meldung()) << "no trace of the dropped growth";
    EXPECT_FALSE(m->gebiet());
    EXPECT_FALSE(m->maske);
}

// Stopped: the earlier region stays as it was, without a message.
TEST(ModellSaeen, AbbrechenBehaeltDasFruehereGebiet) {
    auto m = markiert(900, 1300);
    m->setzeMetal(true);
    const auto frueher = maskeA(*m->vol());
    m->setzeGebiet(true);
    m->maske = frueher;
    const test::AbbruchBeimStart abbruch(*m);
    bool gerufen = false;
    m->saeen({8, 3, 3}, [&] { gerufen = true; });
    ASSERT_TRUE(m->arbeit());
    warteBis([&] { return gerufen; });
    EXPECT_FALSE(m->arbeit());
    EXPECT_FALSE(m->meldung());
    EXPECT_TRUE(m->gebiet());
    EXPECT_EQ(m->maske, frueher);
}

// ---- Region query and snapshot ----------------------------------------------------

TEST(ModellImGebiet, VoxelDesPunktsInDerMaske) {
    Modell m(ohneSchalter());
    EXPECT_FALSE(m.imGebiet({1.0f, 1.0f, 3.0f})) << "no volume";
    m.setzeVol(zweiBloecke());
    EXPECT_FALSE(m.imGebiet({1.0f, 1.0f, 3.0f})) << "no mask";
    m.maske = maskeA(*m.vol());
    // Block A covers [0.5, 2) x [0.5, 1.5) x [1.5, 4.5) mm.
    struct Fall {
        glm::vec3 p;
        bool drin;
    };
    const Fall faelle[] = {
        {{0.5f, 0.5f, 1.5f}, true},     {{1.99f, 1.49f, 4.49f}, true}, {{2.0f, 1.0f, 3.0f}, false},
        {{1.0f, 1.5f, 3.0f}, false},    {{1.0f, 1.0f, 4.5f}, false},  {{0.49f, 1.0f, 3.0f}, false},
        {{-0.1f, -0.1f, -0.1f}, false}, {{6.0f, 1.0f, 3.0f}, false},  {{1.0f, 1.0f, 6.0f}, false},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(m.imGebiet(f.p), f.drin) << f.p.x << ", " << f.p.y << ", " << f.p.z;
}

TEST(ModellZustand, GrauwertbereichWieBeimWachsenUndExport) {
    Modell m(ohneSchalter());
    m.setzeSegLo(40000);
    m.setzeSegHi(-40000.5);
    const Zustand z = m.zustand();
    EXPECT_EQ(z.segLo, -32768);
    EXPECT_EQ(z.segHi, 32767);
}

// ---- The program's switches, offscreen ------------------------------------------------

// The report after the summary line.
std::string nachZusammenfassung(const std::string& ausgabe) {
    const auto ende = ausgabe.find('\n');
    return ende == std::string::npos ? std::string() : ausgabe.substr(ende + 1);
}

TEST(ProgrammSTL, SchreibtDieMarkierungUndMeldetDieDreiecke) {
    const test::TempOrdner ordner;
    test::Serie s;
    s.nx = 8, s.ny = 8, s.nz = 10;
    s.wert = [](int64_t x, int64_t y, int64_t z) -> int16_t {
        return x >= 2 && x <= 5 && y >= 3 && y <= 5 && z >= 2 && z <= 7 ? 1000 : 0;
    };
    test::schreibeSerie(s, ordner / "dvt");

    const test::ProgrammLauf l = test::starteProgramm(
        ordner, {"--oeffne", "dvt", "--markieren", "500,1500", "--stl", "aus.STL", "--beenden"}, false);
    EXPECT_EQ(l.status, 0);
    const std::string bericht = nachZusammenfassung(l.ausgabe);
    ASSERT_TRUE(bericht.starts_with("STL: ") && bericht.ends_with(" Dreiecke\n")) << l.ausgabe;
    const std::string anzahl = bericht.substr(5, bericht.size() - 5 - 10);
    ASSERT_FALSE(anzahl.empty());
    ASSERT_EQ(anzahl.find_first_not_of("0123456789"), std::string::npos) << anzahl;
    EXPECT_EQ(test::vtkStlDreiecke(ordner, ordner / "aus.STL"), anzahl + "\n");
    EXPECT_EQ(fs::file_size(ordner / "aus.STL"), 84u + 50u * std::stoull(anzahl));

    // Each run: what is printed after the summary, and whether a file results.
    // Every one of them has a step that cannot run or fails: status 2.
    struct Fall {
        QStringList schalter;
        std::string bericht;
        bool datei;
    };
    const Fall faelle[] = {
        // No marking: the export refuses; the run goes on and ends.
        {{"--stl", "ohne.stl"}, "", false},
        {{"--markieren", "500,1500", "--stl", "falsch.txt"}, "", false},
        // A range above every value marks nothing, and the export says so.
        {{"--markieren", "1100,1500", "--stl", "leer.stl"}, "STL: Es ist nichts markiert, es gibt nichts zu schreiben.\n",
         false},
        // The image step's message was its own line; it is no result of the export.
        {{"--markieren", "500,1500", "--bild3d", "ohne-gpu.png", "--stl", "nach-bild.stl"},
         "Bild 3D: Das Bild konnte nicht gespeichert werden. Die 3D-Ansicht steht für dieses Volumen nicht zur "
         "Verfügung.\n" +
             bericht,
         true},
        // Region growing needs the GPU path: nothing happens, nothing is printed.
        {{"--markieren", "500,1500", "--saat", "50,50,50"}, "", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.schalter.join(' ').toStdString());
        const test::ProgrammLauf lauf =
            test::starteProgramm(ordner, QStringList{"--oeffne", "dvt"} + f.schalter + QStringList{"--beenden"}, false);
        EXPECT_EQ(lauf.status, 2);
        EXPECT_EQ(nachZusammenfassung(lauf.ausgabe), f.bericht);
        const auto stl = f.schalter.indexOf("--stl");
        if (stl >= 0) {
            EXPECT_EQ(fs::exists(ordner / f.schalter[stl + 1].toStdString()), f.datei);
        }
    }
}

}  // namespace
}  // namespace kavoskop
