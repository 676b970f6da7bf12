// Snapshot records, camera vectors, plane geometry and the field layouts.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "render/layout.hpp"
#include "render/zustand.hpp"
#include "testvolumen.hpp"

namespace kavoskop {
namespace {

TEST(Zustand, EbenenNamenUndRohwerte) {
    EXPECT_EQ(name(Ebene::axial), "Axial");
    EXPECT_EQ(name(Ebene::koronal), "Koronal");
    EXPECT_EQ(name(Ebene::sagittal), "Sagittal");
    for (int64_t w : {0, 1, 2}) {
        ASSERT_TRUE(ebeneAusWert(w).has_value()) << w;
        EXPECT_EQ(static_cast<int64_t>(*ebeneAusWert(w)), w);
        EXPECT_EQ(alleEbenen[static_cast<std::size_t>(w)], *ebeneAusWert(w));
    }
    for (int64_t w : {int64_t{-1}, int64_t{3}, INT64_MIN, INT64_MAX}) EXPECT_FALSE(ebeneAusWert(w).has_value()) << w;
}

TEST(Zustand, MessungLaengeUndGleichheit) {
    Messung m{Ebene::axial, 5, glm::vec3(0.0f), std::nullopt};
    EXPECT_FALSE(m.laenge().has_value());
    m.b = glm::vec3(3.0f, 4.0f, 0.0f);
    ASSERT_TRUE(m.laenge().has_value());
    EXPECT_FLOAT_EQ(*m.laenge(), 5.0f);
    m.a = glm::vec3(1.0f, 1.0f, 1.0f);
    m.b = glm::vec3(1.0f, 1.0f, -11.0f);
    EXPECT_FLOAT_EQ(*m.laenge(), 12.0f);

    const Messung ohneB{Ebene::axial, 5, glm::vec3(0.0f), std::nullopt};
    Messung mitB = ohneB;
    mitB.b = glm::vec3(0.0f);
    EXPECT_NE(ohneB, mitB);  // an absent b equals only an absent b
    EXPECT_EQ(ohneB, (Messung{Ebene::axial, 5, glm::vec3(0.0f), std::nullopt}));
    EXPECT_NE(ohneB, (Messung{Ebene::axial, 6, glm::vec3(0.0f), std::nullopt}));
}

void erwarteVektor(const glm::vec3& v, glm::vec3 soll) {
    EXPECT_NEAR(v.x, soll.x, 1e-7f);
    EXPECT_NEAR(v.y, soll.y, 1e-7f);
    EXPECT_NEAR(v.z, soll.z, 1e-7f);
}

TEST(Kamera, BekannteWinkel) {
    const Kamera k0 = kamera(0, 0);
    erwarteVektor(k0.rechts, {1, 0, 0});
    erwarteVektor(k0.oben, {0, 0, 1});
    erwarteVektor(k0.blickt, {0, 1, 0});

    const Kamera k1 = kamera(std::numbers::pi / 2, 0);
    erwarteVektor(k1.rechts, {0, -1, 0});
    erwarteVektor(k1.blickt, {1, 0, 0});
    erwarteVektor(k1.oben, {0, 0, 1});

    // Looking down from above: pitch pi/2 turns the view onto -z.
    const Kamera k2 = kamera(0, std::numbers::pi / 2);
    erwarteVektor(k2.blickt, {0, 0, -1});
    erwarteVektor(k2.oben, {0, 1, 0});
}

TEST(Kamera, OrthonormalUndRechtshaendigFuerVieleWinkel) {
    for (int i = -40; i <= 40; ++i) {
        for (int j = -40; j <= 40; ++j) {
            const double g = i * 0.173, n = j * 0.091;
            const Kamera k = kamera(g, n);
            SCOPED_TRACE(testing::Message() << "gier " << g << " nick " << n);
            EXPECT_NEAR(glm::length(k.rechts), 1.0f, 1e-6f);
            EXPECT_NEAR(glm::length(k.oben), 1.0f, 1e-6f);
            EXPECT_NEAR(glm::length(k.blickt), 1.0f, 1e-6f);
            EXPECT_NEAR(glm::dot(k.rechts, k.oben), 0.0f, 1e-6f);
            EXPECT_NEAR(glm::dot(k.rechts, k.blickt), 0.0f, 1e-6f);
            EXPECT_NEAR(glm::dot(k.oben, k.blickt), 0.0f, 1e-6f);
            // right x up points toward the viewer: the view looks along -(r x u).
            const glm::vec3 c = glm::cross(k.rechts, k.oben);
            EXPECT_NEAR(glm::dot(c, k.blickt), -1.0f, 1e-6f);
        }
    }
}

TEST(Ebenengeometrie, MasseUndLage) {
    auto vol = test::leer(20, 16, 12, 0.5, 0.25, 2.0);
    struct Fall {
        Ebene e;
        Ebenenmasse masse;
    };
    for (const Fall& f : {Fall{Ebene::axial, {20, 16, 10.0, 4.0}}, Fall{Ebene::koronal, {20, 12, 10.0, 24.0}},
                          Fall{Ebene::sagittal, {16, 12, 4.0, 24.0}}}) {
        EXPECT_EQ(masse(*vol, f.e), f.masse) << name(f.e);
    }

    struct LageFall {
        Ebene e;
        Punkt p;
        double u, v;
    };
    const LageFall faelle[] = {
        {Ebene::axial, {0, 0, 5}, 0.5 / 20, 0.5 / 16},
        {Ebene::axial, {19, 15, 0}, 19.5 / 20, 15.5 / 16},
        {Ebene::koronal, {4, 9, 0}, 4.5 / 20, 1 - 0.5 / 12},  // slice 0 is at the bottom
        {Ebene::koronal, {4, 9, 11}, 4.5 / 20, 1 - 11.5 / 12},
        {Ebene::sagittal, {3, 7, 6}, 7.5 / 16, 1 - 6.5 / 12},
        {Ebene::axial, {-1, 16, 0}, -0.5 / 20, 16.5 / 16},  // not clamped
    };
    for (const LageFall& f : faelle) {
        const Lage l = lage(*vol, f.e, f.p);
        EXPECT_DOUBLE_EQ(l.u, f.u) << name(f.e) << " " << f.p.x << "," << f.p.y << "," << f.p.z;
        EXPECT_DOUBLE_EQ(l.v, f.v) << name(f.e) << " " << f.p.x << "," << f.p.y << "," << f.p.z;
    }
}

// Moving and turning in a plane's image: right and down as volume-frame
// vectors (up is +z in koronal and sagittal), the normal, and the sense of a
// turn about it, which is reversed in sagittal, whose right (+y) and down (-z)
// cross to -x.
TEST(Ebenengeometrie, BewegungUndDrehungImBild) {
    struct Fall {
        Ebene e;
        glm::vec3 rechtsRunter, normale;
        int drehsinn;
    };
    for (const Fall& f : {Fall{Ebene::axial, {2, 3, 0}, {0, 0, 1}, 1}, Fall{Ebene::koronal, {2, 0, -3}, {0, 1, 0}, 1},
                          Fall{Ebene::sagittal, {0, 2, -3}, {1, 0, 0}, -1}}) {
        SCOPED_TRACE(name(f.e));
        EXPECT_EQ(inEbene(f.e, 2, 3), f.rechtsRunter);
        EXPECT_EQ(normale(f.e), f.normale);
        EXPECT_EQ(drehsinn(f.e), f.drehsinn);
        EXPECT_EQ(glm::cross(inEbene(f.e, 1, 0), inEbene(f.e, 0, 1)), static_cast<float>(f.drehsinn) * f.normale);
    }
}

void erwarteRechteck(const Rechteck& r, Rechteck soll) {
    EXPECT_NEAR(r.x, soll.x, 1e-9);
    EXPECT_NEAR(r.y, soll.y, 1e-9);
    EXPECT_NEAR(r.breite, soll.breite, 1e-9);
    EXPECT_NEAR(r.hoehe, soll.hoehe, 1e-9);
}

TEST(Layout, FensterRaster) {
    // 100 x 80 x 60 mm in (0, 0, 1000, 700) with gap 14: s = min(986/180, 686/140) = 4.9.
    auto vol = test::leer(100, 80, 60, 1, 1, 1);
    const auto felder = felderRaster(*vol, {0, 0, 1000, 700}, 14);
    ASSERT_EQ(felder.size(), 4u);
    const Feldmodus modi[] = {Feldmodus::axial, Feldmodus::volumen, Feldmodus::koronal, Feldmodus::sagittal};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(felder[i].modus, modi[i]);
        EXPECT_NEAR(felder[i].pxProMM, 4.9, 1e-12);
    }
    erwarteRechteck(felder[0].rect, {52, 0, 490, 392});
    erwarteRechteck(felder[1].rect, {556, 0, 392, 392});
    erwarteRechteck(felder[2].rect, {52, 406, 490, 294});
    erwarteRechteck(felder[3].rect, {556, 406, 392, 294});

