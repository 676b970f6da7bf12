// The after-load report and the synchronous view-state switches, run in
// process on a volume set up by hand.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "app/automation.hpp"
#include "model/modell.hpp"
#include "serie.hpp"

namespace kavoskop {
namespace {

// The threshold ends in .5 on purpose: the report has to print 449.5 as 450.0. The two notices add
// two lines to each report, which the line counts below rely on.
std::shared_ptr<Volumen> volumen() {
    auto v = test::nullVolumen(-100, 1500.25);
    v->schwelleAuto = 449.5;
    v->hinweise = {"Erster Hinweis.", "Zweiter Hinweis."};
    return v;
}

// Keeps the model alive beside its captured output, so a test can check both the state and the
// text.
struct Lauf {
    std::unique_ptr<Modell> modell;
    std::string ausgabe;
};

// Puts the program name in front, as in a real argument list, and gives the model the volume
// before geladen runs, because the switches act on it. Only what erzeuge and geladen print is
// captured. The state can be read as soon as this returns.
Lauf starte(std::vector<std::string> schalter) {
    schalter.insert(schalter.begin(), "kavoskop");
    Lauf lauf{std::make_unique<Modell>(Befehlszeile(std::move(schalter))), {}};
    const std::shared_ptr<const Volumen> vol = volumen();
    lauf.modell->setzeVol(vol);
    testing::internal::CaptureStdout();
    Automation::erzeuge(*lauf.modell, {})->geladen(vol);
    lauf.ausgabe = testing::internal::GetCapturedStdout();
    return lauf;
}

TEST(Automation, ZusammenfassungUndHinweise) {
    const Lauf lauf = starte({});
    EXPECT_EQ(lauf.ausgabe,
              "Volumen 4 x 3 x 2, Voxel 0.3 x 0.4 x 0.5 mm, Fenster -100.0 bis 1500.25, Regler -1000.0 bis 3000.0, "
              "Schwelle 450.0, Metal false\n"
              "Hinweis: Erster Hinweis.\n"
              "Hinweis: Zweiter Hinweis.\n");

    // A failed load: its message, and nothing else happens.
    Modell leer(Befehlszeile({"kavoskop", "--punkt", "1,2,3"}));
    // One capture spans both calls: a failure with a message prints it, a missing result prints a
    // question mark.
    testing::internal::CaptureStdout();
    Automation::erzeuge(leer, {})->geladen(Fehlschlag{QString("Kaputt.")});
    Automation::erzeuge(leer, {})->geladen(OhneErgebnis{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FEHLER: Kaputt.\nFEHLER: ?\n");
    // The --punkt switch given above must have no effect after a failed load.
    EXPECT_EQ(leer.punkt(), Punkt{});

    Volumen v(1, 1, 1, 1, 1, 1);
    // The negative half must round away from zero; floor(x + 0.5) would give -449 here.
    v.schwelleAuto = -449.5;
    EXPECT_TRUE(zusammenfassung(v, true).ends_with(", Schwelle -450.0, Metal true"));
}

TEST(Automation, AnsichtSchalter) {
    constexpr double grad = std::numbers::pi / 180;
    struct Fall {
        std::vector<std::string> schalter;
        std::function<void(const Modell&)> pruefe;
    };
    // Each switch appears with values in range, beyond it or with the wrong count of numbers.
    // Points are percentages, cut to the grid: 100 of 4 columns gives 3, and -5 gives 0.
    // Thresholds are held to the volume's -1000 to 3000. A wrong count leaves the state as it was.
    const std::vector<Fall> faelle{
        {{"--punkt", "100,50,-5"}, [](const Modell& m) { EXPECT_EQ(m.punkt(), (Punkt{3, 1, 0})); }},
        {{"--punkt", "100,50"}, [](const Modell& m) { EXPECT_EQ(m.punkt(), Punkt{}); }},
        {{"--projektion"}, [](const Modell& m) { EXPECT_TRUE(m.projektion()); }},
        {{"--schwelle", "5000"}, [](const Modell& m) { EXPECT_EQ(m.schwelle(), 3000); }},
        {{"--schwelle", "-2000"}, [](const Modell& m) { EXPECT_EQ(m.schwelle(), -1000); }},
        {{"--schwelle", "1,2"}, [](const Modell& m) { EXPECT_EQ(m.schwelle(), 0); }},
        {{"--drehung", "30,120"},
         [&](const Modell& m) {
             EXPECT_DOUBLE_EQ(m.gier(), 30 * grad);
             // 120 degrees is about 2.09 rad, so the tilt stops at its limit of 1.5, while the
             // turn of 30 degrees passes unchanged.
             EXPECT_EQ(m.nick(), 1.5);
         }},
        {{"--drehung", "-10,-20"},
         [&](const Modell& m) {
             EXPECT_DOUBLE_EQ(m.gier(), -10 * grad);
             EXPECT_DOUBLE_EQ(m.nick(), -20 * grad);
         }},
        {{"--markieren", "5000,-5000"},
         [](const Modell& m) {
             EXPECT_TRUE(m.markieren());
             // Each bound is limited on its own and the two are not swapped, so the lower one may
             // end above the upper.
             EXPECT_EQ(m.segLo(), 3000);
             EXPECT_EQ(m.segHi(), -1000);
         }},
        {{"--markieren", "5000"}, [](const Modell& m) { EXPECT_FALSE(m.markieren()); }},
    };
    for (const Fall& f : faelle) {
        const Lauf lauf = starte(f.schalter);
        SCOPED_TRACE(f.schalter.front() + " " + (f.schalter.size() > 1 ? f.schalter[1] : ""));
        f.pruefe(*lauf.modell);
        // Three lines are the summary and the two notices.
        EXPECT_EQ(std::count(lauf.ausgabe.begin(), lauf.ausgabe.end(), '\n'), 3) << "nothing printed but the report";
    }
}

TEST(Automation, MessungSetztSchichtUndMeldetDieLaenge) {
    struct Fall {
        std::string wert;
        int64_t schicht;
    };
    // Extents 1.2 x 1.2 x 1.0 mm, dz = 0.5, nz = 2: z1 / dz truncated toward
    // zero; the far face (z1 = 1.0) still lies in the volume and falls on the
    // last slice.
    for (const Fall& f : {Fall{"0.2,0.1,0.9,1.0,0.7,0.9", 1}, Fall{"0.2,0.1,0.49,1.0,0.7,0.49", 0},
                          Fall{"0.2,0.1,1.0,1.0,0.7,1.0", 1}, Fall{"0.2,0.1,0,1.0,0.7,0", 0}}) {
        // --punkt first puts the point at (3, 2, 0); the measurement may then change only its z.
        // For 0.9 that is 0.9 / 0.5 = 1.8, so slice 1; for 1.0 the quotient 2 is held to the last
        // slice, 1.
        Lauf lauf = starte({"--punkt", "100,100,0", "--messung", f.wert});
        const Modell& m = *lauf.modell;
        EXPECT_EQ(m.punkt(), (Punkt{3, 2, f.schicht})) << f.wert;
        EXPECT_TRUE(m.messen());
        ASSERT_TRUE(m.messung());
        EXPECT_EQ(m.messung()->modus, Ebene::axial);
        EXPECT_EQ(m.messung()->schicht, f.schicht);
        EXPECT_EQ(m.messung()->a.x, 0.2f);
        // Both ends share one depth, so the line lies flat in the axial slice.
        EXPECT_EQ(m.messung()->b, glm::vec3(1.0f, 0.7f, m.messung()->a.z));
        // The length is sqrt(0.8^2 + 0.6^2) = 1.0 mm, printed with a decimal comma.
        EXPECT_TRUE(lauf.ausgabe.ends_with("\nMessung gesetzt: 1,0 mm\n")) << lauf.ausgabe;
    }
    // Both ends equal: a length of zero, still printed.
    Lauf lauf = starte({"--messung", "0,0,0,0,0,0"});
    EXPECT_TRUE(lauf.ausgabe.ends_with("\nMessung gesetzt: 0,0 mm\n")) << lauf.ausgabe;

    // A point outside the volume, or one so far off that the length is no
    // number, is refused: no measurement, no line (the warning is on
    // standard error).
    for (const char* wert : {"0.2,0.1,7,1.0,0.7,7", "0.2,0.1,-3,1.0,0.7,-3", "0.2,2,0.5,1.0,0.7,0.5",
                             "1e308,0.1,0.5,1.0,0.7,0.5", "0.2,0.1,0.5,-1e-30,0.7,0.5"}) {
        // In turn: z above 1.0, z below 0, y above 1.2, an x too large for a float, and an x below
        // 0 by a hair, which must not pass as 0.
        SCOPED_TRACE(wert);
        Lauf abgelehnt = starte({"--messung", wert});
        EXPECT_FALSE(abgelehnt.modell->messen());
        EXPECT_FALSE(abgelehnt.modell->messung());
        EXPECT_EQ(abgelehnt.ausgabe.find("Messung"), std::string::npos) << abgelehnt.ausgabe;
    }
}

}  // namespace
}  // namespace kavoskop
