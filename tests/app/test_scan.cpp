// The model's scan commands without a GPU: point-pair fit with its messages,
// hand adjustments in the volume frame, the undo slot, removing the scan,
// writing the placed scan (read back by the program's reader and by VTK), and
// the fine fit on the synthetic sample with the checks of its completion.
#include <cmath>
#include <sstream>

#include <QCoreApplication>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include "../surface/hilfen.hpp"
#include "model/modell.hpp"
#include "kleines_beispiel.hpp"
#include "warte_auf_arbeit.hpp"
#include "scan/feinpassung.hpp"
#include "scan/netz_lesen.hpp"
#include "scan/punkt_passung.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;
using test::warteAufArbeit;

Befehlszeile ohneSchalter() { return Befehlszeile({"kavoskop"}); }

glm::vec3 platziert(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// A small closed mesh with no symmetry that could hide a wrong corner order.
std::shared_ptr<const Netz> tetraeder() {
    return std::make_shared<const Netz>(
        NetzListe<glm::vec3>{{0, 0, 0}, {20, 1, 2}, {3, 15, -1}, {2, 4, 12}},
        NetzListe<uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
}

// Three points spanning a large triangle, and a fourth off its plane.
const std::vector<glm::vec3> dreieck{{0, 0, 0}, {40, 0, 0}, {20, 30, 0}, {20, 10, 8}};

std::vector<glm::vec3> verschoben(std::vector<glm::vec3> punkte, glm::vec3 um) {
    for (glm::vec3& p : punkte) p += um;
    return punkte;
}

void erwarteGleich(const glm::mat4& a, const glm::mat4& b, float toleranz) {
    for (int s = 0; s < 4; ++s)
        for (int z = 0; z < 4; ++z) EXPECT_NEAR(a[s][z], b[s][z], toleranz) << "column " << s << " row " << z;
}

TEST(ScanEinpassen, FaelleUndMeldungen) {
    const std::string warnungAnfang = "Die Punktpaare passen schlecht zusammen (mittlerer Abstand ";
    struct Fall {
        const char* name;
        bool mitScan;
        std::vector<glm::vec3> scan, dvt;
        bool eingepasst;
        std::string abweichung;  // empty: none
        std::string meldung;     // empty: none; else its beginning
    };
    // Pairs that no rigid motion matches: two points swapped on the volume side.
    std::vector<glm::vec3> vertauscht = verschoben(dreieck, {10, 0, 0});
    std::swap(vertauscht[0], vertauscht[1]);
    const std::vector<Fall> faelle{
        {"ohne Scan", false, dreieck, dreieck, false, "", ""},
        {"zwei Paare", true, {dreieck[0], dreieck[1]}, {dreieck[0], dreieck[1]}, false, "", ""},
        {"Dreieck mit 4 mm Seiten", true, {{0, 0, 0}, {4, 0, 0}, {2, 3.4641f, 0}},
         {{0, 0, 0}, {4, 0, 0}, {2, 3.4641f, 0}}, false, "", kPunkteZuDicht},
        {"fast auf einer Linie", true, {{0, 0, 0}, {40, 0, 0}, {20, 2.9f, 0}}, dreieck, false, "", kPunkteZuDicht},
        {"gleiche Punkte", true, dreieck, dreieck, true, "Punkte 0,00 mm", ""},
        {"drei Scan-, vier DVT-Punkte", true, {dreieck[0], dreieck[1], dreieck[2]},
         {dreieck[0], dreieck[1], dreieck[2], {99, 99, 99}}, true, "Punkte 0,00 mm", ""},
        {"vertauschte Paare", true, dreieck, vertauscht, true, "", warnungAnfang},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Modell m(ohneSchalter());
        if (f.mitScan) m.setzeScan(tetraeder());
        m.setzePunkteSetzen(true);
        m.setzeAnsichtScan(true);
        m.setzeScanSichtbar(false);
        m.setzePunkteScan(f.scan);
        m.setzePunkteDVT(f.dvt);
        m.einpassen();

        EXPECT_EQ(m.eingepasst(), f.eingepasst);
        EXPECT_FALSE(m.kannZurueck()) << "a first fit stores no undo step";
        const std::string meldung = m.meldung() ? m.meldung()->toStdString() : std::string();
        if (f.meldung.empty())
            EXPECT_EQ(meldung, "");
        else
            EXPECT_TRUE(meldung.starts_with(f.meldung)) << meldung;
        if (!f.eingepasst) {
            erwarteGleich(m.scanMatrix(), glm::mat4(1.0f), 0.0f);
            EXPECT_FALSE(m.abweichung());
            EXPECT_TRUE(m.punkteSetzen());
            continue;
        }
        EXPECT_FALSE(m.punkteSetzen());
        EXPECT_FALSE(m.ansichtScan());
        EXPECT_TRUE(m.scanSichtbar());
        ASSERT_TRUE(m.abweichung());
        if (!f.abweichung.empty()) {
            EXPECT_EQ(m.abweichung()->toStdString(), f.abweichung);
            erwarteGleich(m.scanMatrix(), glm::mat4(1.0f), 1e-5f);
        } else {
            // The warning quotes the residual as the panel shows it, and the fit stays applied.
            const std::string abstand = m.abweichung()->toStdString().substr(std::string("Punkte ").size());
            EXPECT_EQ(meldung, warnungAnfang + abstand +
                                   "). Bitte prüfen, ob die Punkte in derselben Reihenfolge auf denselben Stellen "
                                   "sitzen.");
            const auto fit = passePunkte(f.scan, f.dvt);
            ASSERT_TRUE(fit);
            EXPECT_GT(fit->rms, 3.0f);
            erwarteGleich(m.scanMatrix(), fit->matrix, 0.0f);
        }
    }
}

TEST(ScanEinpassen, ZweiteEinpassungMerktSichDieErsteUndRueckgaengigStelltSieHer) {
    Modell m(ohneSchalter());
    m.setzeScan(tetraeder());
    m.setzePunkteScan(dreieck);
    m.setzePunkteDVT(verschoben(dreieck, {10, 0, 0}));
    m.einpassen();
    ASSERT_TRUE(m.eingepasst());
    const glm::mat4 erste = m.scanMatrix();
    EXPECT_NEAR(erste[3][0], 10.0f, 1e-4f);

    m.setzePunkteDVT(verschoben(dreieck, {0, -5, 2}));
    m.einpassen();
    EXPECT_TRUE(m.kannZurueck());
    ASSERT_TRUE(m.vorherMatrix);
    erwarteGleich(*m.vorherMatrix, erste, 0.0f);
    EXPECT_NEAR(m.scanMatrix()[3][1], -5.0f, 1e-4f);

    m.rueckgaengig();
    erwarteGleich(m.scanMatrix(), erste, 0.0f);
    EXPECT_FALSE(m.kannZurueck());
    EXPECT_FALSE(m.vorherMatrix);
    EXPECT_FALSE(m.abweichung());
    m.rueckgaengig();  // nothing left to restore
    erwarteGleich(m.scanMatrix(), erste, 0.0f);

    m.verschiebeScan({0, 0, 3});
    m.merkeScanLage();
    const glm::mat4 gemerkt = m.scanMatrix();
    EXPECT_TRUE(m.kannZurueck());
    m.verschiebeScan({1, 2, 3});
    m.rueckgaengig();
    erwarteGleich(m.scanMatrix(), gemerkt, 0.0f);

    // punkteLoeschen touches nothing but the lists.
    m.punkteLoeschen();
    EXPECT_TRUE(m.punkteScan().empty());
    EXPECT_TRUE(m.punkteDVT().empty());
    EXPECT_TRUE(m.eingepasst());
    erwarteGleich(m.scanMatrix(), gemerkt, 0.0f);
}

TEST(ScanHand, VerschiebenUndDrehenWirkenImVolumenrahmen) {
    Modell m(ohneSchalter());
    m.setzeScan(tetraeder());
    // Placed with a quarter turn about z: the scan's own x points along the volume's y.
    const glm::mat4 viertel = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1));
    m.setzeScanMatrix(viertel);
    m.setzeAbweichung(QStringLiteral("Punkte 0,10 mm"));
    const glm::vec3 p(3, 15, -1);
    const glm::vec3 vorher = platziert(m.scanMatrix(), p);
    m.verschiebeScan({1, 0, 0});
    const glm::vec3 nachher = platziert(m.scanMatrix(), p);
    EXPECT_NEAR(nachher.x - vorher.x, 1.0f, 1e-5f);
    EXPECT_NEAR(nachher.y - vorher.y, 0.0f, 1e-5f);
    EXPECT_NEAR(nachher.z - vorher.z, 0.0f, 1e-5f);
    EXPECT_FALSE(m.abweichung());
    EXPECT_FALSE(m.kannZurueck()) << "hand adjustments store no undo step themselves";

    // Half a turn about z around (10, 10, 0): (11, 10, 5) goes to (9, 10, 5).
    m.setzeScanMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(11, 10, 5)));
    m.setzeAbweichung(QStringLiteral("Abstand 0,10 mm"));
    m.dreheScan({0, 0, 1}, glm::pi<float>(), {10, 10, 0});
    const glm::vec3 gedreht = platziert(m.scanMatrix(), glm::vec3(0.0f));
    EXPECT_NEAR(gedreht.x, 9.0f, 1e-5f);
    EXPECT_NEAR(gedreht.y, 10.0f, 1e-5f);
    EXPECT_NEAR(gedreht.z, 5.0f, 1e-5f);
    EXPECT_FALSE(m.abweichung());
}

