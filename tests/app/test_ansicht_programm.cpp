// The program's GPU view end to end on the small synthetic sample under
// xvfb-run: the self-test's click and arrows, "--messtest", "--klick3d" on
// the bone, and the window snapshot compared with the renderer's off-screen
// picture of the same state.
#include <cmath>
#include <regex>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "testhilfen.hpp"
#include "beispiel.hpp"
#include "model/modell.hpp"
#include "programmlauf.hpp"
#include "render/layout.hpp"
#include "render/zeichner.hpp"
#include "serie.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop {
namespace {

class AnsichtProgramm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner.emplace();
        schreibeBeispiel(*ordner, kleineBeispielOptionen());
    }
    static void TearDownTestSuite() { ordner.reset(); }
    static inline std::optional<test::TempOrdner> ordner;
};

// The first line that matches `muster`; its groups, or empty.
std::smatch suche(const std::string& ausgabe, const std::string& muster) {
    std::smatch m;
    std::regex_search(ausgabe, m, std::regex(muster));
    return m;
}

TEST_F(AnsichtProgramm, SelbsttestMesstestUndKlick3D) {
    const test::ProgrammLauf lauf =
        test::starteProgramm(*ordner, {"--oeffne", "dvt", "--scan", "scan.stl", "--dvtansicht", "--selbsttest",
                                      "--messtest", "--klick3d", "50,50", "--beenden"},
                             true, 600);
    ASSERT_EQ(lauf.status, 0) << lauf.ausgabe;
    ASSERT_NE(lauf.ausgabe.find("Metal true"), std::string::npos) << lauf.ausgabe;

    // 96 x 96 x 72: the click at a quarter across, three quarters down the
    // axial field lands on (24, 72) within a voxel; five arrows add 5 to z.
    const auto s = suche(lauf.ausgabe,
                         "Selbsttest: vorher Punkt\\(x: (\\d+), y: (\\d+), z: (\\d+)\\), nach Klick Punkt\\(x: (\\d+), "
                         "y: (\\d+), z: (\\d+)\\) \\(erwartet x≈24, y≈72\\), nach 5× Pfeil hoch z=(\\d+)\n");
    ASSERT_FALSE(s.empty()) << lauf.ausgabe;
    EXPECT_NEAR(std::stoi(s[4]), 24, 1);
    EXPECT_NEAR(std::stoi(s[5]), 72, 1);
    EXPECT_EQ(s[6], s[3]);
    EXPECT_EQ(std::stoi(s[7]), std::stoi(s[6]) + 5);

    // Half the width by 0.4 of the height: sqrt(38.4^2 + 30.72^2) = 49.2 mm.
    const auto m = suche(lauf.ausgabe, "Messung: (\\d+),(\\d) mm, erwartet ([0-9.]+) mm\n");
    ASSERT_FALSE(m.empty()) << lauf.ausgabe;
    EXPECT_EQ(m[3], "49.2");
    EXPECT_NEAR(std::stod(m[1].str() + "." + m[2].str()), 49.2, 0.5);

    // The middle of the 3-D field hits the jaw: the value there reaches the threshold.
    const auto k = suche(lauf.ausgabe, "Klick 3D \\(DVT\\): SIMD3<Float>\\([^)]*\\), Grauwert dort ([-0-9.e]+), "
                                       "Schwelle ([-0-9.e]+)\n");
    ASSERT_FALSE(k.empty()) << lauf.ausgabe;
    EXPECT_GE(std::stod(k[1]), std::stod(k[2]));
}

TEST_F(AnsichtProgramm, SchnappschussZeigtDieFelderWieDerZeichner) {
    const test::ProgrammLauf lauf =
        test::starteProgramm(*ordner, {"--oeffne", "dvt", "--schnappschuss", "fenster.png", "--beenden"}, true, 600);
    ASSERT_EQ(lauf.status, 0);
    QImage schirm(QString::fromStdString((*ordner / "fenster.png").string()));
    ASSERT_FALSE(schirm.isNull());
    schirm = schirm.convertToFormat(QImage::Format_RGB32);

    // The view fills the width above the control rows, whose gray begins
    // where the black left margin of the view ends.
    int hoehe = schirm.height();
    for (int y = 0; y < schirm.height(); ++y)
        if (qGray(schirm.pixel(2, y)) > 8) {
            hoehe = y;
            break;
        }
    ASSERT_GT(hoehe, schirm.height() / 2);

    // The same folder in this process, on this display's renderer: the state
    // right after a load.
    Modell modell(Befehlszeile({"kavoskop"}));
    modell.setzeGrafik(Zeichner::shared());
    modell.oeffnen(*ordner / "dvt");
    test::warteAufArbeit(modell);
    ASSERT_TRUE(modell.metal());
    const std::vector<Feld> felder = felderAnsicht(
        *modell.vol(), {16, 16, schirm.width() - 32.0, hoehe - 32.0}, 14, false);
    const auto soll = Zeichner::shared()->bild(schirm.width(), hoehe, felder, modell.zustand());
    ASSERT_TRUE(soll);
    for (const Feld& f : felder) {
        SCOPED_TRACE(static_cast<int>(f.modus));
        int anders = 0, hell = 0, gesamt = 0;
        for (int y = static_cast<int>(f.rect.minY()) + 1; y < static_cast<int>(f.rect.maxY()) - 1; y += 3)
            for (int x = static_cast<int>(f.rect.minX()) + 1; x < static_cast<int>(f.rect.maxX()) - 1; x += 3) {
                const QRgb a = schirm.pixel(x, y), b = soll->pixel(x, y);
                anders += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                          std::abs(qBlue(a) - qBlue(b)) > 2;
                hell += qGray(a) > 60;
                ++gesamt;
            }
        // Over the planes the window writes its orientation aids (names,
        // letters, slice, scale bar): a few samples fall on them.
        if (ebeneVon(f.modus))
            EXPECT_LT(anders, gesamt / 25);
        else
            EXPECT_EQ(anders, 0);
        EXPECT_GT(hell, gesamt / 10) << "the field is black";
    }
}

}  // namespace
}  // namespace kavoskop
