// Surface extraction: closed, outward, enclosing the inside voxels; coarsening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hilfen.hpp"
#include "surface/gebiet.hpp"
#include "surface/oberflaeche.hpp"
#include "surface/vergroeberung.hpp"

namespace kavoskop {
namespace {

using test::volumen;
using test::wert;

struct Kugel {
    double x, y, z, r;  // centre and radius in voxels
};

// Value 1000 inside the balls and 200 outside, with noise of +-40: for the
// range 600 ... 3000 every edge crossing lies near the middle between a
// voxel inside and one outside, so the surface encloses close to the inside
// voxels' total volume.
std::shared_ptr<Volumen> kugeln(int64_t nx, int64_t ny, int64_t nz, const std::vector<Kugel>& ks,
                                double dx, double dy, double dz, uint32_t saat) {
    auto vol = volumen(nx, ny, nz, 0, dx, dy, dz);
    std::mt19937 zufall(saat);
    std::uniform_int_distribution<int> rauschen(-40, 40);
    for (int64_t z = 0; z < nz; ++z)
        for (int64_t y = 0; y < ny; ++y)
            for (int64_t x = 0; x < nx; ++x) {
                bool drin = false;
                for (const Kugel& k : ks) {
                    const double ax = static_cast<double>(x) - k.x, ay = static_cast<double>(y) - k.y,
                                 az = static_cast<double>(z) - k.z;
                    drin |= ax * ax + ay * ay + az * az <= k.r * k.r;
                }
                wert(*vol, x, y, z) = static_cast<int16_t>((drin ? 1000 : 200) + rauschen(zufall));
            }
    return vol;
}

int64_t zaehleInnen(const Volumen& vol, int16_t lo, int16_t hi, const uint8_t* maske) {
    int64_t n = 0;
    for (int64_t i = 0; i < vol.anzahl(); ++i) n += vol.v[i] >= lo && vol.v[i] <= hi && (!maske || maske[i]);
    return n;
}

void pruefeGeschlossenUndVolumen(const Volumen& vol, int16_t lo, int16_t hi, const uint8_t* maske) {
    bool zuGross = false;
    const auto netz = oberflaeche(vol, lo, hi, maske, zuGross);
    ASSERT_TRUE(netz);
    EXPECT_FALSE(zuGross);
    EXPECT_EQ(test::unpaarigeKanten(*netz), 0u);
    const double erwartet = static_cast<double>(zaehleInnen(vol, lo, hi, maske)) * vol.dx * vol.dy * vol.dz;
    const double volumen = test::umschlossenesVolumen(*netz);
    EXPECT_GT(volumen, 0);
    EXPECT_NEAR(volumen / erwartet, 1.0, 0.05) << volumen << " vs " << erwartet;
    // Nothing sticks out of the grid: border faces sit between the border
    // voxels' centres and the grid's outer faces.
    for (const glm::vec3& p : netz->punkte) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.x, vol.gx());
        EXPECT_LE(p.y, vol.gy());
        EXPECT_LE(p.z, vol.gz());
    }
}

TEST(Oberflaeche, EinVoxelGibtEinenNachAussenGerichtetenQuader) {
    auto vol = volumen(5, 6, 7, 0, 0.5, 0.75, 1.25);
    wert(*vol, 2, 3, 4) = 1000;
    bool zuGross = false;
    const auto netz = oberflaeche(*vol, 500, 2000, nullptr, zuGross);
    ASSERT_TRUE(netz);
    EXPECT_EQ(netz->punkte.size(), 8u);
    EXPECT_EQ(netz->dreiecke(), 12u);
    EXPECT_EQ(test::unpaarigeKanten(*netz), 0u);
    const glm::vec3 mitte(2.5f * 0.5f, 3.5f * 0.75f, 4.5f * 1.25f);
    for (const glm::vec3& p : netz->punkte) {
        // One vertex per cell around the voxel's corners, inside the voxel.
        const glm::vec3 d = glm::abs(p - mitte);
        EXPECT_GT(d.x, 0.0f);
        EXPECT_LT(d.x, 0.5f * 0.5f);
        EXPECT_LT(d.y, 0.5f * 0.75f);
        EXPECT_LT(d.z, 0.5f * 1.25f);
    }
    for (std::size_t k = 0; k < netz->index.size(); k += 3) {
        const glm::vec3 a = netz->punkte[netz->index[k]], b = netz->punkte[netz->index[k + 1]],
                        c = netz->punkte[netz->index[k + 2]];
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - mitte), 0.0f) << "triangle " << k / 3;
    }
    EXPECT_FALSE(zuGross);
}

