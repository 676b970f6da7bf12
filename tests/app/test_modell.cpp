// The application model: change rules, computed values, the usage-notice
// setting, the background-job helper and the completion of a load.
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include "export/video.hpp"
#include "model/im_hintergrund.hpp"
#include "model/modell.hpp"
#include "render/grafik.hpp"
#include "scan/netz.hpp"
#include "surface/maske.hpp"
#include "surface/stl_schreiben.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

using test::nullVolumen;
using test::warteBis;

using namespace std::chrono_literals;

Befehlszeile ohneSchalter() { return Befehlszeile({"kavoskop"}); }

void bildeGebiet(Modell& m) {
    m.setzeGebiet(true);
    m.maske = std::make_shared<Maske>(GrosserPuffer<uint8_t>(8));
}

// ---- Change rules --------------------------------------------------------

// The tools in the order of `modi`, each with its bool setter.
struct Werkzeugschalter {
    Werkzeug werkzeug;
    void (Modell::*setze)(bool);
};
constexpr std::array<Werkzeugschalter, 4> schalter{{
    {Werkzeug::gebietWaehlen, &Modell::setzeGebietWaehlen},
    {Werkzeug::punkteSetzen, &Modell::setzePunkteSetzen},
    {Werkzeug::nachjustieren, &Modell::setzeNachjustieren},
    {Werkzeug::messen, &Modell::setzeMessen},
}};

std::array<bool, 4> modi(const Modell& m) {
    return {m.gebietWaehlen(), m.punkteSetzen(), m.nachjustieren(), m.messen()};
}

TEST(ModellRegeln, ArbeitsmodiSchliessenSichAus) {
    for (std::size_t vorher = 0; vorher < 4; ++vorher)
        for (std::size_t danach = 0; danach < 4; ++danach) {
            Modell m(ohneSchalter());
            (m.*schalter[vorher].setze)(true);
            m.setzeMessung(Messung{Ebene::axial, 1, glm::vec3(0.0f), glm::vec3(1.0f)});
            // Switching off another tool leaves the one that is on.
            (m.*schalter[(vorher + 1) % 4].setze)(false);
            EXPECT_EQ(m.werkzeug(), schalter[vorher].werkzeug) << vorher;
            (m.*schalter[danach].setze)(true);
            std::array<bool, 4> erwartet{};
            erwartet[danach] = true;
            EXPECT_EQ(modi(m), erwartet) << vorher << " -> " << danach;
            EXPECT_EQ(m.werkzeug(), schalter[danach].werkzeug) << vorher << " -> " << danach;
            // Switching on any other mode assigns false to `messen`; the
            // measurement stays on screen.
            EXPECT_TRUE(m.messung().has_value()) << vorher << " -> " << danach;
            // Switching off the one that is on leaves none.
            (m.*schalter[danach].setze)(false);
            EXPECT_EQ(m.werkzeug(), Werkzeug::keins) << vorher << " -> " << danach;
            EXPECT_EQ(modi(m), (std::array<bool, 4>{})) << vorher << " -> " << danach;
        }
}

TEST(ModellRegeln, MessenAusBehaeltMessungMarkierenAusBeendetGebietWaehlen) {
    Modell m(ohneSchalter());
    m.setzeMessen(true);
    m.setzeMessung(Messung{});
    m.setzeMessen(true);
    EXPECT_TRUE(m.messung());
    m.setzeMessen(false);
    EXPECT_TRUE(m.messung()) << "stays visible until a new one replaces it";

    m.setzeMarkieren(true);
    bildeGebiet(m);
    m.setzeGebietWaehlen(true);
    m.setzeMarkieren(true);
    EXPECT_TRUE(m.gebietWaehlen()) << "true keeps the mode";
    m.setzeMarkieren(false);
    EXPECT_FALSE(m.gebietWaehlen());
    EXPECT_TRUE(m.gebiet()) << "the region itself stays";
    EXPECT_TRUE(m.maske);
}

