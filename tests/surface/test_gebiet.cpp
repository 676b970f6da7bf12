// Gray range rounding, region growing against SciPy's component labelling,
// and the region query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "hilfen.hpp"
#include "surface/gebiet.hpp"
#include "surface/grauwertbereich.hpp"

namespace kavoskop {
namespace {

using test::volumen;
using test::wert;

TEST(GrauBereich, RundetHalbeVonNullWegUndKlemmt) {
    struct Fall {
        double a, b;
        GrauBereich erwartet;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Fall faelle[] = {
        {2.5, -2.5, {-3, 3}},            // halves away from zero, order swapped
        {-2.5, 2.5, {-3, 3}},
        {2.49, 7.5, {2, 8}},
        {-0.4, 0.4, {0, 0}},
        {1000, 1000, {1000, 1000}},
        {-1e9, 1e9, {-32768, 32767}},    // clamped to 16 bits
        {40000, 32767.6, {32767, 32767}},
        {-32768.7, -40000, {-32768, -32768}},
        {nan, 100, {32767, -32768}},     // not a number: empty range
        {100, nan, {32767, -32768}},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(grauBereich(f.a, f.b), f.erwartet) << f.a << " " << f.b;
    }
}

// Random volumes, labelled by scipy.ndimage.label with the face-connected
// structure; every seed's region must equal the component around it.
TEST(Wachse, GleichtDerSechserKomponenteVonScipy) {
    const test::TempOrdner ordner;
    const std::string skript = R"(
import sys, numpy as np
from scipy import ndimage
nx, ny, nz, lo, hi = map(int, sys.argv[2:7])
v = np.fromfile(sys.argv[1], dtype='<i2').reshape(nz, ny, nx)
marken, _ = ndimage.label((v >= lo) & (v <= hi), structure=ndimage.generate_binary_structure(3, 1))
marken.astype('<i4').tofile(sys.argv[1] + '.marken')
)";
    std::mt19937 zufall(20261216);
    struct Fall {
        int64_t nx, ny, nz;
        double segLo, segHi;  // as the user sets them, in any order
        int spanne;           // values drawn from -spanne ... spanne
    };
    const Fall faelle[] = {
        {37, 23, 19, -20.4, 20.4, 100},  // sparse, below percolation: many small components
        {31, 29, 17, 35.5, -35.5, 100},  // reversed order, around the percolation threshold
        {16, 41, 12, -60, 100, 100},     // dense: one large component with holes
        {29, 13, 11, 1, 1, 2},           // a single value
    };
    for (const Fall& f : faelle) {
        auto vol = volumen(f.nx, f.ny, f.nz);
        std::uniform_int_distribution<int> verteilung(-f.spanne, f.spanne);
        for (int64_t i = 0; i < vol->anzahl(); ++i) vol->v[i] = static_cast<int16_t>(verteilung(zufall));
        const GrauBereich b = grauBereich(f.segLo, f.segHi);
        const auto roh = ordner / "vol.raw";
        test::schreibeDatei(roh, vol->v, static_cast<std::size_t>(vol->anzahl()) * 2);
        test::python(ordner.pfad(), skript,
                     roh.string() + " " + std::to_string(f.nx) + " " + std::to_string(f.ny) + " " +
                         std::to_string(f.nz) + " " + std::to_string(b.lo) + " " + std::to_string(b.hi));
        const std::vector<char> rohMarken = test::liesDatei(roh.string() + ".marken");
        ASSERT_EQ(rohMarken.size(), static_cast<std::size_t>(vol->anzahl()) * 4);
        std::vector<int32_t> marken(static_cast<std::size_t>(vol->anzahl()));
        std::memcpy(marken.data(), rohMarken.data(), rohMarken.size());

        int geprueft = 0;
        for (int versuch = 0; versuch < 400 && geprueft < 25; ++versuch) {
            const auto wuerfle = [&](int64_t n) { return static_cast<int64_t>(zufall() % static_cast<uint64_t>(n)); };
            const Punkt saat{wuerfle(f.nx), wuerfle(f.ny), wuerfle(f.nz)};
            const int64_t s = saat.x + f.nx * (saat.y + f.ny * saat.z);
            const auto w = wachse(*vol, saat, b.lo, b.hi);
            if (marken.data()[s] == 0) {
                EXPECT_FALSE(w) << "seed out of range must give nothing";
                continue;
            }
            ASSERT_TRUE(w);
            int64_t erwartet = 0, abweichend = 0;
            for (int64_t i = 0; i < vol->anzahl(); ++i) {
                const bool drin = marken.data()[i] == marken.data()[s];
                erwartet += drin;
                const uint8_t m = w->maske.daten()[i];
                abweichend += drin != (m == 255) || (m != 0 && m != 255);
            }
            EXPECT_EQ(abweichend, 0) << "range " << b.lo << ".." << b.hi;
            EXPECT_EQ(w->anzahl, erwartet);
            ++geprueft;
        }
        EXPECT_GT(geprueft, 5) << "too few seeds in range";
    }
}

TEST(Wachse, GibtNichtsFuerSaatAusserhalbOderLeerenBereich) {
    auto vol = volumen(5, 4, 3, 10);
    const Punkt faelle[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {5, 0, 0}, {0, 4, 0}, {0, 0, 3}};
    for (const Punkt& p : faelle) EXPECT_FALSE(wachse(*vol, p, 0, 20)) << p.x << " " << p.y << " " << p.z;
    EXPECT_FALSE(wachse(*vol, {1, 1, 1}, 20, 0));  // hi < lo
    EXPECT_FALSE(wachse(*vol, {1, 1, 1}, 11, 20)); // seed value below the range
    const auto alles = wachse(*vol, {4, 3, 2}, 10, 10);
    ASSERT_TRUE(alles);
    EXPECT_EQ(alles->anzahl, 60);
}

// The fill looks at the stop flag for every run it fills.
TEST(Wachse, AbbruchWirftStattEinerMaske) {
    auto vol = volumen(5, 4, 3, 10);
    Abbruch abbruch{true};
    EXPECT_THROW(wachse(*vol, {1, 1, 1}, 0, 20, &abbruch), Abgebrochen);
    abbruch = false;
    const auto w = wachse(*vol, {1, 1, 1}, 0, 20, &abbruch);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->anzahl, 60);
}

// Shapes where a wrong fill shows: rows that would wrap into the next one in
// memory, voxels meeting only at an edge or a corner, values just outside a
// one-value range.
TEST(Wachse, KeinUmbruchUndNurFlaechenNachbarn) {
    auto vol = volumen(6, 5, 4);
    // End of row (y=1, z=1) and start of row (y=2, z=1) are neighbours in memory only.
    wert(*vol, 5, 1, 1) = 1000;
    wert(*vol, 4, 1, 1) = 1000;
    wert(*vol, 0, 2, 1) = 1000;
    // Touching the first pair along an edge (x and z differ) and at a corner.
    wert(*vol, 3, 1, 2) = 1000;
    wert(*vol, 3, 2, 0) = 1000;
    // Same value on a face neighbour but one off: not grown into.
    wert(*vol, 5, 1, 2) = 1001;
    wert(*vol, 5, 0, 1) = 999;

    auto w = wachse(*vol, {5, 1, 1}, 1000, 1000);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->anzahl, 2);
    for (int64_t i = 0; i < vol->anzahl(); ++i) {
        const bool erwartet = i == 5 + 6 * (1 + 5 * 1) || i == 4 + 6 * (1 + 5 * 1);
        EXPECT_EQ(w->maske.daten()[i], erwartet ? 255 : 0) << i;
    }