    // An offset rectangle limited by its width: the grid fills the width and
    // is centred vertically.
    const auto breit = felderRaster(*vol, {10, 20, 194, 1000}, 14);
    EXPECT_NEAR(breit[0].pxProMM, 1.0, 1e-12);
    erwarteRechteck(breit[0].rect, {10, 20 + (1000 - 140 - 14) * 0.5, 100, 80});
    erwarteRechteck(breit[3].rect, {124, breit[0].rect.y + 94, 80, 60});

    // A view smaller than the gap: no positive scale, no field with area.
    for (const Feld& f : felderRaster(*vol, {0, 0, 10, 8}, 14)) {
        EXPECT_LE(f.pxProMM, 0);
        EXPECT_LE(f.rect.breite, 0);
        EXPECT_LE(f.rect.hoehe, 0);
    }
}

TEST(Layout, FensterNutztDieBreite) {
    // 80 x 80 x 60 mm, the window's view at 1500 x 960 less the panel: the
    // grid (5.74 px/mm) would leave a third of the width empty. The wide row
    // (width-bound: 1426 / 300 px/mm) gives the 3-D field the full height
    // and covers more area.
    auto vol = test::leer(80, 80, 60, 1, 1, 1);
    const Rechteck in{16, 16, 1468, 818};
    const auto felder = felderAnsicht(*vol, in, 14, false);
    ASSERT_EQ(felder.size(), 4u);
    const double s = 1426.0 / 300;
    const Feldmodus modi[] = {Feldmodus::axial, Feldmodus::volumen, Feldmodus::koronal, Feldmodus::sagittal};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(felder[i].modus, modi[i]);
        EXPECT_NEAR(felder[i].pxProMM, s, 1e-12);
        const Rechteck& r = felder[i].rect;
        EXPECT_GE(r.minX(), in.minX() - 1e-9);
        EXPECT_LE(r.maxX(), in.maxX() + 1e-9);
        EXPECT_GE(r.minY(), in.minY() - 1e-9);
        EXPECT_LE(r.maxY(), in.maxY() + 1e-9);
        for (std::size_t j = 0; j < i; ++j) {
            const Rechteck& q = felder[j].rect;
            EXPECT_TRUE(r.minX() >= q.maxX() || q.minX() >= r.maxX() || r.minY() >= q.maxY() || q.minY() >= r.maxY())
                << i << " overlaps " << j;
        }
    }
    const double seite = 140 * s + 14;
    erwarteRechteck(felder[1].rect, {16 + 80 * s + 14, 16 + (818 - seite) / 2, seite, seite});
    // Koronal and sagittal share their rows (the z axis).
    EXPECT_NEAR(felder[3].rect.minY(), felder[2].rect.minY(), 1e-9);
    double genutzt = 0;
    for (const Feld& f : felder) genutzt = std::max(genutzt, f.rect.maxX());
    EXPECT_GT(genutzt - felder[0].rect.minX(), 0.9 * in.breite);

