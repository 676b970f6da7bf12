// Field pixels and millimetres (picking and drawing share them) and the
// shader's uniform records, without OpenGL.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "render/layout.hpp"
#include "render/uniform.hpp"
#include "testvolumen.hpp"

namespace kavoskop {
namespace {

// 40 x 30 x 20 voxels of 0.5 x 0.5 x 1 mm: 20 x 15 x 20 mm.
std::shared_ptr<Volumen> quader() { return test::leer(40, 30, 20, 0.5, 0.5, 1.0); }

TEST(Feldabbildung, TrefferMitRandUndErstesFeldGewinnt) {
    const std::vector<Feld> felder{Feld{Feldmodus::axial, {100, 100, 200, 150}, 10},
                                   Feld{Feldmodus::volumen, {290, 100, 100, 100}, 10}};
    struct Fall {
        double x, y;
        std::optional<std::size_t> feld;
    };
    for (const Fall& f : {Fall{95, 120, 0}, Fall{93, 120, 0}, Fall{92.9, 120, std::nullopt},
                          Fall{150, 257, 0}, Fall{150, 257.1, std::nullopt},
                          Fall{295, 150, 0},  // in both: the first in the list wins
                          Fall{396, 150, 1}, Fall{398, 150, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << f.x << ", " << f.y);
        EXPECT_EQ(feldBei(felder, f.x, f.y, 7), f.feld);
    }
}

TEST(Feldabbildung, VoxelUnterDemZeigerIstDieUmkehrungVonLage) {
    auto vol = quader();
    const Rechteck r{10, 20, 200, 150};
    const Punkt start{7, 11, 13};
    // Voxel centres map back to their voxel in every plane; the index across
    // the plane stays.
    for (Ebene e : alleEbenen)
        for (const Punkt p : {Punkt{0, 0, 0}, Punkt{39, 29, 19}, Punkt{12, 5, 17}, Punkt{3, 28, 1}}) {
            const Lage l = lage(*vol, e, p);
            const Punkt q = punktIn(*vol, e, r, r.x + l.u * r.breite, r.y + l.v * r.hoehe, start);
            Punkt soll = p;
            if (e == Ebene::axial) soll.z = start.z;
            if (e == Ebene::koronal) soll.y = start.y;
            if (e == Ebene::sagittal) soll.x = start.x;
            EXPECT_EQ(q, soll) << name(e) << " " << p.x << "," << p.y << "," << p.z;
        }
    // Outside the rectangle the position is clamped: the border voxels.
    EXPECT_EQ(punktIn(*vol, Ebene::axial, r, r.x - 5, r.y - 5, start), (Punkt{0, 0, 13}));
    EXPECT_EQ(punktIn(*vol, Ebene::axial, r, r.maxX() + 500, r.maxY(), start), (Punkt{39, 29, 13}));
    EXPECT_EQ(punktIn(*vol, Ebene::koronal, r, r.x, r.y - 3, start), (Punkt{0, 11, 19}));
    EXPECT_EQ(punktIn(*vol, Ebene::sagittal, r, r.maxX(), r.maxY() + 3, start), (Punkt{7, 29, 0}));
    // A rectangle without area gives the first voxel, not garbage.
    EXPECT_EQ(punktIn(*vol, Ebene::axial, Rechteck{5, 5, 0, 0}, 5, 5, start), (Punkt{0, 0, 13}));
}

TEST(Feldabbildung, MillimeterUndZurueck) {
    auto vol = quader();
    const Rechteck r{0, 0, 400, 300};
    const glm::vec3 q(3.25f, 4.5f, 7.5f);
    struct Fall {
        Ebene e;
        double x, y;
        glm::vec3 mm;
    };
    for (const Fall& f : {Fall{Ebene::axial, 100, 150, {5, 7.5f, 7.5f}},
                          Fall{Ebene::axial, -20, 900, {0, 15, 7.5f}},
                          Fall{Ebene::koronal, 400, 0, {20, 4.5f, 20}},
                          Fall{Ebene::koronal, 200, 225, {10, 4.5f, 5}},
                          Fall{Ebene::sagittal, 100, 300, {3.25f, 3.75f, 0}}}) {
        SCOPED_TRACE(name(f.e));
        const glm::vec3 m = ortMM(*vol, f.e, r, f.x, f.y, q);
        EXPECT_NEAR(glm::distance(m, f.mm), 0.0f, 1e-5f) << m.x << " " << m.y << " " << m.z;
        // Back to pixels (inside the rectangle only, outside was clamped).
        if (f.x >= 0 && f.x <= r.breite && f.y >= 0 && f.y <= r.hoehe) {
            const glm::vec2 p = ortImFeld(*vol, f.e, r, m);
            EXPECT_NEAR(p.x, f.x, 1e-3);
            EXPECT_NEAR(p.y, f.y, 1e-3);
        }
    }
}

TEST(Feldabbildung, StrahlTrifftDenProjiziertenPunkt) {
    const Rechteck r{30, 40, 300, 200};
    const glm::vec3 mitte(10, 7.5f, 10);
    const float d = 25;
    for (const double gier : {0.0, 0.7, -2.0})
        for (const double nick : {0.25, -1.5, 1.2})
            for (const double zoom : {0.1, 1.6, 8.0}) {
                const Kamera k = kamera(gier, nick);
                const glm::vec3 p(13, 2, 4.5f);
                const glm::vec2 px = projiziert(r, k, p, mitte, d, zoom);
                const Strahl s = strahl(r, k, mitte, d, zoom, px.x, px.y);
                EXPECT_FLOAT_EQ(s.laenge, 2 * d);
                EXPECT_NEAR(glm::length(s.richtung - k.blickt), 0.0f, 1e-7f);
                // The ray passes through p: its offset from the ray is tiny.
                const glm::vec3 w = p - s.ursprung;
                const float t = glm::dot(w, s.richtung);
                EXPECT_LT(glm::length(w - t * s.richtung), 1e-3f) << gier << " " << nick << " " << zoom;
                EXPECT_GT(t, 0.0f);
                EXPECT_LT(t, s.laenge);
            }
    // The field's centre looks through the view's centre from one diagonal away.
    const Kamera k = kamera(0, 0);
    const Strahl s = strahl(r, k, mitte, d, 1, r.midX(), r.midY());
    EXPECT_NEAR(glm::distance(s.ursprung, mitte - d * k.blickt), 0.0f, 1e-5f);
}

TEST(Feldabbildung, FensterfelderZeigenDenScanStattDesVolumens) {
    auto vol = quader();
    const auto mitVolumen = felderFenster(*vol, {0, 0, 800, 600}, 14, false);
    const auto mitScan = felderFenster(*vol, {0, 0, 800, 600}, 14, true);
    ASSERT_EQ(mitScan.size(), 4u);
    EXPECT_EQ(mitVolumen, felderRaster(*vol, {0, 0, 800, 600}, 14));
    EXPECT_EQ(mitScan[1].modus, Feldmodus::scan);
    EXPECT_EQ(mitScan[1].rect, mitVolumen[1].rect);
    EXPECT_EQ(mitScan[0], mitVolumen[0]);
}

TEST(Uniform, FeldRecordAusZustandUndFeld) {
    auto vol = quader();
    Zustand z;
    z.punkt = {45, -3, 9};  // clamped to (39, 0, 9)
    z.lo = -32767;
    z.hi = 32767;
    z.kreuz = false;
    z.markieren = true;
    z.segLo = 16383.5;
    z.segHi = 32767;
    z.maske = true;
    z.projektion = false;
    z.schwelle = 3276.7;
    z.mipHi = 0;
    z.gier = std::numbers::pi / 2;
    z.nick = 0;
    z.zoom = 0.05;  // the renderer takes 0.2 at least
    const Feld koronal{Feldmodus::koronal, {10.4, 20.6, 100.2, 49.8}, 4};
    const RecordU u = feldRecord(*vol, koronal, z, 1);

    // Viewport pixels: round(110.6) - round(10.4) = 111 - 10, round(70.4) - round(20.6) = 70 - 21.
    EXPECT_EQ(u.feldGroesse, glm::vec2(101, 49));
    const Lage l = lage(*vol, Ebene::koronal, Punkt{39, 0, 9});
    EXPECT_FLOAT_EQ(u.kreuzLage.x, static_cast<float>(l.u));
    EXPECT_FLOAT_EQ(u.kreuzLage.y, static_cast<float>(l.v));
    EXPECT_FLOAT_EQ(u.punkt.x, 39.5f / 40);
    EXPECT_FLOAT_EQ(u.punkt.y, 0.5f / 30);
    EXPECT_FLOAT_EQ(u.punkt.z, 9.5f / 20);
    EXPECT_EQ(u.modus, 1);
    // Window, no crosshair, 3 mm gap; the line never below 1.5 px.
    EXPECT_EQ(glm::vec4(u.fensterLo, u.fensterHi, u.kreuzAn, u.kreuzLuecke), glm::vec4(-1, 1, 0, 12));
    EXPECT_EQ(glm::vec4(u.kreuzBreite, u.markieren, u.markLo, u.markHi), glm::vec4(1.5f, 1, 0.5f, 1));
    EXPECT_EQ(glm::vec4(u.maskeAn, u.projektion, u.schwelle, u.mipHi), glm::vec4(1, 0, 0.1f, 0));
    EXPECT_EQ(u.ausdehnung, glm::vec3(20, 15, 20));
    EXPECT_EQ(u.zoom, 0.2f);
    EXPECT_EQ(u.voxelSchritt, glm::vec3(1.0f / 40, 1.0f / 30, 1.0f / 20));
    EXPECT_EQ(u.stufe, 1);
    EXPECT_EQ(u.schrittFaktor, 1);
    const Kamera k = kamera(z.gier, z.nick);
    EXPECT_EQ(u.rechts, k.rechts);
    EXPECT_EQ(u.oben, k.oben);
    EXPECT_EQ(u.blickt, k.blickt);

    // The 3-D field has no plane position; a fine field's line is pxProMM / 5.
    const RecordU drei = feldRecord(*vol, Feld{Feldmodus::volumen, {0, 0, 300, 300}, 20}, z, 0);
    EXPECT_EQ(drei.feldGroesse, glm::vec2(300, 300));
    EXPECT_EQ(drei.kreuzLage, glm::vec2(0, 0));
    EXPECT_EQ(drei.modus, 3);
    EXPECT_EQ(drei.kreuzLuecke, 60);
    EXPECT_EQ(drei.kreuzBreite, 4);
    EXPECT_EQ(drei.stufe, 0);
}

// The crosshair's bands: half its line and two pixels either side of the
// point's row and column, cut to the field's pixels (10, 21, 100 x 50 here).
TEST(Uniform, KreuzbaenderImFeld) {
    const Rechteck feld{10.4, 20.6, 100, 50};
    struct Fall {
        const char* was;
        glm::vec2 lage;
        float breite;
        Pixelmass zeilen, spalten;
    };
    for (const Fall& f : {Fall{"middle", {0.5f, 0.5f}, 1.5f, {10, 43, 100, 6}, {57, 21, 6, 50}},
                          Fall{"between pixels, wide line", {0.255f, 0.51f}, 4.0f, {10, 42, 100, 9}, {31, 21, 9, 50}},
                          Fall{"top left corner", {0.0f, 0.0f}, 1.5f, {10, 21, 100, 3}, {10, 21, 3, 50}},
                          Fall{"bottom right corner", {1.0f, 1.0f}, 1.5f, {10, 68, 100, 3}, {107, 21, 3, 50}},
                          Fall{"beyond the field", {-0.2f, 1.2f}, 1.5f, {10, 71, 0, 0}, {10, 21, 0, 0}}}) {
        RecordU u;
        u.feldGroesse = {100, 50};
        u.kreuzLage = f.lage;
        u.kreuzBreite = f.breite;
        const auto [zeilen, spalten] = kreuzBaender(feld, u);
        const auto gleich = [](const Pixelmass& a, const Pixelmass& b) {
            return a.x == b.x && a.y == b.y && a.breite == b.breite && a.hoehe == b.hoehe;
        };
        EXPECT_TRUE(gleich(zeilen, f.zeilen) || (zeilen.hoehe == 0 && f.zeilen.hoehe == 0))
            << f.was << ": rows " << zeilen.x << ", " << zeilen.y << ", " << zeilen.breite << " x " << zeilen.hoehe;
        EXPECT_TRUE(gleich(spalten, f.spalten) || (spalten.breite == 0 && f.spalten.breite == 0))
            << f.was << ": columns " << spalten.x << ", " << spalten.y << ", " << spalten.breite << " x "
            << spalten.hoehe;
    }
}

TEST(Uniform, NetzRecord) {
    const Kamera k = kamera(0.3, -0.2);
    const glm::mat4 m = glm::mat4(2.0f);
    const RecordUN un = netzRecord(Rechteck{0, 0, 300, 200}, m, {1, 2, 3}, 40, k, 0.1);
    EXPECT_EQ(un.m, m);
    EXPECT_EQ(un.mitte, glm::vec3(1, 2, 3));
    EXPECT_EQ(un.diagonale, 40);
    EXPECT_EQ(un.rechts, k.rechts);
    EXPECT_EQ(un.oben, k.oben);
    EXPECT_EQ(un.blickt, k.blickt);
    EXPECT_EQ(un.zoom, 0.2f);
    EXPECT_EQ(un.seitenverhaeltnis, 1.5f);
    EXPECT_EQ(un.farbe, scanFarbe);
}

}  // namespace
}  // namespace kavoskop
