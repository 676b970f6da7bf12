// The real program with its GPU path on the display of xvfb-run (Mesa's
// llvmpipe): the "Metal" field of the summary and the image switches
// "--bild", "--bild3d" and "--ansicht", with and without "--ohne-metal".
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "programmlauf.hpp"
#include "render/layout.hpp"
#include "scan/netz.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {
namespace {

const std::string bildFehler = "Das Bild konnte nicht gespeichert werden.";

struct Lauf {
    int status = -1;
    std::vector<std::string> zeilen;
};

// Runs the program in `ordner` on the display the test has (xvfb-run's); a
// 2000 x 2000 ray cast takes a while on a loaded machine's llvmpipe.
Lauf starte(const std::filesystem::path& ordner, const QStringList& argumente) {
    const test::ProgrammLauf lauf = test::starteProgramm(ordner, argumente, true, 300);
    Lauf ergebnis{lauf.status, {}};
    for (const QString& z : QString::fromStdString(lauf.ausgabe).split('\n', Qt::SkipEmptyParts))
        ergebnis.zeilen.push_back(z.toStdString());
    return ergebnis;
}

// 24 x 20 x 16 voxels of 1 mm: a bone block in air (0) with a margin of 4
// voxels, so the 3-D view has a surface to hit; its values rise from 1320 to
// 2400 along x and y, so the automatic window shows its middle in gray.
void schreibeBlock(const std::filesystem::path& ordner) {
    test::Serie s;
    s.nx = 24;
    s.ny = 20;
    s.nz = 16;
    s.dx = s.dy = s.dz = 1.0;
    s.wert = [](int64_t x, int64_t y, int64_t z) -> int16_t {
        const bool innen = x >= 4 && x < 20 && y >= 4 && y < 16 && z >= 4 && z < 12;
        return innen ? static_cast<int16_t>(1000 + 40 * (x + y)) : 0;
    };
    test::schreibeSerie(s, ordner);
}

QSize groesse(const std::filesystem::path& datei) {
    return QImageReader(QString::fromStdString(datei.string()), "png").size();
}

bool hell(const QImage& bild, int x, int y) { return qGray(bild.pixel(x, y)) > 20; }

std::vector<char> inhalt(const std::filesystem::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

TEST(GpuProgramm, EbenenUndAnsichtAufDerGrafikkarte) {
    const test::TempOrdner ordner;
    schreibeBlock(ordner / "dvt");
    // Upper-case extensions count as well.
    const Lauf lauf = starte(ordner, {"--oeffne", "dvt", "--schwelle", "750", "--bild", "ebenen.PNG", "--ansicht",
                                      "ansicht.Png", "--beenden"});
    EXPECT_EQ(lauf.status, 0);
    ASSERT_EQ(lauf.zeilen.size(), 3u) << ::testing::PrintToString(lauf.zeilen);
    EXPECT_TRUE(lauf.zeilen[0].starts_with("Volumen 24 x 20 x 16, Voxel 1.0 x 1.0 x 1.0 mm")) << lauf.zeilen[0];
    EXPECT_TRUE(lauf.zeilen[0].ends_with(", Metal true")) << lauf.zeilen[0];
    EXPECT_EQ(lauf.zeilen[1], "Bild: ok");
    EXPECT_EQ(lauf.zeilen[2], "Ansicht: true");

    const QSize ebenen = groesse(ordner / "ebenen.PNG");
    EXPECT_EQ(ebenen.width(), 2880);
    EXPECT_GT(ebenen.height(), 0);
    EXPECT_EQ(ebenen.height() % 2, 0) << ebenen.height();
    EXPECT_EQ(groesse(ordner / "ansicht.Png"), QSize(2800, 1560));

    const QImage reihe(QString::fromStdString((ordner / "ebenen.PNG").string()), "png");
    int helle = 0;
    for (int x = 0; x < reihe.width(); x += 8) helle += hell(reihe, x, reihe.height() / 2);
    EXPECT_GT(helle, 20) << "the middle row of the planes crosses the block";
    // The window layout: black inset of 32 pixels; the axial plane (its
    // centre is the crosshair point, inside the block) and the 3-D view.
    const QImage ansicht(QString::fromStdString((ordner / "ansicht.Png").string()), "png");
    for (const QPoint p : {QPoint(10, 10), QPoint(2790, 1550), QPoint(1400, 15)})
        EXPECT_FALSE(hell(ansicht, p.x(), p.y())) << p.x() << ", " << p.y();
    Volumen vol(24, 20, 16, 1.0, 1.0, 1.0);
    const std::vector<Feld> felder = felderRaster(vol, Rechteck{32, 32, 2736, 1496}, 28);
    ASSERT_EQ(felder.size(), 4u);
    for (const std::size_t i : {0u, 1u}) {
        const Rechteck& r = felder[i].rect;
        EXPECT_TRUE(hell(ansicht, static_cast<int>(r.midX()), static_cast<int>(r.midY()))) << "field " << i;
    }
}

TEST(GpuProgramm, OhneMetalEbenenVonDerCpuUndKeinDreiDBild) {
    const test::TempOrdner ordner;
    schreibeBlock(ordner / "dvt");
    // A failed export leaves an earlier file as it was.
    const std::string frueher = "ein früheres Bild";
    std::ofstream(ordner / "raum.png", std::ios::binary) << frueher;
    const Lauf lauf = starte(ordner, {"--oeffne", "dvt", "--ohne-metal", "--bild", "ebenen.png", "--bild3d",
                                      "raum.png", "--ansicht", "ansicht.png", "--beenden"});
    EXPECT_EQ(lauf.status, 2);  // the GPU switches could not run
    ASSERT_EQ(lauf.zeilen.size(), 3u) << ::testing::PrintToString(lauf.zeilen);
    EXPECT_TRUE(lauf.zeilen[0].ends_with(", Metal false")) << lauf.zeilen[0];
    EXPECT_EQ(lauf.zeilen[1], "Bild: ok");
    EXPECT_EQ(lauf.zeilen[2], "Bild 3D: " + bildFehler + " Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung.");
    EXPECT_EQ(groesse(ordner / "ebenen.png").width(), 2880);
    const std::vector<char> raum = inhalt(ordner / "raum.png");
    EXPECT_EQ(std::string(raum.begin(), raum.end()), frueher);
    EXPECT_FALSE(std::filesystem::exists(ordner / "ansicht.png"));
}

// A closed cube of 10 mm as binary STL, standing in for a surface scan.
void schreibeWuerfel(const std::filesystem::path& datei) {
    NetzListe<glm::vec3> ecken;
    for (int i = 0; i < 8; ++i)
        ecken.emplace_back(10.0f * static_cast<float>(i & 1), 10.0f * static_cast<float>((i >> 1) & 1),
                           10.0f * static_cast<float>((i >> 2) & 1));
    const NetzListe<uint32_t> dreiecke{0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    schreibeSTL(Netz(std::move(ecken), dreiecke), datei);
}

// With the scan shown alone, the 3-D field of the window layout draws the
// scan in its colour; with the volume view it shows the gray bone (the
// unplaced scan is not drawn there).
TEST(GpuProgramm, AnsichtZeigtDenScanAllein) {
    const test::TempOrdner ordner;
    schreibeBlock(ordner / "dvt");
    schreibeWuerfel(ordner / "wuerfel.stl");
    const std::vector<Feld> felder = felderRaster(Volumen(24, 20, 16, 1.0, 1.0, 1.0), Rechteck{32, 32, 2736, 1496}, 28);
    ASSERT_EQ(felder.size(), 4u);
    ASSERT_EQ(felder[1].modus, Feldmodus::volumen);
    for (const bool allein : {false, true}) {
        SCOPED_TRACE(allein ? "--scanansicht" : "--dvtansicht");
        const Lauf lauf = starte(ordner, {"--oeffne", "dvt", "--schwelle", "750", "--scan", "wuerfel.stl",
                                          allein ? "--scanansicht" : "--dvtansicht", "--ansicht", "ansicht.png",
                                          "--beenden"});
        EXPECT_EQ(lauf.status, 0);
        ASSERT_EQ(lauf.zeilen.size(), 3u) << ::testing::PrintToString(lauf.zeilen);
        EXPECT_TRUE(lauf.zeilen[1].starts_with("Scan: 12 Dreiecke")) << lauf.zeilen[1];
        EXPECT_EQ(lauf.zeilen[2], "Ansicht: true");
        const QImage ansicht(QString::fromStdString((ordner / "ansicht.png").string()), "png");
        const QRgb mitte = ansicht.pixel(static_cast<int>(felder[1].rect.midX()), static_cast<int>(felder[1].rect.midY()));
        if (allein) {
            EXPECT_GT(qGreen(mitte), qRed(mitte) + 30) << std::hex << mitte;  // the scan's green
        } else {
            EXPECT_GT(qGray(mitte), 60) << std::hex << mitte;
            EXPECT_LT(std::abs(qGreen(mitte) - qRed(mitte)), 25) << std::hex << mitte;
        }
    }
}

// A failed plane row reports its message; the 3-D image after it reports
// its own success, not the message left before it.
TEST(GpuProgramm, FehlenderOrdnerDreiDBildUndFremdeEndung) {
    const test::TempOrdner ordner;
    schreibeBlock(ordner / "dvt");
    // "--ansicht" with another extension counts as not given: no line, no file.
    const Lauf lauf = starte(ordner, {"--oeffne", "dvt", "--bild", "fehlt/ebenen.png", "--bild3d", "raum.png",
                                      "--ansicht", "ansicht.jpg", "--beenden"});
    EXPECT_EQ(lauf.status, 2);
    ASSERT_EQ(lauf.zeilen.size(), 3u) << ::testing::PrintToString(lauf.zeilen);
    EXPECT_TRUE(lauf.zeilen[0].ends_with(", Metal true")) << lauf.zeilen[0];
    EXPECT_EQ(lauf.zeilen[1], "Bild: " + bildFehler + " Der Ordner oder die Datei existiert nicht.");
    EXPECT_EQ(lauf.zeilen[2], "Bild 3D: ok");
    EXPECT_FALSE(std::filesystem::exists(ordner / "fehlt"));
    EXPECT_FALSE(std::filesystem::exists(ordner / "ansicht.jpg"));

    EXPECT_EQ(groesse(ordner / "raum.png"), QSize(2000, 2000));
    // The 3-D view shows the block in the middle and nothing in the corner.
    const QImage raum(QString::fromStdString((ordner / "raum.png").string()), "png");
    EXPECT_TRUE(hell(raum, 1000, 1000));
    EXPECT_FALSE(hell(raum, 5, 5));
}

}  // namespace
}  // namespace kavoskop