TEST(ScanEntfernen, LeertDenScanzustandUndBehaeltDieLage) {
    Modell m(ohneSchalter());
    m.setzeScan(tetraeder());
    m.setzePunkteScan(dreieck);
    m.setzePunkteDVT(verschoben(dreieck, {10, 0, 0}));
    m.einpassen();
    m.einpassen();  // a second fit fills the undo slot
    m.setzeNachjustieren(true);
    m.setzeAnsichtScan(true);
    const glm::mat4 lage = m.scanMatrix();
    ASSERT_TRUE(m.kannZurueck());

    m.scanEntfernen();
    EXPECT_FALSE(m.scan());
    EXPECT_FALSE(m.eingepasst());
    EXPECT_TRUE(m.punkteScan().empty());
    EXPECT_TRUE(m.punkteDVT().empty());
    EXPECT_FALSE(m.abweichung());
    EXPECT_FALSE(m.punkteSetzen());
    EXPECT_FALSE(m.nachjustieren());
    EXPECT_FALSE(m.ansichtScan());
    EXPECT_FALSE(m.vorherMatrix);
    EXPECT_FALSE(m.kannZurueck());
    erwarteGleich(m.scanMatrix(), lage, 0.0f);
}

TEST(ScanExport, PlatzierterScanLiegtImVolumenrahmen) {
    test::TempOrdner ordner;
    Modell m(ohneSchalter());
    const auto netz = tetraeder();
    m.setzeScan(netz);

    // Not placed yet: nothing is written.
    m.scanExportieren(ordner / "scan.stl");
    EXPECT_FALSE(fs::exists(ordner / "scan.stl"));

    m.setzePunkteScan(dreieck);
    m.setzePunkteDVT(dreieck);
    m.einpassen();
    ASSERT_TRUE(m.eingepasst());
    m.dreheScan(glm::normalize(glm::vec3(1, 2, 3)), 0.7f, {5, 5, 5});
    m.verschiebeScan({12.5f, -3, 40});
    const glm::mat4 lage = m.scanMatrix();

    m.scanExportieren(ordner / "scan.stl");
    EXPECT_FALSE(m.meldung());
    ASSERT_EQ(fs::file_size(ordner / "scan.stl"), 84 + 50 * netz->dreiecke());

    // The program's reader: the same triangles at their placed corners.
    const auto zurueck = ladeNetz(ordner / "scan.stl");
    ASSERT_EQ(zurueck->dreiecke(), netz->dreiecke());
    std::vector<glm::vec3> erwartet;
    for (uint32_t i : netz->index) erwartet.push_back(platziert(lage, netz->punkte[i]));
    for (std::size_t k = 0; k < erwartet.size(); ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(zurueck->punkte[zurueck->index[k]][a], erwartet[k][a], 1e-4f) << "corner " << k;

    // VTK's reader sees the same corners.
    const std::string vtk = test::python(ordner.pfad(), R"(
import sys, vtk
r = vtk.vtkSTLReader()
r.SetFileName(sys.argv[1])
r.Update()
d = r.GetOutput()
print(d.GetNumberOfCells())
for c in range(d.GetNumberOfCells()):
    ids = d.GetCell(c).GetPointIds()
    print(' '.join(repr(x) for k in range(ids.GetNumberOfIds()) for x in d.GetPoint(ids.GetId(k))))
)",
                                         "'" + (ordner / "scan.stl").string() + "'");
    std::istringstream ein(vtk);
    std::size_t zellen = 0;
    ein >> zellen;
    ASSERT_EQ(zellen, netz->dreiecke()) << vtk;
    for (std::size_t k = 0; k < erwartet.size(); ++k)
        for (int a = 0; a < 3; ++a) {
            double x = 0;
            ASSERT_TRUE(ein >> x) << vtk;
            EXPECT_NEAR(x, erwartet[k][a], 1e-4) << "VTK corner " << k;
        }

    // A folder that does not exist: the writer's message, and no success.
    m.scanExportieren(ordner / "fehlt" / "scan.stl");
    ASSERT_TRUE(m.meldung());
    EXPECT_TRUE(m.meldung()->startsWith(QStringLiteral("Die STL-Datei konnte nicht geschrieben werden. ")))
        << m.meldung()->toStdString();
}

