// "--saat" and "--stl" of the real program on the GPU path (Mesa llvmpipe
// under the display of xvfb-run), on the small synthetic sample: the grown
// region is what the STL holds, triangle for triangle.
#include <gtest/gtest.h>

#include "beispiel.hpp"
#include "programmlauf.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"
#include "surface/gebiet.hpp"
#include "surface/grauwertbereich.hpp"
#include "surface/oberflaeche.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

struct Lauf {
    int status = -1;
    std::string zusammenfassung;  // the first line
    std::string bericht;          // the lines after it
};

// Runs the program in `ordner` with the display of the test run.
Lauf starte(const fs::path& ordner, const QStringList& argumente) {
    const test::ProgrammLauf lauf = test::starteProgramm(ordner, argumente, true);
    Lauf l;
    l.status = lauf.status;
    const auto ende = lauf.ausgabe.find('\n');
    l.zusammenfassung = lauf.ausgabe.substr(0, ende);
    if (ende != std::string::npos) l.bericht = lauf.ausgabe.substr(ende + 1);
    return l;
}

// Percentages that "--saat" turns back into exactly this voxel.
QString prozent(const Punkt& p, const Volumen& v) {
    const auto mitte = [](int64_t i, int64_t n) { return QString::number((static_cast<double>(i) + 0.5) * 100.0 / static_cast<double>(n), 'f', 6); };
    return mitte(p.x, v.nx) + "," + mitte(p.y, v.ny) + "," + mitte(p.z, v.nz);
}

TEST(ProgrammGebiet, SaatMarkiertDasGebietUndDasSTLEnthaeltNurEs) {
    const test::TempOrdner ordner;
    BeispielOptionen o = kleineBeispielOptionen();
    o.scan = false;
    schreibeBeispiel(ordner, o);

    // The same volume in process: the surfaces the program must write.
    // "--markieren" clamps the range's top end to the value range of the
    // slider (`wertMax`, a high percentile).
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    const GrauBereich b = grauBereich(1200, vol->wertMax);
    bool zuGross = false;
    const auto ganz = oberflaeche(*vol, b.lo, b.hi, nullptr, zuGross);
    ASSERT_TRUE(ganz);
    // Seed: the first voxel of the middle slice in a sizeable bone region
    // (jaw and teeth), passing over specks of noise.
    std::optional<Wachstum> gebiet;
    Punkt saat;
    for (int64_t i = 0; i < vol->nx * vol->ny && !gebiet; ++i) {
        saat = {i % vol->nx, i / vol->nx, vol->nz / 2};
        auto w = wachse(*vol, saat, b.lo, b.hi);
        if (w && w->anzahl > 1000) gebiet = std::move(w);
    }
    ASSERT_TRUE(gebiet);
    const auto region = oberflaeche(*vol, b.lo, b.hi, gebiet->maske.daten(), zuGross);
    ASSERT_TRUE(region);
    ASSERT_LT(region->dreiecke(), ganz->dreiecke()) << "the sample has bone outside the region";
    const std::string stlGanz = "STL: " + std::to_string(ganz->dreiecke()) + " Dreiecke\n";

    const QStringList markiert{"--oeffne", "dvt", "--markieren", "1200,32767"};
    Lauf l = starte(ordner, markiert + QStringList{"--saat", prozent(saat, *vol), "--stl", "gebiet.stl", "--beenden"});
    EXPECT_EQ(l.status, 0);
    ASSERT_TRUE(l.zusammenfassung.ends_with("Metal true")) << "no GPU path: " << l.zusammenfassung;
    EXPECT_EQ(l.bericht, "Gebiet: markiert\nSTL: " + std::to_string(region->dreiecke()) + " Dreiecke\n");
    EXPECT_EQ(fs::file_size(ordner / "gebiet.stl"), 84 + 50 * region->dreiecke());

    // A seed in the air: the message, no region, so the whole range is written.
    l = starte(ordner, markiert + QStringList{"--saat", "0,0,0", "--stl", "luft.stl", "--beenden"});
    EXPECT_EQ(l.status, 2);  // the region did not grow
    EXPECT_EQ(l.bericht,
              "Gebiet: Die angeklickte Stelle liegt nicht im markierten Grauwertbereich. Bitte den Bereich anpassen "
              "oder eine Stelle wählen, die orange markiert ist.\n" +
                  stlGanz);

    // Without the GPU path "--saat" does nothing and prints nothing.
    l = starte(ordner, markiert + QStringList{"--ohne-metal", "--saat", prozent(saat, *vol), "--stl", "ohne.stl",
                                              "--beenden"});
    EXPECT_EQ(l.status, 2);  // "--saat" could not run
    EXPECT_TRUE(l.zusammenfassung.ends_with("Metal false")) << l.zusammenfassung;
    EXPECT_EQ(l.bericht, stlGanz);

}

}  // namespace
}  // namespace kavoskop
