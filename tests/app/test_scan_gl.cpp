// Loading a scan needs the GPU renderer (llvmpipe under xvfb-run): the model's
// `ladeScan` with its state reset and its failures, and the real program's
// scan switches on the small synthetic sample, checked against the sample's
// true placement.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "model/ausgabe.hpp"
#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "beispiel.hpp"
#include "warte_auf_arbeit.hpp"
#include "programmlauf.hpp"
#include "scan/netz_lesen.hpp"
#include "scan/punkt_passung.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;
using test::warteAufArbeit;

glm::vec3 platziert(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// A tetrahedron with its corners scaled by `s`, written as binary STL.
std::shared_ptr<const Netz> schreibeTetraeder(const fs::path& datei, float s) {
    auto netz = std::make_shared<const Netz>(
        NetzListe<glm::vec3>{{0, 0, 0}, {20 * s, 1, 2}, {3, 15 * s, -1}, {2, 4, 12 * s}},
        NetzListe<uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    schreibeSTL(*netz, datei);
    return netz;
}

TEST(ScanLaden, NeuerScanSetztDenZustandZurueckFehlerBehaltenDenAlten) {
    const test::TempOrdner ordner;
    test::schreibeSerie(test::rampe16x12x8(), ordner / "dvt");
    const auto erster = schreibeTetraeder(ordner / "erster.stl", 1.0f);
    const auto zweiter = schreibeTetraeder(ordner / "zweiter.stl", 2.0f);
    // Above 84 bytes, so the readers look at it.
    { std::ofstream(ordner / "kaputt.stl") << std::string(200, 'x'); }

    Modell m(Befehlszeile({"kavoskop"}));
    m.setzeGrafik(Zeichner::shared());
    m.oeffnen(ordner / "dvt");
    warteAufArbeit(m);
    ASSERT_TRUE(m.vol());
    ASSERT_TRUE(m.metal()) << "the renderer did not take the volume; run under xvfb-run";

    bool fertig = false;
    m.ladeScan(ordner / "erster.stl", [&] { fertig = true; });
    EXPECT_EQ(m.arbeit().value_or("").toStdString(), arbeitsText::scan);
    warteAufArbeit(m);
    EXPECT_TRUE(fertig);
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(m.scan()->punkte.size(), 12u) << "binary STL: three new points per triangle";

    // Fit the first scan, leave an undo step and a changed camera behind.
    const std::vector<glm::vec3> punkte{{0, 0, 0}, {40, 0, 0}, {20, 30, 0}};
    m.setzePunkteScan(punkte);
    m.setzePunkteDVT({{5, 0, 0}, {45, 0, 0}, {25, 30, 0}});
    m.einpassen();
    m.einpassen();
    ASSERT_TRUE(m.eingepasst());
    ASSERT_TRUE(m.kannZurueck());
    m.setzePunkteScan(punkte);
    m.setzeGierScan(1.0);
    m.setzeNickScan(-0.5);
    m.setzeZoomScan(3.0);
    m.setzeScanSichtbar(false);
    m.setzeMessen(true);

    m.ladeScan(ordner / "zweiter.stl");
    warteAufArbeit(m);
    ASSERT_TRUE(m.scan());
    EXPECT_FLOAT_EQ(m.scan()->punkte[2].x, 40.0f) << "the second file's mesh";
    EXPECT_FALSE(m.meldung());
    EXPECT_TRUE(m.scanSichtbar());
    EXPECT_FALSE(m.eingepasst());
    EXPECT_EQ(m.scanMatrix(), glm::mat4(1.0f));
    EXPECT_TRUE(m.punkteScan().empty());
    EXPECT_TRUE(m.punkteDVT().empty());
    EXPECT_FALSE(m.abweichung());
    EXPECT_FALSE(m.vorherMatrix);
    EXPECT_FALSE(m.kannZurueck());
    EXPECT_EQ(m.gierScan(), 0.0);
    EXPECT_EQ(m.nickScan(), 0.25);
    EXPECT_EQ(m.zoomScan(), 1.0);
    EXPECT_TRUE(m.ansichtScan());
    EXPECT_TRUE(m.punkteSetzen());
    EXPECT_FALSE(m.messen()) << "picking points switches measuring off";

    // An unreadable file: the reader's message, the scan and its state stay.
    const auto vorher = m.scan();
    m.setzePunkteScan(punkte);
    fertig = false;
    m.ladeScan(ordner / "kaputt.stl", [&] { fertig = true; });
    warteAufArbeit(m);
    EXPECT_TRUE(fertig);
    EXPECT_EQ(m.meldung().value_or("").toStdString(), kNetzKeinFormat);
    EXPECT_EQ(m.scan(), vorher);
    EXPECT_EQ(m.punkteScan().size(), 3u);

    // While another job runs nothing starts and the completion is never called.
    m.setzeArbeit(QStringLiteral("Film wird geschrieben"));
    fertig = false;
    m.ladeScan(ordner / "erster.stl", [&] { fertig = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(m.arbeit().value_or("").toStdString(), "Film wird geschrieben");
    EXPECT_FALSE(fertig);
    m.setzeArbeit(std::nullopt);

    m.scanEntfernen();
    EXPECT_FALSE(m.scan());
}

// The sample's true placement and landmark pairs, as scan_wahr.txt gives them.
struct Wahrheit {
    glm::mat4 matrix{1.0f};
    QString scanPunkte, dvtPunkte;  // "x,y,z;x,y,z;…" in the file's own digits
    std::vector<glm::vec3> scan, dvt;
};

Wahrheit liesWahrheit(const fs::path& datei) {
    const BeispielWahrheit gelesen = liesBeispielWahrheit(datei);
    Wahrheit w;
    w.matrix = gelesen.scanZuVolumen;
    for (std::size_t k = 0; k < gelesen.landmarken.size(); ++k) {
        const auto& z = gelesen.landmarkenText[k];
        const auto gruppe = [&](std::size_t a) {
            return QString::fromStdString(z[a] + "," + z[a + 1] + "," + z[a + 2] + ";");
        };
        w.scanPunkte += gruppe(0);
        w.dvtPunkte += gruppe(3);
        w.scan.push_back(gelesen.landmarken[k].scan);
        w.dvt.push_back(gelesen.landmarken[k].volumen);
    }
    EXPECT_EQ(gelesen.matrixZeilen, 4);
    EXPECT_GE(w.scan.size(), 3u);
    return w;
}

std::vector<std::string> zeilenVon(const std::string& text) {
    std::vector<std::string> zeilen;
    std::istringstream ein(text);
    for (std::string z; std::getline(ein, z);) zeilen.push_back(z);
    return zeilen;
}

// "Matrix: a b c d | e f g h | …": four columns of four floats.
std::optional<glm::mat4> liesMatrix(const std::string& zeile) {
    std::istringstream ein(zeile.substr(std::string("Matrix: ").size()));
    glm::mat4 m(0.0f);
    for (int spalte = 0; spalte < 4; ++spalte) {
        if (spalte > 0) {
            std::string strich;
            if (!(ein >> strich) || strich != "|") return std::nullopt;
        }
        for (int z = 0; z < 4; ++z)
            if (!(ein >> m[spalte][z])) return std::nullopt;
    }
    return m;
}

TEST(ScanProgramm, EinpassenFeinUndPlatziertesSTLAufDemBeispiel) {
    const test::TempOrdner ordner;
    schreibeBeispiel(ordner, kleineBeispielOptionen());
    const Wahrheit wahr = liesWahrheit(ordner / "scan_wahr.txt");
    const auto netz = ladeNetz(ordner / "scan.stl");
    { std::ofstream(ordner / "kaputt.ply") << "ply\nformat ascii 1.0\nend_header\n" << std::string(100, '1'); }

    const QStringList schalter{"--oeffne", "dvt", "--scan", "scan.stl", "--scanpunkte", wahr.scanPunkte,
                               "--dvtpunkte", wahr.dvtPunkte, "--einpassen", "--fein", "--scanstl", "platziert.stl",
                               "--beenden"};
    const test::ProgrammLauf lauf = test::starteProgramm(ordner, schalter, true);
    EXPECT_EQ(lauf.status, 0);
    const std::vector<std::string> zeilen = zeilenVon(lauf.ausgabe);
    ASSERT_EQ(zeilen.size(), 6u) << lauf.ausgabe;
    ASSERT_TRUE(zeilen[0].ends_with("Metal true")) << "no GPU path: " << zeilen[0];

    EXPECT_EQ(zeilen[1], "Scan: " + zahlText(static_cast<int64_t>(netz->dreiecke())) + " Dreiecke, Mitte " +
                             vektorText(netz->mitte) + ", Diagonale " + zahlText(netz->diagonale) + " mm");
    const auto grob = passePunkte(wahr.scan, wahr.dvt);
    ASSERT_TRUE(grob);
    EXPECT_EQ(zeilen[2], "Einpassen: " + grob->abweichung);
    EXPECT_TRUE(zeilen[3].starts_with("Fein: Abstand zur Oberfläche ") && zeilen[3].ends_with(" Punktpaare"))
        << zeilen[3];
    ASSERT_TRUE(zeilen[4].starts_with("Matrix: ")) << zeilen[4];
    EXPECT_EQ(zeilen[5], "Scan-STL: ok");

    // The printed placement is the true one: rotation entries and translation
    // within tolerance, the placed vertices within 0.2 mm RMS of their true places.
    const auto matrix = liesMatrix(zeilen[4]);
    ASSERT_TRUE(matrix) << zeilen[4];
    for (int s = 0; s < 3; ++s)
        for (int z = 0; z < 3; ++z) EXPECT_NEAR((*matrix)[s][z], wahr.matrix[s][z], 0.01f);
    for (int z = 0; z < 4; ++z) EXPECT_NEAR((*matrix)[3][z], wahr.matrix[3][z], 0.5f);
    double summe = 0;
    for (const glm::vec3& p : netz->punkte) {
        const glm::vec3 d = platziert(*matrix, p) - platziert(wahr.matrix, p);
        summe += glm::dot(d, d);
    }
    EXPECT_LT(std::sqrt(summe / static_cast<double>(netz->punkte.size())), 0.2);

    // The written file: the scan's triangles at the printed placement.
    const auto zurueck = ladeNetz(ordner / "platziert.stl");
    ASSERT_EQ(zurueck->dreiecke(), netz->dreiecke());
    for (std::size_t k = 0; k < netz->index.size(); ++k) {
        const glm::vec3 soll = platziert(*matrix, netz->punkte[netz->index[k]]);
        const glm::vec3 ist = zurueck->punkte[zurueck->index[k]];
        ASSERT_LT(glm::length(ist - soll), 1e-3f) << "corner " << k;
    }

    // Without the GPU path no scan step runs.
    QStringList ohne = schalter;
    ohne.replace(ohne.indexOf("platziert.stl"), "ohne.stl");
    ohne.append("--ohne-metal");
    const test::ProgrammLauf ohneLauf = test::starteProgramm(ordner, ohne, true);
    EXPECT_EQ(ohneLauf.status, 2);
    const std::vector<std::string> ohneZeilen = zeilenVon(ohneLauf.ausgabe);
    ASSERT_FALSE(ohneZeilen.empty());
    EXPECT_TRUE(ohneZeilen[0].ends_with("Metal false")) << ohneZeilen[0];
    for (std::size_t i = 1; i < ohneZeilen.size(); ++i) EXPECT_TRUE(ohneZeilen[i].starts_with("Hinweis: ")) << ohneZeilen[i];
    EXPECT_FALSE(fs::exists(ordner / "ohne.stl"));

    // A scan that does not load: its message, then no further scan line, and
    // the chain still ends the program.
    QStringList kaputt = schalter;
    kaputt.replace(kaputt.indexOf("scan.stl"), "kaputt.ply");
    kaputt.replace(kaputt.indexOf("platziert.stl"), "kaputt.stl");
    const test::ProgrammLauf kaputtLauf = test::starteProgramm(ordner, kaputt, true);
    EXPECT_EQ(kaputtLauf.status, 2);
    const std::vector<std::string> kaputtZeilen = zeilenVon(kaputtLauf.ausgabe);
    ASSERT_EQ(kaputtZeilen.size(), 2u) << kaputtLauf.ausgabe;
    EXPECT_EQ(kaputtZeilen[1], std::string("Scan: ") + kNetzKeinFormat);
    EXPECT_FALSE(fs::exists(ordner / "kaputt.stl"));

    // A loaded but unplaced scan: no fine fit, no matrix, and no file claimed as written.
    const test::ProgrammLauf offen = test::starteProgramm(
        ordner, {"--oeffne", "dvt", "--scan", "scan.stl", "--fein", "--scanstl", "offen.stl", "--beenden"}, true);
    EXPECT_EQ(offen.status, 2);
    const std::vector<std::string> offenZeilen = zeilenVon(offen.ausgabe);
    ASSERT_EQ(offenZeilen.size(), 2u) << offen.ausgabe;
    EXPECT_EQ(offenZeilen[1], zeilen[1]);
    EXPECT_FALSE(fs::exists(ordner / "offen.stl"));

    // Volume points 15 mm beside the true ones: the fine fit either finds the
    // true place or says that it found no sure one and keeps the point-pair
    // placement.
    QString fernePunkte;
    std::vector<glm::vec3> ferneDVT;
    for (const glm::vec3& p : wahr.dvt) {
        ferneDVT.push_back(p + glm::vec3(15.0f, 0.0f, 0.0f));
        fernePunkte += QString::number(static_cast<double>(ferneDVT.back().x), 'g', 9) + "," +
                       QString::number(static_cast<double>(p.y), 'g', 9) + "," +
                       QString::number(static_cast<double>(p.z), 'g', 9) + ";";
    }
    const test::ProgrammLauf fern = test::starteProgramm(
        ordner, {"--oeffne", "dvt", "--scan", "scan.stl", "--scanpunkte", wahr.scanPunkte, "--dvtpunkte", fernePunkte,
                 "--einpassen", "--fein", "--beenden"}, true);
    const std::vector<std::string> fernZeilen = zeilenVon(fern.ausgabe);
    ASSERT_EQ(fernZeilen.size(), 5u) << fern.ausgabe;
    const auto fernMatrix = liesMatrix(fernZeilen[4]);
    ASSERT_TRUE(fernMatrix) << fernZeilen[4];
    std::printf("15 mm daneben: %s\n", fernZeilen[3].c_str());
    if (fernZeilen[3] == "Fein: Die Feinpassung hat keine sichere Lage gefunden. Bitte die Punktpaare prüfen.") {
        // A step that did not succeed: one warning, status 2.
        EXPECT_EQ(fern.status, 2);
        EXPECT_NE(fern.fehler.find("Kavoskop: „--fein“: Die Feinpassung hat keine sichere Lage gefunden."),
                  std::string::npos) << fern.fehler;
        const auto punktLage = passePunkte(wahr.scan, ferneDVT);
        ASSERT_TRUE(punktLage);
        for (int s = 0; s < 4; ++s)
            for (int z = 0; z < 4; ++z) EXPECT_NEAR((*fernMatrix)[s][z], punktLage->matrix[s][z], 1e-3f);
    } else {
        EXPECT_EQ(fern.status, 0);
        EXPECT_TRUE(fernZeilen[3].starts_with("Fein: Abstand zur Oberfläche ")) << fernZeilen[3];
        for (int z = 0; z < 3; ++z) EXPECT_NEAR((*fernMatrix)[3][z], wahr.matrix[3][z], 0.5f);
    }

}

}  // namespace
}  // namespace kavoskop