    // Where the row covers less, the view keeps the grid; images of the
    // window ("--ansicht") always show the grid.
    EXPECT_EQ(felderAnsicht(*vol, {0, 0, 1000, 700}, 14, false), felderRaster(*vol, {0, 0, 1000, 700}, 14));
    EXPECT_EQ(felderFenster(*vol, in, 14, false), felderRaster(*vol, in, 14));
    // The scan-only view takes the 3-D field's place in either layout.
    const auto scan = felderAnsicht(*vol, in, 14, true);
    EXPECT_EQ(scan[1].modus, Feldmodus::scan);
    EXPECT_EQ(scan[1].rect, felder[1].rect);
}

TEST(Layout, AnordnungInEinerReihe) {
    // gx 20, gy 16, gz 24 mm in (5, 10, 400, 300), gap 10: s = min(300/24, 380/56) = 6.7857...
    auto vol = test::leer(20, 16, 12, 1, 1, 2);
    const Anordnung o = anordnung(*vol, {5, 10, 400, 300}, 10);
    const double s = 380.0 / 56;
    EXPECT_DOUBLE_EQ(o.massstab, s);
    const double x0 = 5.0;  // the row fills the width exactly
    erwarteRechteck(o.rechte[0], {x0, 160 - 8 * s, 20 * s, 16 * s});
    erwarteRechteck(o.rechte[1], {x0 + 20 * s + 10, 160 - 12 * s, 20 * s, 24 * s});
    erwarteRechteck(o.rechte[2], {x0 + 40 * s + 20, 160 - 12 * s, 16 * s, 24 * s});
    EXPECT_NEAR(o.rechte[2].maxX(), 405, 1e-9);

    // Limited by the height: centred horizontally.
    const Anordnung h = anordnung(*vol, {0, 0, 1000, 48}, 10);
    EXPECT_DOUBLE_EQ(h.massstab, 2.0);
    EXPECT_DOUBLE_EQ(h.rechte[0].x, (1000 - 112 - 20) / 2.0);
    EXPECT_DOUBLE_EQ(h.rechte[1].y, 0);
    EXPECT_DOUBLE_EQ(h.rechte[0].y, 24 - 16);
}