// The fine fit as the model runs it, on the small synthetic sample (volume
// and scan made in process), started 0.8 mm off the true placement.
class ScanFein : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vol = test::kleinesVolumen();
        beispiel = &test::kleinerScan();
    }
    void SetUp() override {
        m.setzeVol(vol);
        m.setzeSchwelle(vol->schwelleAuto);
        m.setzeScan(beispiel->netz);
        m.setzeEingepasst(true);
        m.setzeScanMatrix(start());
    }
    static glm::mat4 start() {
        return glm::translate(glm::mat4(1.0f), glm::vec3(0.8f, -0.4f, 0.3f)) * beispiel->scanZuVolumen;
    }
    // RMS distance of the placed vertices from their true places.
    static double abstandZurWahrheit(const glm::mat4& lage) {
        double summe = 0;
        for (const glm::vec3& p : beispiel->netz->punkte) {
            const glm::vec3 d = platziert(lage, p) - platziert(beispiel->scanZuVolumen, p);
            summe += glm::dot(d, d);
        }
        return std::sqrt(summe / static_cast<double>(beispiel->netz->punkte.size()));
    }

    static inline std::shared_ptr<const Volumen> vol;
    static inline const BeispielScan* beispiel = nullptr;
    Modell m{ohneSchalter()};
};