    // A full border face of the grid grows as one piece, and no further.
    auto rand = volumen(6, 5, 4);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t z = 0; z < 4; ++z) wert(*rand, 0, y, z) = 1000;
    w = wachse(*rand, {0, 4, 3}, 1000, 1000);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->anzahl, 20);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t z = 0; z < 4; ++z) EXPECT_EQ(w->maske.daten()[6 * (y + 5 * z)], 255);
}

TEST(ImGebiet, TrifftNurDenVoxelDesPunkts) {
    auto vol = volumen(4, 3, 2, 0, 0.5, 0.25, 2.0);
    GrosserPuffer<uint8_t> puffer(24);
    std::memset(puffer.daten(), 0, 24);
    puffer[2 + 4 * (1 + 3 * 1)] = 255;  // voxel (2, 1, 1): [1, 1.5) x [0.25, 0.5) x [2, 4) mm
    const Maske maske(std::move(puffer));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Fall {
        PunktMM p;
        bool erwartet;
    };
    const Fall faelle[] = {
        {{1.25f, 0.375f, 3.0f}, true},
        {{1.0f, 0.25f, 2.0f}, true},      // lower corner belongs to the voxel
        {{1.5f, 0.375f, 3.0f}, false},    // upper corner belongs to the next one
        {{0.75f, 0.375f, 3.0f}, false},
        {{-0.01f, 0.1f, 0.1f}, false},    // negative coordinate
        {{0.1f, -0.01f, 0.1f}, false},
        {{0.1f, 0.1f, -0.01f}, false},
        {{2.0f, 0.1f, 0.1f}, false},      // beyond the last voxel on each axis
        {{0.1f, 0.75f, 0.1f}, false},
        {{0.1f, 0.1f, 4.0f}, false},
        {{1e30f, 0.375f, 3.0f}, false},
        {{nan, 0.375f, 3.0f}, false},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(imGebiet(*vol, maske, f.p), f.erwartet) << f.p[0] << " " << f.p[1] << " " << f.p[2];
    }
    // A mask of another grid is never consulted.
    auto anderes = volumen(4, 3, 3, 0, 0.5, 0.25, 2.0);
    EXPECT_FALSE(imGebiet(*anderes, maske, {1.25f, 0.375f, 3.0f}));
}

}  // namespace
}  // namespace kavoskop