TEST(Layout, Bildgroesse) {
    struct Fall {
        int64_t nx, ny, nz;
        double d, dz;
        int64_t breite, w, h;
        double abstand;
    };
    const Fall faelle[] = {
        // 80 x 80 x 60 mm: (2880 - 72) / 240 = 11.7 px/mm, h = ceil(11.7 * 80) = 936.
        {400, 400, 300, 0.2, 0.2, 2880, 2880, 936, 36},
        // Odd width: w rounds up; gap 12; h = ceil(977 / 240 * 80) = 326.
        {400, 400, 300, 0.2, 0.2, 1001, 1002, 326, 12},
        // Odd height rounds up: 1920 wide, 100 x 100 x 50 mm: ceil(1872 / 300 * 100) = 624.
        {100, 100, 50, 1.0, 1.0, 1920, 1920, 624, 24},
        // gz governs the height: 20 x 16 x 24 mm at 800: ceil(780 / 56 * 24) = 335 -> 336.
        {20, 16, 12, 1.0, 2.0, 800, 800, 336, 10},
    };
    for (const Fall& f : faelle) {
        auto vol = test::leer(f.nx, f.ny, f.nz, f.d, f.d, f.dz);
        const Bildgroesse g = bildgroesse(*vol, f.breite);
        EXPECT_EQ(g.w, f.w) << f.breite;
        EXPECT_EQ(g.h, f.h) << f.breite;
        EXPECT_EQ(g.abstand, f.abstand) << f.breite;
        EXPECT_EQ(g.w % 2, 0);
        EXPECT_EQ(g.h % 2, 0);
    }

    const auto reihe = felderReihe(*test::leer(400, 400, 300, 0.2, 0.2, 0.2), 2880);
    EXPECT_EQ(reihe.w, 2880);
    EXPECT_EQ(reihe.h, 936);
    ASSERT_EQ(reihe.felder.size(), 3u);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<int64_t>(reihe.felder[static_cast<std::size_t>(i)].modus), i);
        EXPECT_NEAR(reihe.felder[static_cast<std::size_t>(i)].pxProMM, 11.7, 1e-9);
    }
    erwarteRechteck(reihe.felder[0].rect, {0, 0, 936, 936});
    erwarteRechteck(reihe.felder[1].rect, {972, 117, 936, 702});
    erwarteRechteck(reihe.felder[2].rect, {1944, 117, 936, 702});
}

TEST(Layout, LeeresVolumenGibtKeinBild) {
    const Bildgroesse g = bildgroesse(*test::leer(0, 0, 0, 1, 1, 1), 2880);
    EXPECT_EQ(g.h, 0);
    const auto reihe = felderReihe(*test::leer(0, 0, 0, 1, 1, 1), 2880);
    EXPECT_EQ(reihe.felder.size(), 3u);
}

}  // namespace
}  // namespace kavoskop