TEST(ModellRegeln, GeaenderterGrauwertbereichVerwirftDasGebiet) {
    Modell m(ohneSchalter());
    m.setzeSegLo(200);
    m.setzeSegHi(900);
    bildeGebiet(m);
    m.setzeSegLo(200);
    m.setzeSegHi(900);
    EXPECT_TRUE(m.gebiet());
    EXPECT_TRUE(m.maske);

    m.setzeSegLo(201);
    EXPECT_FALSE(m.gebiet());
    EXPECT_FALSE(m.maske);

    bildeGebiet(m);
    m.setzeSegHi(899);
    EXPECT_FALSE(m.gebiet());
    EXPECT_FALSE(m.maske);

    // NaN never equals itself: every assignment of NaN counts as a change.
    m.setzeSegLo(std::numeric_limits<double>::quiet_NaN());
    bildeGebiet(m);
    m.setzeSegLo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(m.gebiet());

    bildeGebiet(m);
    m.setzeGebietWaehlen(true);
    m.markierungLoeschen();
    EXPECT_FALSE(m.gebiet());
    EXPECT_FALSE(m.maske);
    EXPECT_FALSE(m.gebietWaehlen());
}

TEST(ModellRegeln, JedeZuweisungMeldetSichAuchBeiGleichemWert) {
    struct Fall {
        const char* name;
        std::function<void(Modell&)> tue;
        int meldungen;
    };
    const std::vector<Fall> faelle{
        {"kreuz gleich", [](Modell& m) { m.setzeKreuz(true); }, 1},
        {"punkt gleich", [](Modell& m) { m.setzePunkt({}); }, 1},
        {"meldung absent", [](Modell& m) { m.setzeMeldung(std::nullopt); }, 1},
        {"messen an: die anderen Modi mit aus", [](Modell& m) { m.setzeMessen(true); }, 1},
        {"messen aus", [](Modell& m) { m.setzeMessen(false); }, 1},
        {"gebietWaehlen an", [](Modell& m) { m.setzeGebietWaehlen(true); }, 1},
        {"markieren aus: gebietWaehlen", [](Modell& m) { m.setzeMarkieren(false); }, 2},
        {"segLo gleich", [](Modell& m) { m.setzeSegLo(0); }, 1},
        {"segLo anders ohne Gebiet", [](Modell& m) { m.setzeSegLo(5); }, 1},
        {"nicht veroeffentlicht", [](Modell& m) { m.vorherMatrix.reset(); m.maske.reset(); }, 0},
    };
    for (const Fall& f : faelle) {
        Modell m(ohneSchalter());
        int meldungen = 0;
        QObject::connect(&m, &Modell::geaendert, [&] { ++meldungen; });
        f.tue(m);
        EXPECT_EQ(meldungen, f.meldungen) << f.name;
    }
}

// ---- Computed values -------------------------------------------------------