TEST_F(ScanFein, VerbessertDieLageUndLaesstSichZuruecknehmen) {
    std::optional<Ausgang<Feinpassung>> ausgang;
    m.feinEinpassen([&](Ausgang<Feinpassung> a) { ausgang = std::move(a); });
    ASSERT_TRUE(m.arbeit());
    EXPECT_EQ(m.arbeit()->toStdString(), arbeitsText::fein);
    warteAufArbeit(m);
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->meldung()) << ausgang->meldung()->toStdString();
    EXPECT_FALSE(m.meldung()) << m.meldung()->toStdString();

    EXPECT_LT(abstandZurWahrheit(m.scanMatrix()), 0.25 * abstandZurWahrheit(start()));
    EXPECT_TRUE(m.kannZurueck());
    ASSERT_TRUE(m.vorherMatrix);
    erwarteGleich(*m.vorherMatrix, start(), 0.0f);
    // The texts of the same fit as the scan library words them.
    const auto f = feinpassung(*beispiel->netz, start(), *vol, static_cast<float>(vol->schwelleAuto));
    ASSERT_TRUE(f);
    erwarteGleich(m.scanMatrix(), f->matrix, 0.0f);
    ASSERT_TRUE(m.abweichung());
    EXPECT_EQ(m.abweichung()->toStdString(), feinAbweichung(*f));
    EXPECT_TRUE(m.abweichung()->startsWith(QStringLiteral("Abstand "))) << m.abweichung()->toStdString();
    ASSERT_TRUE(ausgang->wert());
    EXPECT_EQ(feinZusammenfassung(*ausgang->wert()), feinZusammenfassung(*f));

    m.rueckgaengig();
    erwarteGleich(m.scanMatrix(), start(), 0.0f);
    EXPECT_FALSE(m.abweichung());
    EXPECT_FALSE(m.kannZurueck());
}

