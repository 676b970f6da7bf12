#include "dicom/volumen.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kavoskop {
namespace {

TEST(Fenster, PerzentileHintergrundUndOtsu) {
    // 300 x 1 x 1: voxels 0, 3, ..., 297 are counted (100 of them); the
    // others hold a value that must not show up.
    Volumen v(300, 1, 1, 1, 1, 1);
    for (int i = 0; i < 300; ++i) v.v[i] = -5000;
    for (int i = 0; i < 100; ++i) v.v[3 * i] = i < 60 ? 100 : i < 80 ? 200 : i < 85 ? 400 : 1000;
    v.berechneFenster();
    // 100 is background (60 > 2 %); of the 40 left: 20 at 200, 5 at 400, 15 at 1000.
    EXPECT_EQ(v.autoLo, 200);
    EXPECT_EQ(v.autoHi, 1000);
    EXPECT_EQ(v.wertMin, 200);
    EXPECT_EQ(v.wertMax, 1000);
    // median 200; Otsu above it splits at 400 -> 200 + 0.75 * 200
    EXPECT_EQ(v.schwelleAuto, 350);
}

TEST(Fenster, EinzigerWertUeberDemMedian) {
    Volumen v(300, 1, 1, 1, 1, 1);
    for (int i = 0; i < 100; ++i) v.v[3 * i] = i < 60 ? 100 : i < 80 ? 200 : 1000;
    v.berechneFenster();
    // Otsu finds no split: T = median + 1
    EXPECT_EQ(v.schwelleAuto, 200.75);
}

// A volume of one value keeps that value (no background removal is left to
// count); two values keep the background rule; an ordinary volume is as before.
TEST(Fenster, EinWertZweiWerteUndGewoehnlich) {
    struct Fall {
        const char* name;
        int16_t unten, oben;  // voxels 0, 3, 6, ... hold `oben` from index `ab` on, else `unten`
        int ab;
        double lo, hi, min, max, schwelle;
    };
    const Fall faelle[] = {
        {"alles 0", 0, 0, 0, 0, 1, 0, 2, 0.5},
        {"alles -1000", -1000, -1000, 0, -1000, -999, -1000, -998, -999.5},
        {"alles 32767", 32767, 32767, 0, 32767, 32768, 32767, 32769, 32767.5},
        // 3 of 100 counted voxels at -1000 (more than 2 %): removed as
        // background, the rest (500) gives the window.
        {"zwei Werte", -1000, 500, 3, 500, 501, 500, 502, 500.5},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Volumen v(300, 1, 1, 1, 1, 1);
        for (int i = 0; i < 300; ++i) v.v[i] = (i / 3) < f.ab ? f.unten : f.oben;
        v.berechneFenster();
        EXPECT_EQ(v.autoLo, f.lo);
        EXPECT_EQ(v.autoHi, f.hi);
        EXPECT_EQ(v.wertMin, f.min);
        EXPECT_EQ(v.wertMax, f.max);
        EXPECT_EQ(v.schwelleAuto, f.schwelle);
    }
}

TEST(Fenster, ObereGrenzenWerdenAngehoben) {
    // 101 counted voxels: one 9 (stays: not above 2 %), a hundred 10.
    Volumen v(303, 1, 1, 1, 1, 1);
    std::fill(v.v, v.v + v.anzahl(), int16_t{10});
    v.v[0] = 9;
    v.berechneFenster();
    EXPECT_EQ(v.autoLo, 10);
    EXPECT_EQ(v.autoHi, 11);  // P(99.6) = 10, raised to autoLo + 1
    EXPECT_EQ(v.wertMin, 9);
    EXPECT_EQ(v.wertMax, 10);
    EXPECT_EQ(v.schwelleAuto, 10.5);  // P(99.5) <= median + 2: middle of the window
}

// 4 x 3 x 2 voxels of `d` mm; value 100 x + 10 y + 1000 z.
Volumen gitter(double d) {
    Volumen v(4, 3, 2, d, d, d);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) v.v[x + 4 * (y + 3 * z)] = static_cast<int16_t>(100 * x + 10 * y + 1000 * z);
    return v;
}