TEST(ModellWerte, Fenster) {
    struct Fall {
        double helligkeit, kontrast, lo, hi;
    };
    Modell m(ohneSchalter());
    EXPECT_EQ(m.fenster(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(m.punktMM(), glm::vec3(0.0f));
    m.setzeVol(nullVolumen(0, 1000));
    for (const Fall& f : {Fall{0, 0, 0, 1000}, Fall{0, 0.5, 250, 750}, Fall{0.2, 0, -100, 900},
                          Fall{0, -0.5, -500, 1500}, Fall{1, 0, -500, 500}}) {
        m.setzeHelligkeit(f.helligkeit);
        m.setzeKontrast(f.kontrast);
        const auto [lo, hi] = m.fenster();
        EXPECT_NEAR(lo, f.lo, 1e-9) << f.helligkeit << " " << f.kontrast;
        EXPECT_NEAR(hi, f.hi, 1e-9) << f.helligkeit << " " << f.kontrast;
    }
}

TEST(ModellWerte, PunktMMInEinfacherGenauigkeit) {
    Modell m(ohneSchalter());
    m.setzeVol(nullVolumen(0, 1));
    m.setzePunkt({3, 2, 1});
    // Spacing converted to float first, then multiplied in float.
    EXPECT_EQ(m.punktMM(), glm::vec3(3.5f * 0.3f, 2.5f * 0.4f, 1.5f * 0.5f));
}

TEST(ModellWerte, Zustand) {
    Modell m(ohneSchalter());
    m.setzeSegLo(812.6);
    m.setzeSegHi(300.4);
    Zustand z = m.zustand();
    EXPECT_EQ(z.segLo, 300);
    EXPECT_EQ(z.segHi, 813);
    EXPECT_EQ(z.mipHi, Zustand{}.mipHi) << "no volume: the record's default";
    EXPECT_FALSE(z.scan);

    m.setzeSegLo(-2.5);
    m.setzeSegHi(2.5);
    z = m.zustand();
    EXPECT_EQ(z.segLo, -3) << "halves away from zero";
    EXPECT_EQ(z.segHi, 3);

    m.setzeVol(nullVolumen(0, 1000, 3000));
    m.setzeKontrast(0.5);  // window 250..750
    m.setzeGebiet(true);
    m.setzeKreuz(false);
    m.setzeNick(0.7);
    z = m.zustand();
    EXPECT_EQ(z.lo, 250);
    EXPECT_EQ(z.hi, 750);
    // 3000 on the map that takes 0..1000 to 250..750.
    EXPECT_DOUBLE_EQ(z.mipHi, 1750);
    EXPECT_TRUE(z.maske);
    EXPECT_FALSE(z.kreuz);
    EXPECT_EQ(z.nick, 0.7);

    auto netz = std::make_shared<Netz>(NetzListe<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                       NetzListe<uint32_t>{0, 1, 2});
    m.setzeScan(netz);
    m.setzeScanSichtbar(false);
    m.setzeAnsichtScan(true);
    m.setzeNickScan(-0.3);
    m.setzePunkteDVT({{1, 2, 3}});
    const glm::mat4 verschoben = glm::mat4(1.0f) + glm::mat4(glm::vec4(0), glm::vec4(0), glm::vec4(0), glm::vec4(5, 0, 0, 0));
    m.setzeScanMatrix(verschoben);
    z = m.zustand();
    ASSERT_TRUE(z.scan);
    EXPECT_FALSE(z.scan->sichtbar);
    EXPECT_TRUE(z.scan->nurScan);
    EXPECT_EQ(z.scan->nick, -0.3);
    EXPECT_EQ(z.scan->zoom, 1.0) << "the model's zoomScan, not the record's default";
    EXPECT_EQ(z.scan->punkteDVT, std::vector<glm::vec3>{glm::vec3(1, 2, 3)});
    EXPECT_EQ(z.scan->matrix, verschoben);
}

// ---- The usage notice -------------------------------------------------------

TEST(ModellHinweis, BestaetigungGiltFuerDieNaechstenStarts) {
    QSettings("Kavoskop", "Kavoskop").remove("hinweisBestaetigt-1");
    {
        Modell m(ohneSchalter());
        EXPECT_TRUE(m.hinweisOffen());
        EXPECT_FALSE(Modell(Befehlszeile({"kavoskop", "--beenden"})).hinweisOffen()) << "automated run";
        m.hinweisBestaetigen();
        EXPECT_FALSE(m.hinweisOffen());
    }
    // The next start reads the stored confirmation.
    EXPECT_FALSE(Modell(ohneSchalter()).hinweisOffen());
    QSettings("Kavoskop", "Kavoskop").remove("hinweisBestaetigt-1");
    EXPECT_TRUE(Modell(ohneSchalter()).hinweisOffen());
}

// ---- Background jobs ---------------------------------------------------------

TEST(ModellArbeit, AblaufErfolgUndFehler) {
    Modell m(ohneSchalter());
    std::vector<std::string> ablauf;
    // A move-only result, as region growing hands over its mask buffer.
    Modell::Auftrag<std::unique_ptr<int>> a;
    a.text = "Test läuft";
    a.art = Arbeitsart::gebiet;
    a.arbeit = [](const Fortschritt&) { return std::make_unique<int>(42); };
    a.beimEnde = [&] { ablauf.push_back(m.arbeit() ? "ende mit arbeit" : "ende ohne arbeit"); };
    a.anwenden = [&](std::unique_ptr<int> w) {
        ablauf.push_back((m.arbeit() ? "anwenden mit arbeit " : "anwenden ") + std::to_string(*w));
    };
    a.danach = [&] { ablauf.push_back("danach"); };
    ASSERT_TRUE(m.imHintergrund(a));
    EXPECT_EQ(m.arbeit(), QString("Test läuft"));
    EXPECT_EQ(m.arbeitsart(), Arbeitsart::gebiet);
    EXPECT_EQ(m.fortschritt(), 0);
    // Refused while the first one runs; its callbacks never run.
    auto zweiter = a;
    zweiter.danach = [&] { ablauf.push_back("zweiter"); };
    EXPECT_FALSE(m.imHintergrund(zweiter));
    warteBis([&] { return !m.arbeit(); }, 30s);
    EXPECT_EQ(ablauf, (std::vector<std::string>{"ende mit arbeit", "anwenden 42", "danach"}));
    EXPECT_FALSE(m.meldung());
    EXPECT_EQ(m.arbeitsart(), Arbeitsart::andere);

    ablauf.clear();
    a.arbeit = [](const Fortschritt&) -> std::unique_ptr<int> { throw std::runtime_error("Das ging schief."); };
    ASSERT_TRUE(m.imHintergrund(a));
    warteBis([&] { return !m.arbeit(); }, 30s);
    EXPECT_EQ(ablauf, (std::vector<std::string>{"ende mit arbeit", "danach"}));
    EXPECT_EQ(m.meldung(), QString("Das ging schief."));
}

// A job with a stop flag: "abbrechen" reaches it on its thread; it ends
// without its result and without a message, the completion callback runs.
// A job without one cannot be stopped.
TEST(ModellArbeit, AbbrechenEndetOhneErgebnisUndOhneMeldung) {
    Modell m(ohneSchalter());
    std::vector<std::string> ablauf;
    int meldungen = 0;
    QObject::connect(&m, &Modell::geaendert, [&] { ++meldungen; });
    std::atomic<bool> laeuft{false};
    Modell::Auftrag<int> a;
    a.text = "Test läuft";
    a.abbruch = std::make_shared<Abbruch>(false);
    // Waits for the stop, at most 30 s; then ends with a result the test would see.
    a.arbeit = [&laeuft, abbruch = a.abbruch](const Fortschritt&) {
        laeuft = true;
        for (int i = 0; i < 30000; ++i) {
            pruefeAbbruch(abbruch.get());
            std::this_thread::sleep_for(1ms);
        }
        return 1;
    };
    a.anwenden = [&](int w) { ablauf.push_back("anwenden " + std::to_string(w)); };
    a.danach = [&] { ablauf.push_back(m.arbeit() ? "danach mit arbeit" : "danach"); };
    ASSERT_TRUE(m.imHintergrund(a));
    EXPECT_TRUE(m.abbrechbar());
    EXPECT_FALSE(m.abbruchVerlangt());
    warteBis([&] { return laeuft.load(); }, 30s);

    meldungen = 0;
    m.abbrechen();
    EXPECT_EQ(meldungen, 1) << "observers learn of the request";
    EXPECT_TRUE(m.abbruchVerlangt());
    m.abbrechen();
    EXPECT_EQ(meldungen, 1) << "a second press changes nothing";
    // The job ends on its thread; the model learns of it on this one.
    EXPECT_TRUE(m.arbeit());
    warteBis([&] { return !m.arbeit(); }, 30s);
    EXPECT_EQ(ablauf, std::vector<std::string>{"danach"});
    EXPECT_FALSE(m.meldung());
    EXPECT_FALSE(m.abbrechbar());
    EXPECT_FALSE(m.abbruchVerlangt());

    // Without a flag: no stop offered, and a press does nothing.
    ablauf.clear();
    Modell::Auftrag<int> ohne;
    ohne.text = "Test läuft";
    ohne.arbeit = [](const Fortschritt&) { return 7; };
    ohne.anwenden = a.anwenden;
    ASSERT_TRUE(m.imHintergrund(ohne));
    EXPECT_FALSE(m.abbrechbar());
    m.abbrechen();
    EXPECT_FALSE(m.abbruchVerlangt());
    warteBis([&] { return !m.arbeit(); }, 30s);
    EXPECT_EQ(ablauf, std::vector<std::string>{"anwenden 7"});
    // No job at all: nothing to stop.
    meldungen = 0;
    m.abbrechen();
    EXPECT_EQ(meldungen, 0);
}

TEST(ModellArbeit, FortschrittWirdAusgeduenntUndKommtGeordnetAn) {
    Modell m(ohneSchalter());
    std::vector<double> gesehen;
    QObject::connect(&m, &Modell::geaendert, [&] {
        if (gesehen.empty() || gesehen.back() != m.fortschritt()) gesehen.push_back(m.fortschritt());
    });
    Modell::Auftrag<bool> a;
    a.text = "Test";
    // Two threads report overlapping, unordered values, as the loader's readers do.
    a.arbeit = [](const Fortschritt& f) {
        std::thread t([&] {
            for (int i = 0; i < 5000; i += 2) f(i / 5000.0);
        });
        for (int i = 1; i < 5000; i += 2) f(i / 5000.0);
        t.join();
        f(0.5);  // late and lower: dropped
        f(1.0);
        return true;
    };
    bool fertig = false;
    a.danach = [&] { fertig = true; };
    ASSERT_TRUE(m.imHintergrund(a));
    warteBis([&] { return fertig; }, 30s);
    ASSERT_FALSE(gesehen.empty());
    EXPECT_EQ(gesehen.back(), 1.0);
    EXPECT_LE(gesehen.size(), 252u);
    EXPECT_GE(gesehen.size(), 100u) << "thinned, not swallowed";
    for (std::size_t i = 1; i < gesehen.size(); ++i) {
        EXPECT_GT(gesehen[i], gesehen[i - 1]);
        if (gesehen[i] < 1.0) {
            EXPECT_GT(gesehen[i] - gesehen[i - 1], 0.004);
        }
    }
}

// ---- Opening a folder -----------------------------------------------------------

test::Serie kleineSerie() {
    test::Serie s;
    s.nz = 30;
    s.wert = [](int64_t x, int64_t y, int64_t z) -> int16_t {
        if (z < 3) return -1000;
        return static_cast<int16_t>(z < 9 ? 0 + x : 900 + y);
    };
    return s;
}

void lade(Modell& m, const std::filesystem::path& pfad) {
    m.oeffnen(pfad);
    warteBis([&] { return !m.laedt(); }, 30s);
}

TEST(ModellOeffnen, FrischGeladenerZustand) {
    const test::TempOrdner ordner;
    test::Serie s = kleineSerie();
    s.fehlt = 15;  // gives a notice
    test::schreibeSerie(s, ordner / "dvt");

    Modell m(ohneSchalter());
    // Leftovers of an earlier volume that a load must reset.
    m.setzeMarkieren(true);
    bildeGebiet(m);
    m.setzeMessen(true);
    m.setzeMessung(Messung{});
    m.setzeEingepasst(true);
    m.setzePunkteDVT({{1, 1, 1}});
    m.setzePunkteScan({{2, 2, 2}});
    m.vorherMatrix = glm::mat4(2.0f);
    m.setzeKannZurueck(true);
    m.setzeHelligkeit(0.4);
    m.setzeZoom(3);
    m.setzeMeldung(QString("alt"));

    m.oeffnen(ordner / "dvt");
    EXPECT_TRUE(m.laedt());
    EXPECT_EQ(m.arbeit(), QString("DVT wird geladen"));
    EXPECT_EQ(m.meldung(), QString("alt")) << "unchanged while loading";
    m.oeffnen(ordner / "anderer");  // refused while loading
    warteBis([&] { return !m.laedt(); }, 30s);

    ASSERT_TRUE(m.vol());
    const Volumen& v = *m.vol();
    EXPECT_EQ(v.nz, 29);
    EXPECT_FALSE(m.arbeit());
    EXPECT_EQ(m.fortschritt(), 1.0);
    EXPECT_FALSE(m.metal());
    EXPECT_FALSE(m.markieren());
    EXPECT_FALSE(m.gebiet());
    EXPECT_FALSE(m.maske);
    EXPECT_FALSE(m.messen());
    EXPECT_FALSE(m.messung());
    EXPECT_EQ(m.punkt(), (Punkt{2, 2, 14}));
    EXPECT_EQ(m.helligkeit(), 0);
    EXPECT_EQ(m.schwelle(), v.schwelleAuto);
    EXPECT_EQ(m.segLo(), v.schwelleAuto);
    EXPECT_EQ(m.segHi(), v.wertMax);
    EXPECT_EQ(m.nick(), 0.25);
    EXPECT_EQ(m.zoom(), 1.0);
    EXPECT_FALSE(m.eingepasst());
    EXPECT_TRUE(m.punkteDVT().empty());
    EXPECT_EQ(m.punkteScan().size(), 1u) << "the scan's own points stay";
    EXPECT_FALSE(m.vorherMatrix);
    EXPECT_FALSE(m.kannZurueck());
    EXPECT_FALSE(m.ansichtScan()) << "no scan loaded";
    ASSERT_EQ(v.hinweise.size(), 1u);
    EXPECT_EQ(m.meldung(), QString::fromStdString(v.hinweise[0]) + "\n\n" + gpuHinweis);
    EXPECT_EQ(v.hinweise.size(), 1u) << "the volume's own list is not changed";

    // A failing load keeps the volume and shows the loader's message.
    const auto vorher = m.vol();
    std::filesystem::create_directories(ordner / "leer");
    lade(m, ordner / "leer");
    EXPECT_EQ(m.vol(), vorher);
    EXPECT_EQ(m.meldung(), QString("In diesem Ordner wurden keine DICOM-Schichten gefunden."));

    // With a scan loaded, the fresh volume shows the scan alone.
    m.setzeScan(std::make_shared<Netz>(NetzListe<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                       NetzListe<uint32_t>{0, 1, 2}));
    lade(m, ordner / "dvt");
    EXPECT_TRUE(m.ansichtScan());
    EXPECT_TRUE(m.scan());
}

// The outcome goes to the completion as a value: the loader's message or the
// volume with its notices; a receiver gets it instead of `meldung`. The
// completion left for the next load is used once, by a load given none.
TEST(ModellOeffnen, AusgangGehtAnDenAbschluss) {
    const test::TempOrdner ordner;
    test::Serie s = kleineSerie();
    s.fehlt = 15;  // gives a notice
    test::schreibeSerie(s, ordner / "dvt");
    Modell m(Befehlszeile({"kavoskop", "--ohne-metal"}));
    std::vector<Ausgang<std::shared_ptr<const Volumen>>> ausgaenge;
    const auto empfaenger = [&](Ausgang<std::shared_ptr<const Volumen>> a) {
        // Reported after the job's end, with the model in its new state.
        EXPECT_FALSE(m.arbeit());
        EXPECT_FALSE(m.laedt());
        ausgaenge.push_back(std::move(a));
    };
    m.beimNaechstenLaden(empfaenger);

    lade(m, ordner / "gibt-es-nicht");
    ASSERT_EQ(ausgaenge.size(), 1u);
    EXPECT_FALSE(ausgaenge[0].gelungen());
    EXPECT_TRUE(ausgaenge[0].fehler().value_or("").contains("gibt-es-nicht"))
        << ausgaenge[0].fehler().value_or("").toStdString();
    EXPECT_FALSE(m.meldung()) << "a receiver reports it itself";

    // Used once: this load reports in the window's form.
    lade(m, ordner / "dvt");
    ASSERT_EQ(ausgaenge.size(), 1u);
    ASSERT_TRUE(m.vol());
    EXPECT_EQ(m.meldung(), QString::fromStdString(m.vol()->hinweise.at(0)));
    m.setzeMeldung(std::nullopt);

    m.oeffnen(ordner / "dvt", empfaenger);
    warteBis([&] { return !m.laedt(); }, 30s);
    ASSERT_EQ(ausgaenge.size(), 2u);
    ASSERT_TRUE(ausgaenge[1].wert());
    EXPECT_EQ(*ausgaenge[1].wert(), m.vol());
    // The CPU view was chosen: no word about the graphics card.
    EXPECT_EQ(ausgaenge[1].hinweis(), QString::fromStdString(m.vol()->hinweise.at(0)));
    EXPECT_FALSE(m.meldung());
    EXPECT_FALSE(m.metal());
}

// ---- The GPU's answers, without OpenGL ------------------------------------------

// Takes a volume, a mask and a scan, or refuses them ("not enough GPU
// memory") as told; keeps what it was given, and on which threads it was
// asked whether it holds a volume. Renders nothing.
class GrafikAttrappe : public Grafik {
public:
    bool nimmtVolumen = true, nimmtMaske = true, nimmtScan = true;
    std::vector<std::shared_ptr<const Volumen>> geladen;
    std::atomic<int> vorbereitet{0};
    std::vector<const Maske*> masken;
    std::vector<std::shared_ptr<const Netz>> scans;
    mutable std::vector<std::thread::id> haeltGefragt;
    std::atomic<int> gerendert{0};

    bool lade(const std::shared_ptr<const Volumen>& vol) override {
        geladen.push_back(vol);
        gehalten_ = nimmtVolumen ? vol : nullptr;
        return nimmtVolumen;
    }
    bool bereiteVor(const std::shared_ptr<const Volumen>&, const std::function<void(double)>&) override {
        ++vorbereitet;
        return false;
    }
    bool setzeMaske(const Maske* maske) override {
        masken.push_back(maske);
        return nimmtMaske || maske == nullptr;
    }
    bool setzeScan(std::shared_ptr<const Netz> netz) override {
        const bool nimmt = nimmtScan || netz == nullptr;
        scans.push_back(std::move(netz));
        return nimmt;
    }
    bool haelt(const Volumen& vol) const override {
        haeltGefragt.push_back(std::this_thread::get_id());
        return gehalten_.get() == &vol;
    }
    std::optional<std::vector<uint8_t>> rendere(int, int, const std::vector<Feld>&, const Zustand&) override {
        ++gerendert;
        return std::nullopt;
    }
    std::optional<QImage> bild(int, int, const std::vector<Feld>&, const Zustand&) override {
        ++gerendert;
        return std::nullopt;
    }

private:
    std::shared_ptr<const Volumen> gehalten_;
};

// A GPU that refuses the volume leaves the CPU view (`metal` false, the plane
// image from the CPU) and says so; who chose the CPU view ("--ohne-metal")
// hears nothing of it, and the GPU is not even asked.
TEST(ModellGrafik, VolumenZuGrossFuerDieGrafikkarte) {
    const test::TempOrdner ordner;
    test::schreibeSerie(kleineSerie(), ordner / "dvt");
    struct Fall {
        std::vector<std::string> argumente;
        bool nimmt;
        bool metal;
        std::optional<QString> hinweis;
    };
    const std::vector<Fall> faelle{
        {{"kavoskop"}, false, false, QString::fromUtf8(gpuHinweis)},
        {{"kavoskop"}, true, true, std::nullopt},
        {{"kavoskop", "--ohne-metal"}, false, false, std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.argumente.size() << " " << f.nimmt);
        GrafikAttrappe gpu;
        gpu.nimmtVolumen = f.nimmt;
        Modell m{Befehlszeile(f.argumente)};
        m.setzeGrafik(&gpu);
        lade(m, ordner / "dvt");
        ASSERT_TRUE(m.vol());
        EXPECT_EQ(m.metal(), f.metal);
        EXPECT_EQ(m.meldung(), f.hinweis);
        const bool gefragt = f.argumente.size() == 1;
        EXPECT_EQ(gpu.vorbereitet, gefragt ? 1 : 0);
        EXPECT_EQ(gpu.geladen, gefragt ? std::vector{m.vol()} : std::vector<std::shared_ptr<const Volumen>>{});

        // The 3-D image asks the GPU only when it holds the volume; on the
        // CPU path there is none.
        std::optional<QString> fehler;
        m.bildExportieren(true, ordner / "raum.png",
                          [&](const Ausgang<std::filesystem::path>& a) { fehler = a.fehler(); });
        EXPECT_EQ(gpu.gerendert, f.metal ? 1 : 0);
        EXPECT_TRUE(fehler.value_or("").endsWith(f.metal ? "Die Grafikkarte hat kein Bild geliefert."
                                                         : "Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung."))
            << fehler.value_or("").toStdString();
    }
}

// A mask or a scan the GPU refuses gives its message and leaves the model as
// it was; taken, the model hands the GPU its own mask and scan, and takes
// them back when it drops them.
TEST(ModellGrafik, MaskeUndScanOhneGrafikspeicher) {
    const test::TempOrdner ordner;
    test::schreibeSerie(kleineSerie(), ordner / "dvt");
    const Netz dreieck(NetzListe<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, NetzListe<uint32_t>{0, 1, 2});
    schreibeSTL(dreieck, ordner / "scan.stl");
    GrafikAttrappe gpu;
    Modell m(ohneSchalter());
    m.setzeGrafik(&gpu);
    lade(m, ordner / "dvt");
    ASSERT_TRUE(m.metal());

    const auto saeen = [&] {
        m.setzeMarkieren(true);
        m.setzeSegLo(0);
        m.setzeSegHi(2000);
        return test::ausgangVon<std::shared_ptr<const Maske>>(
            m, [&](auto empfaenger) { m.saeen({1, 1, 20}, empfaenger); });
    };
    gpu.nimmtMaske = false;
    auto maske = saeen();
    ASSERT_TRUE(maske);
    EXPECT_EQ(maske->fehler(), QString("Für die Markierung reicht der Grafikspeicher nicht."));
    EXPECT_FALSE(m.gebiet());
    EXPECT_FALSE(m.maske);
    gpu.nimmtMaske = true;
    maske = saeen();
    ASSERT_TRUE(maske && maske->gelungen());
    EXPECT_TRUE(m.gebiet());
    EXPECT_EQ(gpu.masken.back(), m.maske.get());
    m.markierungLoeschen();
    EXPECT_EQ(gpu.masken.back(), nullptr);

    const auto ladeScan = [&] {
        return test::ausgangVon<std::shared_ptr<const Netz>>(
            m, [&](auto empfaenger) { m.ladeScan(ordner / "scan.stl", empfaenger); });
    };
    gpu.nimmtScan = false;
    auto scan = ladeScan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->fehler(), QString("Für den Scan reicht der Grafikspeicher nicht."));
    EXPECT_FALSE(m.scan());
    gpu.nimmtScan = true;
    scan = ladeScan();
    ASSERT_TRUE(scan && scan->gelungen());
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(gpu.scans.back(), m.scan());
    m.scanEntfernen();
    EXPECT_EQ(gpu.scans.back(), nullptr);
}

// Whether the GPU holds the volume is asked here, before the film's job
// starts, never on the job's thread; the job then takes its frames from it.
TEST(ModellGrafik, FilmFragtVorDemStart) {
    const test::TempOrdner ordner;
    test::schreibeSerie(kleineSerie(), ordner / "dvt");
    GrafikAttrappe gpu;
    Modell m(ohneSchalter());
    m.setzeGrafik(&gpu);
    lade(m, ordner / "dvt");
    ASSERT_TRUE(m.metal());
    gpu.haeltGefragt.clear();
    std::optional<Ausgang<std::filesystem::path>> film;
    m.filmExportieren(Ebene::axial, ordner / "fahrt.mp4", [&](Ausgang<std::filesystem::path> a) { film = std::move(a); });
    test::warteAufArbeit(m);
    ASSERT_TRUE(film);
    EXPECT_EQ(film->fehler(), QString("Der Film konnte nicht geschrieben werden. ") + filmText::keinBild);
    EXPECT_EQ(gpu.gerendert, 1);
    EXPECT_EQ(gpu.haeltGefragt, std::vector{std::this_thread::get_id()});
}

}  // namespace
}  // namespace kavoskop