TEST_F(ScanFein, AbschlussPrueftVolumenScanUndLage) {
    struct Fall {
        const char* name;
        std::function<void(Modell&)> waehrend;  // runs while the fit is in the background
        std::optional<std::string> meldung;
        bool angewandt;
    };
    const std::vector<Fall> faelle{
        {"Scan ersetzt", [](Modell& modell) { modell.setzeScan(tetraeder()); }, std::nullopt, false},
        {"Volumen ersetzt", [](Modell& modell) { modell.setzeVol(erzeugeBeispielVolumen(test::kleineOptionen())); }, std::nullopt, false},
        {"von Hand verschoben", [](Modell& modell) { modell.verschiebeScan({0.1f, 0, 0}); }, kFeinNichtBesser, false},
        // The threshold of the fit is taken at the start.
        {"Schwelle danach geändert", [](Modell& modell) { modell.setzeSchwelle(32000); }, std::nullopt, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        SetUp();
        m.setzeMeldung(std::nullopt);
        m.vorherMatrix.reset();
        m.setzeKannZurueck(false);
        bool fertig = false;
        m.feinEinpassen([&] { fertig = true; });
        ASSERT_TRUE(m.arbeit());
        f.waehrend(m);
        const glm::mat4 davor = m.scanMatrix();
        warteAufArbeit(m);
        EXPECT_TRUE(fertig);
        EXPECT_EQ(m.meldung() ? std::optional(m.meldung()->toStdString()) : std::nullopt, f.meldung);
        EXPECT_EQ(m.kannZurueck(), f.angewandt);
        if (!f.angewandt) erwarteGleich(m.scanMatrix(), davor, 0.0f);
    }
}

// Point pairs that put the scan far off: the fit reaches no sure place, says
// so and leaves placement, deviation and undo slot as they were.
TEST_F(ScanFein, OhneSichereLageBleibtAllesWieVorher) {
    const glm::mat4 fern = glm::translate(glm::mat4(1.0f), glm::vec3(15.0f, 0.0f, 0.0f)) * beispiel->scanZuVolumen;
    m.setzeScanMatrix(fern);
    m.setzeAbweichung(QStringLiteral("Punkte 0,40 mm"));
    bool fertig = false;
    m.feinEinpassen([&] { fertig = true; });
    warteAufArbeit(m);
    EXPECT_TRUE(fertig);
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(m.meldung()->toStdString(), kFeinUnsicher);
    erwarteGleich(m.scanMatrix(), fern, 0.0f);
    EXPECT_EQ(m.abweichung(), QStringLiteral("Punkte 0,40 mm"));
    EXPECT_FALSE(m.kannZurueck());
    EXPECT_FALSE(m.vorherMatrix);

    // 5 mm off, the fit captures the scan and lands where a close start lands.
    m.setzeMeldung(std::nullopt);
    const glm::mat4 versetzt = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -4.0f, 0.0f)) * beispiel->scanZuVolumen;
    m.setzeScanMatrix(versetzt);
    m.feinEinpassen();
    warteAufArbeit(m);
    EXPECT_FALSE(m.meldung()) << m.meldung()->toStdString();
    EXPECT_LT(abstandZurWahrheit(m.scanMatrix()), 0.25);
    ASSERT_TRUE(m.vorherMatrix);
    erwarteGleich(*m.vorherMatrix, versetzt, 0.0f);
}