TEST(Oberflaeche, LeerOderUmgekehrterBereichGibtNichts) {
    auto vol = volumen(9, 9, 9, 100);
    bool zuGross = false;
    EXPECT_FALSE(oberflaeche(*vol, 200, 300, nullptr, zuGross));
    EXPECT_FALSE(oberflaeche(*vol, 300, 200, nullptr, zuGross));
    std::vector<uint8_t> leer(static_cast<std::size_t>(vol->anzahl()), 0);
    EXPECT_FALSE(oberflaeche(*vol, 0, 300, leer.data(), zuGross));  // empty region
    EXPECT_FALSE(zuGross);
    // The whole grid inside: a closed box just inside the border voxels' centres.
    const auto alles = oberflaeche(*vol, 0, 300, nullptr, zuGross);
    ASSERT_TRUE(alles);
    EXPECT_EQ(test::unpaarigeKanten(*alles), 0u);
    EXPECT_EQ(alles->dreiecke(), 6u * 9 * 9 * 2);
}

TEST(Oberflaeche, KugelnSindGeschlossenUndUmschliessenIhreVoxel) {
    // Several overlapping and separate blobs, anisotropic voxels.
    auto vol = kugeln(48, 40, 36, {{14, 12, 10, 7.5}, {20, 16, 14, 6}, {34, 28, 24, 8.2}, {38, 10, 26, 5.5}},
                      0.3, 0.25, 0.4, 7);
    pruefeGeschlossenUndVolumen(*vol, 600, 3000, nullptr);
    // Range given the other way round: nothing is inside 3000 ... 600 as hi < lo.
    bool zuGross = false;
    EXPECT_FALSE(oberflaeche(*vol, 3000, 600, nullptr, zuGross));
}

TEST(Oberflaeche, AmGitterrandGeschlossen) {
    // Balls cut by the grid's faces, edges and a corner.
    auto vol = kugeln(30, 26, 24, {{4, 13, 12, 11}, {25, 22, 20, 8}}, 0.2, 0.2, 0.2, 11);
    pruefeGeschlossenUndVolumen(*vol, 600, 3000, nullptr);
}

TEST(Oberflaeche, NurDasGewachseneGebiet) {
    // Two separate balls; the region grown in one of them gives only its surface.
    auto vol = kugeln(40, 30, 30, {{10, 15, 15, 7}, {29, 15, 15, 7}}, 0.25, 0.25, 0.25, 3);
    auto w = wachse(*vol, {10, 15, 15}, 600, 3000);
    ASSERT_TRUE(w);
    pruefeGeschlossenUndVolumen(*vol, 600, 3000, w->maske.daten());
    bool zuGross = false;
    const auto netz = oberflaeche(*vol, 600, 3000, w->maske.daten(), zuGross);
    ASSERT_TRUE(netz);
    for (const glm::vec3& p : netz->punkte) EXPECT_LT(p.x, 20 * 0.25f);
}