TEST(Wert, Interpolation) {
    const Volumen v = gitter(0.5);
    struct Fall {
        PunktMM p;
        std::optional<float> erwartet;
    };
    const Fall faelle[] = {
        {{0.25f, 0.25f, 0.25f}, 0.0f},            // centre of the first voxel
        {{0, 0, 0}, std::nullopt},                 // outer corner
        {{1.75f, 0.25f, 0.25f}, 300.0f},           // centre of the last voxel along x
        {{1.76f, 0.25f, 0.25f}, std::nullopt},     // 0.01 mm beyond
        {{0.5f, 0.25f, 0.25f}, 50.0f},             // halfway between two centres
        {{0.25f, 1.25f, 0.75f}, 20.0f + 1000.0f},  // last voxel along y and z
        {{0.5f, 0.5f, 0.5f}, 50.0f + 5.0f + 500.0f},
        {{NAN, 0.25f, 0.25f}, std::nullopt},
        {{0.25f, -0.01f, 0.25f}, std::nullopt},
    };
    for (const auto& f : faelle) {
        auto w = v.wert(f.p);
        ASSERT_EQ(w.has_value(), f.erwartet.has_value()) << f.p[0] << " " << f.p[1] << " " << f.p[2];
        if (w) {
            EXPECT_NEAR(*w, *f.erwartet, 1e-3f) << f.p[0] << " " << f.p[1] << " " << f.p[2];
        }
    }
    // A flat volume (one slice) gives the first voxel's value on its plane.
    Volumen flach(3, 3, 1, 1, 1, 1);
    for (int i = 0; i < 9; ++i) flach.v[i] = static_cast<int16_t>(i + 1);
    EXPECT_EQ(flach.wert({0.5f, 0.5f, 0.5f}), 1.0f);
    EXPECT_FALSE(flach.wert({0.5f, 0.5f, 0.6f}));
}

TEST(Wert, AnzeigeUndGlaettung) {
    EXPECT_TRUE(gitter(0.15).geglaettet());
    EXPECT_FALSE(gitter(0.2).geglaettet());

    // Voxels of 0.15 mm: the centre counts twice.
    const Volumen v = gitter(0.15);
    const float d = 0.15f;
    // Corner voxel centre: 3 neighbours exist (+x, +y, +z), divisor 5.
    auto ecke = v.wertAnzeige({0.5f * d, 0.5f * d, 0.5f * d});
    ASSERT_TRUE(ecke);
    EXPECT_NEAR(*ecke, (2 * 0 + 100 + 10 + 1000) / 5.0f, 0.05f);
    EXPECT_FALSE(v.wertAnzeige({0, 0, 0}));
    // Coarse voxels: the plain value.
    const Volumen g = gitter(0.5);
    EXPECT_EQ(g.wertAnzeige({0.5f, 0.25f, 0.25f}), g.wert({0.5f, 0.25f, 0.25f}));
}

TEST(Wert, SiebenWerteImInneren) {
    // 3 x 3 x 3 of 0.15 mm, a single bright voxel in the middle.
    Volumen v(3, 3, 3, 0.15, 0.15, 0.15);
    std::fill(v.v, v.v + 27, int16_t{0});
    v.v[13] = 700;
    const float m = 1.5f * 0.15f;
    auto w = v.wertAnzeige({m, m, m});
    ASSERT_TRUE(w);
    EXPECT_NEAR(*w, 2 * 700 / 8.0f, 1e-3f);  // six neighbours of 0
}

TEST(Treffer, Strahl) {
    const Volumen v = gitter(0.3);  // step 0.15 mm
    std::vector<float> getestet;
    auto nie = [&](const PunktMM& p) {
        getestet.push_back(p[0]);
        return false;
    };
    EXPECT_FALSE(v.treffer({0, 0, 0}, {1, 0, 0}, 1.0f, nie));
    ASSERT_EQ(getestet.size(), 7u);  // 0, 0.15, ..., 0.9
    for (std::size_t i = 0; i < getestet.size(); ++i) EXPECT_NEAR(getestet[i], 0.15f * float(i), 1e-5f);

    auto sofort = v.treffer({1, 2, 3}, {0, 0, 1}, 5.0f, [](const PunktMM&) { return true; });
    EXPECT_EQ(sofort, (PunktMM{1, 2, 3}));
    EXPECT_FALSE(v.treffer({1, 2, 3}, {0, 0, 1}, -0.1f, [](const PunktMM&) { return true; }));

    // The first point whose value reaches 250 along x on the centre row.
    auto t = v.treffer({0, 0.15f, 0.15f}, {1, 0, 0}, 2.0f, [&](const PunktMM& p) {
        auto w = v.wert(p);
        return w && *w >= 240;
    });
    ASSERT_TRUE(t);
    EXPECT_NEAR((*t)[0], 0.9f, 1e-4f);  // 240 lies at x = 0.87 mm; the ray tests 0.75, then 0.9

    // A length far beyond what float steps can reach ends instead of hanging.
    int zaehler = 0;
    EXPECT_FALSE(v.treffer({0, 0, 0}, {1, 0, 0}, 1e30f, [&](const PunktMM&) { return ++zaehler < 0; }));
    EXPECT_GT(zaehler, 0);
}

}  // namespace
}  // namespace kavoskop