// Stopped: the placement, the undo slot and the result texts stay as they were.
TEST_F(ScanFein, AbbrechenLaesstLageUndZurueckStehen) {
    const glm::mat4 frueher = glm::translate(glm::mat4(1.0f), glm::vec3(3, 0, 0));
    m.vorherMatrix = frueher;
    m.setzeKannZurueck(true);
    m.setzeAbweichung(QStringLiteral("Abstand 0,80 mm"));
    const test::AbbruchBeimStart abbruch(m);
    bool fertig = false;
    m.feinEinpassen([&] { fertig = true; });
    ASSERT_TRUE(m.arbeit());
    warteAufArbeit(m);
    EXPECT_TRUE(fertig);
    EXPECT_FALSE(m.meldung());
    erwarteGleich(m.scanMatrix(), start(), 0.0f);
    ASSERT_TRUE(m.vorherMatrix);
    erwarteGleich(*m.vorherMatrix, frueher, 0.0f);
    EXPECT_TRUE(m.kannZurueck());
    EXPECT_EQ(m.abweichung(), QStringLiteral("Abstand 0,80 mm"));
}

TEST_F(ScanFein, SchwelleUndVorbedingungen) {
    // A threshold above every value finds no surface: the message, placement kept.
    m.setzeSchwelle(32000);
    m.feinEinpassen();
    warteAufArbeit(m);
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(m.meldung()->toStdString(), kFeinZuWeit);
    erwarteGleich(m.scanMatrix(), start(), 0.0f);

    // With marking on, the lower end of the marked range is the threshold,
    // whatever `schwelle` says.
    m.setzeMeldung(std::nullopt);
    m.setzeMarkieren(true);
    m.setzeSegLo(32000);
    m.setzeSegHi(vol->schwelleAuto);
    m.feinEinpassen();
    warteAufArbeit(m);
    EXPECT_FALSE(m.meldung());
    EXPECT_TRUE(m.kannZurueck());

    // Refusals start nothing and never call the completion.
    bool gerufen = false;
    const auto danach = [&] { gerufen = true; };
    m.setzeEingepasst(false);
    m.feinEinpassen(danach);
    EXPECT_FALSE(m.arbeit());
    m.setzeEingepasst(true);
    m.setzeArbeit(QStringLiteral("Film wird geschrieben"));
    m.feinEinpassen(danach);
    EXPECT_EQ(m.arbeit()->toStdString(), "Film wird geschrieben");
    m.setzeArbeit(std::nullopt);
    m.setzeScan(nullptr);
    m.feinEinpassen(danach);
    EXPECT_FALSE(m.arbeit());
    QCoreApplication::processEvents();
    EXPECT_FALSE(gerufen);
}

}  // namespace
}  // namespace kavoskop