TEST(Halbiere, MittelwertAufNullHinAbgeschnittenUndMaskeOder) {
    auto vol = volumen(9, 8, 11, 0, 0.5, 0.6, 0.7);  // odd x and z: last layer dropped
    // Every 2x2x2 block constant, so the mean is exact and shows the block order.
    for (int64_t z = 0; z < 11; ++z)
        for (int64_t y = 0; y < 8; ++y)
            for (int64_t x = 0; x < 9; ++x) wert(*vol, x, y, z) = static_cast<int16_t>(x / 2 + 5 * (y / 2) + 30 * (z / 2) - 100);
    // Two blocks with a remainder: sums -9 and 15 give -1 and 1 (toward zero).
    for (int a = 0; a < 8; ++a) {
        wert(*vol, 2 + (a & 1), 2 + ((a >> 1) & 1), 4 + (a >> 2)) = a == 0 ? -9 : 0;
        wert(*vol, 6 + (a & 1), 4 + ((a >> 1) & 1), 8 + (a >> 2)) = a == 7 ? 15 : 0;
    }
    // Extreme values do not overflow the sum.
    for (int a = 0; a < 8; ++a) wert(*vol, (a & 1), ((a >> 1) & 1), 2 + (a >> 2)) = -32768;
    wert(*vol, 8, 0, 0) = 30000;  // in the dropped layer
    std::vector<uint8_t> maske(static_cast<std::size_t>(vol->anzahl()), 0);
    maske[7 + 9 * (5 + 8 * 3)] = 1;  // one byte in block (3, 2, 1)

    const auto h = halbiere(*vol, maske.data());
    ASSERT_TRUE(h);
    const Volumen& n = *h->vol;
    ASSERT_EQ(n.nx, 4);
    ASSERT_EQ(n.ny, 4);
    ASSERT_EQ(n.nz, 5);
    EXPECT_DOUBLE_EQ(n.dx, 1.0);
    EXPECT_DOUBLE_EQ(n.dy, 1.2);
    EXPECT_DOUBLE_EQ(n.dz, 1.4);
    ASSERT_TRUE(h->maske);
    ASSERT_EQ(h->maske->anzahl(), 80u);
    for (int64_t z = 0; z < 5; ++z)
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 4; ++x) {
                int erwartet = static_cast<int>(x + 5 * y + 30 * z - 100);
                if (x == 1 && y == 1 && z == 2) erwartet = -1;
                if (x == 3 && y == 2 && z == 4) erwartet = 1;
                if (x == 0 && y == 0 && z == 1) erwartet = -32768;
                EXPECT_EQ(n.v[x + 4 * (y + 4 * z)], erwartet) << x << " " << y << " " << z;
                EXPECT_EQ(h->maske->zeiger()[x + 4 * (y + 4 * z)], x == 3 && y == 2 && z == 1 ? 255 : 0);
            }
    EXPECT_FALSE(halbiere(*vol, nullptr)->maske);
}

TEST(Halbiere, KeineDimensionUnterAcht) {
    for (const auto& [nx, ny, nz] : {std::tuple{7, 8, 8}, {8, 7, 8}, {8, 8, 7}}) {
        EXPECT_FALSE(halbiere(*volumen(nx, ny, nz), nullptr)) << nx << ny << nz;
    }
    EXPECT_TRUE(halbiere(*volumen(8, 8, 8), nullptr));
}

// A checkerboard of `block`-sized cubes with values 2000 and 0: for the range
// 900 ... 3000 every cube face is surface; coarsening by 2 * block averages it
// to 1000 everywhere, i.e. one plain box.
std::shared_ptr<Volumen> schachbrett(int64_t n, int64_t block) {
    auto vol = volumen(n, n, n);
    for (int64_t z = 0; z < n; ++z)
        for (int64_t y = 0; y < n; ++y)
            for (int64_t x = 0; x < n; ++x) wert(*vol, x, y, z) = ((x / block + y / block + z / block) % 2) ? 2000 : 0;
    return vol;
}

TEST(OberflaecheAngepasst, VergroebertBisDasNetzPasst) {
    struct Fall {
        int64_t n, block;
        std::size_t maxDreiecke;
        std::optional<int> stufe;  // absent: nothing
    };
    const Fall faelle[] = {
        {32, 1, 4000, 2},                     // box 16^3: 3072 triangles
        {32, 2, 1000, 4},                     // checkerboard still at factor 2; box 8^3 at 4
        {32, 2, 500, std::nullopt},           // still too large at factor 4
        {12, 1, 100, std::nullopt},           // 6^3 after one step cannot be coarsened again
        {12, 1, maxOberflaeche, 1},
    };
    for (const Fall& f : faelle) {
        auto vol = schachbrett(f.n, f.block);
        std::vector<double> fortschritt;
        const auto ergebnis = oberflaecheAngepasst(*vol, 900, 3000, nullptr,
                                                   [&](double w) { fortschritt.push_back(w); }, f.maxDreiecke);
        ASSERT_EQ(ergebnis.has_value(), f.stufe.has_value()) << f.n << " " << f.block << " " << f.maxDreiecke;
        if (!ergebnis) continue;
        EXPECT_EQ(ergebnis->stufe, *f.stufe);
        EXPECT_LE(ergebnis->netz->dreiecke(), f.maxDreiecke);
        EXPECT_EQ(test::unpaarigeKanten(*ergebnis->netz), 0u);
        // The coarse surface stays centred in the same millimetre frame.
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(ergebnis->netz->mitte[a], static_cast<double>(f.n) / 2.0, 1e-3);
        ASSERT_FALSE(fortschritt.empty());
        EXPECT_EQ(fortschritt.front(), 0.0);
        for (double w : fortschritt) {
            EXPECT_GE(w, 0.0);
            EXPECT_LT(w, 1.0);
        }
    }
}

