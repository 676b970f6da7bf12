// Surfaces of the synthetic dental sample: the bone range and a region grown
// in the jaw, closed, outward and enclosing their voxels; VTK reads the file.
#include <gtest/gtest.h>

#include "beispiel.hpp"
#include "hilfen.hpp"
#include "surface/gebiet.hpp"
#include "surface/grauwertbereich.hpp"
#include "surface/oberflaeche.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {
namespace {

int64_t zaehle(const Volumen& vol, GrauBereich b, const uint8_t* maske) {
    int64_t n = 0;
    for (int64_t i = 0; i < vol.anzahl(); ++i) n += b.enthaelt(vol.v[i]) && (!maske || maske[i]);
    return n;
}

void pruefe(const Netz& netz, const Volumen& vol, int64_t innen) {
    EXPECT_EQ(test::unpaarigeKanten(netz), 0u);
    const double erwartet = static_cast<double>(innen) * vol.dx * vol.dy * vol.dz;
    EXPECT_NEAR(test::umschlossenesVolumen(netz) / erwartet, 1.0, 0.05);
}

TEST(BeispielVolumen, KnochenUndGewachsenesGebiet) {
    BeispielOptionen o = kleineBeispielOptionen();
    o.scan = false;
    auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    // The marking range the program starts with: automatic threshold to the top.
    const GrauBereich b = grauBereich(vol->schwelleAuto, vol->wertMax);

    bool zuGross = false;
    const auto knochen = oberflaeche(*vol, b.lo, b.hi, nullptr, zuGross);
    ASSERT_TRUE(knochen);
    pruefe(*knochen, *vol, zaehle(*vol, b, nullptr));

    // Seed: the first voxel of the middle slice whose region has more than
    // 1000 voxels (jaw bone with its teeth), passing over specks of noise.
    std::optional<Wachstum> gebiet;
    const int64_t z = vol->nz / 2;
    for (int64_t i = 0; i < vol->nx * vol->ny && !gebiet; ++i) {
        const Punkt saat{i % vol->nx, i / vol->nx, z};
        auto w = wachse(*vol, saat, b.lo, b.hi);
        if (w && w->anzahl > 1000) gebiet = std::move(w);
    }
    ASSERT_TRUE(gebiet) << "no sizeable bone region in the middle slice";
    const auto region = oberflaeche(*vol, b.lo, b.hi, gebiet->maske.daten(), zuGross);
    ASSERT_TRUE(region);
    EXPECT_EQ(zaehle(*vol, b, gebiet->maske.daten()), gebiet->anzahl);
    pruefe(*region, *vol, gebiet->anzahl);
    EXPECT_LE(region->dreiecke(), knochen->dreiecke());

    const test::TempOrdner ordner;
    schreibeSTL(*knochen, ordner / "knochen.stl");
    EXPECT_EQ(test::vtkStlDreiecke(ordner.pfad(), ordner / "knochen.stl"),
              std::to_string(knochen->dreiecke()) + "\n");
}

}  // namespace
}  // namespace kavoskop