// The real limit of 6,000,000 triangles: a single-voxel checkerboard of 110^3
// has about 8 million surface triangles, its coarse grid one box.
TEST(OberflaecheAngepasst, MehrAlsSechsMillionenDreieckeWerdenVergroebert) {
    auto vol = schachbrett(110, 1);
    bool zuGross = false;
    EXPECT_FALSE(oberflaeche(*vol, 900, 3000, nullptr, zuGross));
    EXPECT_TRUE(zuGross);
    const auto ergebnis = oberflaecheAngepasst(*vol, 900, 3000, nullptr);
    ASSERT_TRUE(ergebnis);
    EXPECT_EQ(ergebnis->stufe, 2);
    EXPECT_EQ(ergebnis->netz->dreiecke(), 6u * 55 * 55 * 2);
}

TEST(OberflaecheAngepasst, MaskeWirdMitVergroebert) {
    // Only a region of the checkerboard counts; coarsened with it, the region
    // stays a part of the grid (its cut face sits near the centres of the
    // first coarse voxels outside the mask, 17 mm).
    auto vol = schachbrett(32, 1);
    GrosserPuffer<uint8_t> puffer(static_cast<std::size_t>(vol->anzahl()));
    for (int64_t i = 0; i < vol->anzahl(); ++i) puffer.daten()[i] = (i % 32) < 16 ? 255 : 0;  // x < 16
    const Maske maske(std::move(puffer));
    const auto ergebnis = oberflaecheAngepasst(*vol, 900, 3000, &maske, {}, 4000);
    ASSERT_TRUE(ergebnis);
    EXPECT_EQ(ergebnis->stufe, 2);
    EXPECT_EQ(test::unpaarigeKanten(*ergebnis->netz), 0u);
    for (const glm::vec3& p : ergebnis->netz->punkte) EXPECT_LE(p.x, 17.0f);
    const Maske falsch(GrosserPuffer<uint8_t>(10));
    EXPECT_THROW(oberflaecheAngepasst(*vol, 900, 3000, &falsch), std::invalid_argument);
}

// A stop asked for during the extraction ends it before the next slice: here
// after the second progress report (slice 8 of 36), in the first pass and in
// the coarse pass of a surface too large at full resolution.
TEST(OberflaecheAngepasst, AbbruchEndetVorDerNaechstenSchicht) {
    struct Fall {
        const char* name;
        std::shared_ptr<Volumen> vol;
        int16_t lo;
        std::size_t maxDreiecke;
        std::size_t meldungenBisAbbruch;
    };
    const Fall faelle[] = {
        {"volle Aufloesung", kugeln(48, 40, 36, {{20, 20, 18, 12}}, 0.3, 0.3, 0.3, 5), 600, maxOberflaeche, 2},
        // The first pass gives up as too large after its first report; the
        // coarse pass starts reporting from 0 again.
        {"vergroebert", schachbrett(32, 1), 900, 4000, 3},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Abbruch abbruch{false};
        std::vector<double> fortschritt;
        const auto melde = [&](double p) {
            fortschritt.push_back(p);
            if (fortschritt.size() == f.meldungenBisAbbruch) abbruch = true;
        };
        EXPECT_THROW(oberflaecheAngepasst(*f.vol, f.lo, 3000, nullptr, melde, f.maxDreiecke, &abbruch), Abgebrochen);
        EXPECT_EQ(fortschritt.size(), f.meldungenBisAbbruch);
    }
}

}  // namespace
}  // namespace kavoskop
