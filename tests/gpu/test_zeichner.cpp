// The GPU renderer on a real OpenGL context (Mesa's llvmpipe under xvfb-run).
#include <atomic>
#include <cmath>
#include <thread>

#include <QCoreApplication>

#include "gpu_hilfe.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "render/shader.hpp"
#include "render/zeichner.hpp"

namespace kavoskop {
namespace {

using test::Farbe;
using test::farbe;
using test::nahe;
using test::text;

constexpr Farbe kreuzBlau{125, 180, 232};

Farbe farbe255(glm::vec4 f) {
    return {static_cast<int>(std::lround(f.r * 255)), static_cast<int>(std::lround(f.g * 255)),
            static_cast<int>(std::lround(f.b * 255))};
}

using ZeichnerTest = test::MitZeichner;

// A 3-D field of s x s pixels at the origin.
std::vector<Feld> raumFeld(double s, Feldmodus modus = Feldmodus::volumen) { return {Feld{modus, {0, 0, s, s}, 1}}; }

// ---------------------------------------------------------------- planes

// Smooth content inside the window, so both paths interpolate the same way.
std::shared_ptr<Volumen> wellen() {
    return test::volumen(60, 50, 40, 0.4, 0.5, 0.6, [](int64_t x, int64_t y, int64_t z) {
        return static_cast<int16_t>(std::lround(1000 + 700 * std::sin(static_cast<double>(x) * 0.15) * std::cos(static_cast<double>(y) * 0.2) +
                                                250 * std::sin(static_cast<double>(z) * 0.25 + 0.3)));
    });
}

TEST_F(ZeichnerTest, EbenenGleichenDenCpuBildernUndDasKreuzLaesstDreiMillimeterFrei) {
    auto vol = wellen();
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.punkt = {20, 30, 15};
    zu.lo = -200;
    zu.hi = 2300;
    const FelderReihe reihe = felderReihe(*vol, 1200);
    const auto gpu = z->bild(static_cast<int>(reihe.w), static_cast<int>(reihe.h), reihe.felder, zu);
    const auto cpu = dreiEbenen(*vol, zu.punkt, zu.lo, zu.hi, true, 1200);
    ASSERT_TRUE(gpu && cpu);
    ASSERT_EQ(gpu->size(), cpu->size());

    // Where each crosshair lies on the GPU: its viewport is the field's pixel rectangle.
    struct Kreuz {
        double cx, cy, breite, luecke;
        Rechteck r;
    };
    std::vector<Kreuz> kreuze;
    for (const Feld& f : reihe.felder) {
        const Lage l = lage(*vol, *ebeneVon(f.modus), zu.punkt);
        const double x0 = std::round(f.rect.minX()), y0 = std::round(f.rect.minY());
        kreuze.push_back({x0 + l.u * (std::round(f.rect.maxX()) - x0), y0 + l.v * (std::round(f.rect.maxY()) - y0),
                          std::max(f.pxProMM / 5, 1.5), 3 * f.pxProMM, f.rect});
    }

    // Mean difference away from the crosshair lines.
    double summe = 0;
    int64_t anzahl = 0;
    for (int y = 0; y < gpu->height(); ++y)
        for (int x = 0; x < gpu->width(); ++x) {
            bool nahKreuz = false;
            for (const Kreuz& k : kreuze)
                nahKreuz |= std::abs(y + 0.5 - k.cy) < k.breite / 2 + 2 || std::abs(x + 0.5 - k.cx) < k.breite / 2 + 2;
            if (nahKreuz) continue;
            const Farbe a = farbe(*gpu, x, y), b = farbe(*cpu, x, y);
            summe += (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
            ++anzahl;
        }
    ASSERT_GT(anzahl, gpu->width() * gpu->height() / 2);
    const double mittel = summe / static_cast<double>(anzahl);
    EXPECT_LT(mittel, 2.0) << test::behalte("ebenen_gegen_cpu", *gpu, *cpu);

    // Along the horizontal and vertical line of every plane: crosshair colour
    // beyond the 3 mm gap, the plain gray image inside it.
    for (const Kreuz& k : kreuze) {
        ASSERT_GT(k.breite, 3.0);  // wide enough that the width is measurable
        const int zeile = static_cast<int>(std::floor(k.cy));
        const int spalte = static_cast<int>(std::floor(k.cx));
        for (int x = static_cast<int>(std::ceil(k.r.minX())) + 1; x < static_cast<int>(k.r.maxX()) - 1; ++x) {
            const double d = std::abs(x + 0.5 - k.cx);
            const Farbe f = farbe(*gpu, x, zeile);
            if (d > k.luecke + 0.5) {
                ASSERT_TRUE(nahe(f, kreuzBlau, 1)) << x << "," << zeile << " " << text(f);
            }
            if (d < k.luecke - 0.5) {
                ASSERT_TRUE(f.r == f.g && f.g == f.b) << x << "," << zeile << " " << text(f);
            }
        }
        for (int y = static_cast<int>(std::ceil(k.r.minY())) + 1; y < static_cast<int>(k.r.maxY()) - 1; ++y) {
            const double d = std::abs(y + 0.5 - k.cy);
            const Farbe f = farbe(*gpu, spalte, y);
            if (d > k.luecke + 0.5) {
                ASSERT_TRUE(nahe(f, kreuzBlau, 1)) << spalte << "," << y << " " << text(f);
            }
            if (d < k.luecke - 0.5) {
                ASSERT_TRUE(f.r == f.g && f.g == f.b) << spalte << "," << y << " " << text(f);
            }
        }
        // Line width: the rows whose centres lie within half the width of the line.
        const int x = static_cast<int>(k.r.minX()) + 3;
        int soll = 0, ist = 0;
        for (int y = static_cast<int>(k.r.minY()); y < static_cast<int>(k.r.maxY()); ++y) {
            soll += std::abs(y + 0.5 - k.cy) < k.breite / 2;
            ist += nahe(farbe(*gpu, x, y), kreuzBlau, 1);
        }
        EXPECT_EQ(ist, soll);
    }
}

TEST_F(ZeichnerTest, MarkierungFaerbtOrangeUndDieMaskeZeigtNurDasGebiet) {
    const int64_t n = 64;
    auto vol = test::kugel(n, 0.5, 10);
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.punkt = {32, 32, 32};
    zu.kreuz = false;
    zu.lo = 0;
    zu.hi = 4000;
    zu.markieren = true;
    zu.segLo = 1500;
    zu.segHi = 2500;
    const std::vector<Feld> felder{Feld{Feldmodus::axial, {0, 0, 256, 256}, 8}};
    // Pixel (x, y) of the axial field shows voxel (x / 4, y / 4).
    auto b = z->bild(256, 256, felder, zu);
    ASSERT_TRUE(b);
    // Inside: gray 0.5 mixed half with orange (1, 0.58, 0.16).
    EXPECT_TRUE(nahe(farbe(*b, 110, 130), Farbe{191, 138, 84}, 2)) << text(farbe(*b, 110, 130));
    EXPECT_TRUE(nahe(farbe(*b, 4, 4), Farbe{0, 0, 0}, 0)) << text(farbe(*b, 4, 4));

    // A region mask of the half x < 32: tint there only, whatever the value.
    GrosserPuffer<uint8_t> puffer(static_cast<std::size_t>(n * n * n));
    for (int64_t i = 0; i < n * n * n; ++i) puffer[static_cast<std::size_t>(i)] = (i % n) < 32 ? 255 : 0;
    const Maske maske(std::move(puffer));
    ASSERT_TRUE(z->setzeMaske(&maske));
    zu.maske = true;
    b = z->bild(256, 256, felder, zu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(nahe(farbe(*b, 110, 130), Farbe{191, 138, 84}, 2)) << text(farbe(*b, 110, 130));
    EXPECT_TRUE(nahe(farbe(*b, 150, 130), Farbe{128, 128, 128}, 1)) << text(farbe(*b, 150, 130));
    EXPECT_TRUE(nahe(farbe(*b, 4, 4), Farbe{128, 74, 20}, 2)) << text(farbe(*b, 4, 4));  // gray 0, masked

    // 3-D with marking and mask: the mask's surface (the half box), tinted;
    // nothing where only the ball is.
    b = z->bild(400, 400, raumFeld(400), zu);
    ASSERT_TRUE(b);
    const Farbe links = farbe(*b, 150, 200), rechts = farbe(*b, 250, 200);
    EXPECT_GT(links.r - links.b, 60) << text(links) << test::behalte("maske_3d", *b);
    EXPECT_TRUE(nahe(rechts, Farbe{0, 0, 0}, 0)) << text(rechts) << test::behalte("maske_3d", *b);

    // Cleared mask: the empty mask tints nothing.
    ASSERT_TRUE(z->setzeMaske(nullptr));
    b = z->bild(256, 256, felder, zu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(nahe(farbe(*b, 4, 4), Farbe{0, 0, 0}, 1)) << text(farbe(*b, 4, 4));
}

// ---------------------------------------------------------------- 3-D

TEST_F(ZeichnerTest, KugelHatIhrenRadiusIstInDerMitteHellerUndAussenSchwarz) {
    const int64_t n = 64;
    const double abstand = 0.5, radius = 10;
    auto vol = test::kugel(n, abstand, radius);
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.schwelle = 1000;
    const int s = 400;
    const auto b = z->bild(s, s, raumFeld(s), zu);
    ASSERT_TRUE(b);
    // At zoom 1 the field height spans one volume diagonal.
    const double diag = std::sqrt(3.0) * n * abstand;
    const double radiusPx = radius * s / diag;
    const auto getroffen = [&](int x, int y) { const Farbe f = farbe(*b, x, y); return f.r + f.g + f.b > 0; };
    int links = s, rechts = -1, oben = s, unten = -1;
    for (int i = 0; i < s; ++i) {
        if (getroffen(i, s / 2)) links = std::min(links, i), rechts = std::max(rechts, i);
        if (getroffen(s / 2, i)) oben = std::min(oben, i), unten = std::max(unten, i);
    }
    EXPECT_NEAR((rechts - links + 1) / 2.0, radiusPx, 1.0) << test::behalte("kugel", *b);
    EXPECT_NEAR((unten - oben + 1) / 2.0, radiusPx, 1.0) << test::behalte("kugel", *b);

    // Centre: normal toward the viewer, light (-0.30 right, 0.35 up, 1 toward
    // the viewer) normalised; darkened for lying beyond half a diagonal.
    const double hell = (0.22 + 0.78 / std::sqrt(0.09 + 0.1225 + 1.0)) * (1 - 0.45 * ((diag - radius) - diag / 2) / diag);
    const Farbe mitte = farbe(*b, s / 2, s / 2);
    EXPECT_TRUE(nahe(mitte, Farbe{static_cast<int>(std::lround(0.933 * hell * 255)),
                                  static_cast<int>(std::lround(0.910 * hell * 255)),
                                  static_cast<int>(std::lround(0.863 * hell * 255))},
                     2))
        << text(mitte);
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, 1}, {0, -1}}) {
        const Farbe rand = farbe(*b, s / 2 + static_cast<int>(dx * 0.95 * radiusPx), s / 2 + static_cast<int>(dy * 0.95 * radiusPx));
        EXPECT_GT(mitte.r, rand.r + 20) << dx << "," << dy << " " << text(rand);
    }
    // Rays that miss the box, and rays through the box that miss the ball.
    EXPECT_TRUE(nahe(farbe(*b, 3, 3), Farbe{0, 0, 0}, 0));
    EXPECT_TRUE(nahe(farbe(*b, s / 2 + static_cast<int>(radiusPx) + 10, s / 2), Farbe{0, 0, 0}, 0));
}

TEST_F(ZeichnerTest, FeineAbtastungSuchtDieFlaecheAufDerGlattenStufe) {
    // 0.15 mm: the second level is sampled; the ball must still show at its
    // radius (a missing level 1 would leave the texture incomplete and black).
    auto vol = test::kugel(64, 0.15, 3);
    ASSERT_TRUE(z->lade(vol));
    EXPECT_EQ(z->stufe(), 1.0f);
    Zustand zu;
    zu.schwelle = 1000;
    const auto b = z->bild(300, 300, raumFeld(300), zu);
    ASSERT_TRUE(b);
    const double radiusPx = 3 * 300 / (std::sqrt(3.0) * 64 * 0.15);
    int treffer = 0;
    for (int x = 0; x < 300; ++x) treffer += farbe(*b, x, 150).r > 0;
    EXPECT_NEAR(treffer / 2.0, radiusPx, 2.0) << test::behalte("kugel_fein", *b);
}

TEST_F(ZeichnerTest, MaximumProjektionZeigtEineHelleLinieWeiss) {
    // A bar of 3 x 3 voxels along x through the centre, value 3000.
    const int64_t n = 63;
    auto vol = test::volumen(n, n, n, 0.5, 0.5, 0.5, [](int64_t, int64_t y, int64_t k) {
        return static_cast<int16_t>(std::abs(y - 31) <= 1 && std::abs(k - 31) <= 1 ? 3000 : 0);
    });
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.projektion = true;
    zu.lo = 0;
    zu.hi = 1500;
    zu.mipHi = 3000;
    const auto b = z->bild(400, 400, raumFeld(400), zu);
    ASSERT_TRUE(b);
    for (int x : {150, 200, 250}) {
        EXPECT_TRUE(nahe(farbe(*b, x, 200), Farbe{255, 255, 255}, 0)) << x << " " << text(farbe(*b, x, 200));
        EXPECT_TRUE(nahe(farbe(*b, x, 150), Farbe{0, 0, 0}, 0)) << x << " " << text(farbe(*b, x, 150));
    }
    // Half the top value: 0.5^0.8 of white.
    zu.mipHi = 6000;
    const auto halb = z->bild(400, 400, raumFeld(400), zu);
    ASSERT_TRUE(halb);
    EXPECT_NEAR(farbe(*halb, 200, 200).r, std::pow(0.5, 0.8) * 255, 1.5);
}


// ---------------------------------------------------------------- scan and overlays

// A square of side 2a in the plane y = tiefe (mm), centred on x = z = mitte.
std::shared_ptr<const Netz> quadrat(float mitte, float a, float tiefe) {
    return std::make_shared<const Netz>(
        NetzListe<glm::vec3>{{mitte - a, tiefe, mitte - a}, {mitte + a, tiefe, mitte - a},
                               {mitte + a, tiefe, mitte + a}, {mitte - a, tiefe, mitte + a}},
        NetzListe<uint32_t>{0, 1, 2, 0, 2, 3});
}

// Mesh colour facing the viewer: scanFarbe * (0.25 + 0.75 * cos) with the
// light tilted as in the shader.
Farbe netzFarbe() {
    const double hell = 0.25 + 0.75 / std::sqrt(0.09 + 0.1225 + 1.0);
    return {static_cast<int>(std::lround(0.4 * hell * 255)), static_cast<int>(std::lround(0.86 * hell * 255)),
            static_cast<int>(std::lround(0.7 * hell * 255))};
}

TEST_F(ZeichnerTest, ScanVorDerKugelIstSichtbarDahinterVerdeckt) {
    // Ball of 10 mm about (16, 16, 16); the camera looks along +y.
    auto vol = test::kugel(64, 0.5, 10);
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.schwelle = 1000;
    zu.scan = ScanZustand{};
    zu.scan->eingepasst = true;
    // The scan-alone camera level, so the square faces it as the volume's camera does.
    zu.scan->nick = 0;
    zu.scan->zoom = 1.6;
    const int s = 400;
    const double pxmm = s / (std::sqrt(3.0) * 32);
    const int neben = s / 2 + static_cast<int>(12 * pxmm);  // beside the ball, on the square

    struct Fall {
        const char* name;
        float tiefe;
        bool eingepasst;
        Feldmodus modus;
        bool netzInDerMitte;
    };
    for (const Fall& fall : {Fall{"davor", 2, true, Feldmodus::volumen, true}, Fall{"dahinter", 30, true, Feldmodus::volumen, false},
                             Fall{"nicht eingepasst", 2, false, Feldmodus::volumen, false},
                             Fall{"nur Scan", 30, false, Feldmodus::scan, true}}) {
        SCOPED_TRACE(fall.name);
        ASSERT_TRUE(z->setzeScan(quadrat(16, 14, fall.tiefe)));
        zu.scan->eingepasst = fall.eingepasst;
        const auto b = z->bild(s, s, raumFeld(s, fall.modus), zu);
        ASSERT_TRUE(b);
        const Farbe mitte = farbe(*b, s / 2, s / 2);
        EXPECT_EQ(nahe(mitte, netzFarbe(), 2), fall.netzInDerMitte) << text(mitte) << test::behalte("scan", *b);
        if (fall.modus == Feldmodus::volumen) {
            // Where no surface is hit the depth stays 1 and the mesh shows.
            EXPECT_EQ(nahe(farbe(*b, neben, s / 2), netzFarbe(), 2), fall.eingepasst) << text(farbe(*b, neben, s / 2));
            if (!fall.netzInDerMitte) {
                EXPECT_GT(mitte.r, 150) << text(mitte);  // the bone
            }
        }
    }
    // Fields narrower than a pixel are skipped by the volume pass and the mesh.
    zu.scan->punkteDVT = {{16, 16, 16}};
    const auto schmal = z->bild(s, s, {Feld{Feldmodus::volumen, {10, 0, 0.6, 400}, 1}, Feld{Feldmodus::scan, {200, 0, 0.9, 400}, 1}}, zu);
    ASSERT_TRUE(schmal);
    for (int y = 0; y < s; y += 7)
        for (int x : {9, 10, 11, 199, 200, 201}) ASSERT_TRUE(nahe(farbe(*schmal, x, y), Farbe{0, 0, 0}, 0)) << x << "," << y;

    ASSERT_TRUE(z->setzeScan(nullptr));
    const auto ohne = z->bild(s, s, raumFeld(s, Feldmodus::scan), zu);
    ASSERT_TRUE(ohne);
    EXPECT_TRUE(nahe(farbe(*ohne, s / 2, s / 2), Farbe{0, 0, 0}, 0));
}

TEST_F(ZeichnerTest, SchnittlinienUndPunktpaarMarken) {
    auto vol = test::kugel(64, 0.5, 10);
    ASSERT_TRUE(z->lade(vol));
    // The square at y = 8 mm crosses the axial and sagittal planes through
    // the centre as a line; the koronal plane lies beside it.
    ASSERT_TRUE(z->setzeScan(quadrat(16, 6, 8)));
    Zustand zu;
    zu.punkt = {32, 32, 32};  // centre (16.25, 16.25, 16.25) mm
    zu.kreuz = false;
    zu.lo = 0;
    zu.hi = 4000;
    zu.scan = ScanZustand{};
    zu.scan->punkteDVT = {{16.25f, 24, 16.5f}, {8, 24, 16}, {20, 24, 18}, {1, 1, 1}, {2, 2, 2}, {24, 8, 16}};
    // Axial field 256 x 256 at 8 px/mm: mm (x, y) -> pixel (8x, 8y).
    const std::vector<Feld> felder{Feld{Feldmodus::axial, {0, 0, 256, 256}, 8}};
    const Farbe scan = farbe255(scanFarbe);

    for (const auto& [sichtbar, eingepasst] : {std::pair{true, true}, {true, false}, {false, true}}) {
        SCOPED_TRACE(testing::Message() << sichtbar << eingepasst);
        zu.scan->sichtbar = sichtbar;
        zu.scan->eingepasst = eingepasst;
        const auto b = z->bild(256, 256, felder, zu);
        ASSERT_TRUE(b);
        // Section line y = 8 mm from x = 10 to 22 mm: row 64.
        const bool linie = nahe(farbe(*b, 128, 64), scan, 1);
        EXPECT_EQ(linie, sichtbar && eingepasst) << text(farbe(*b, 128, 64)) << test::behalte("schnitt", *b);
        EXPECT_FALSE(nahe(farbe(*b, 128, 56), scan, 1));  // beyond the line width
        EXPECT_FALSE(nahe(farbe(*b, 200, 64), scan, 1));  // beyond the square's end

        // Markers within 1 mm of the slice (z = 16.25): 0 red, 1 yellow; 2 is 1.75 mm away;
        // 5 has 0's colour again. Each has a black rim.
        EXPECT_TRUE(nahe(farbe(*b, 130, 192), farbe255(paarFarben[0]), 1)) << text(farbe(*b, 130, 192));
        EXPECT_TRUE(nahe(farbe(*b, 64, 192), farbe255(paarFarben[1]), 1)) << text(farbe(*b, 64, 192));
        EXPECT_FALSE(nahe(farbe(*b, 160, 192), farbe255(paarFarben[2]), 30)) << text(farbe(*b, 160, 192));
        EXPECT_TRUE(nahe(farbe(*b, 192, 64), farbe255(paarFarben[0]), 1)) << text(farbe(*b, 192, 64));
        // Radius max(0.9 * 8, 4) = 7.2 px, rim out to 7.2 + 2.16 px.
        EXPECT_TRUE(nahe(farbe(*b, 130 + 8, 192), Farbe{0, 0, 0}, 0)) << text(farbe(*b, 138, 192));
        EXPECT_FALSE(nahe(farbe(*b, 130 + 11, 192), Farbe{0, 0, 0}, 0));
    }

    // In the 3-D view the markers sit where their points project.
    zu.scan->eingepasst = false;
    const auto b = z->bild(400, 400, raumFeld(400), zu);
    ASSERT_TRUE(b);
    const double pxmm = 400 / (std::sqrt(3.0) * 32);
    const int x = 200 + static_cast<int>(std::lround((8 - 16) * pxmm)), y = 200 - static_cast<int>(std::lround((16 - 16) * pxmm));
    EXPECT_TRUE(nahe(farbe(*b, x, y), farbe255(paarFarben[1]), 1)) << text(farbe(*b, x, y)) << test::behalte("marken_3d", *b);
}

TEST_F(ZeichnerTest, MessungNurAufIhrerSchicht) {
    auto vol = test::volumen(40, 40, 40, 0.5, 0.5, 0.5, [](int64_t, int64_t, int64_t) { return int16_t{500}; });
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.kreuz = false;
    zu.punkt = {20, 20, 10};
    zu.lo = 0;
    zu.hi = 1000;
    // Axial field 200 x 200 at 10 px/mm: line from (5, 10) mm to (15, 10) mm, row 100.
    const std::vector<Feld> felder{Feld{Feldmodus::koronal, {0, 0, 10, 10}, 1}, Feld{Feldmodus::axial, {0, 0, 200, 200}, 10}};
    zu.messung = Messung{Ebene::axial, 10, {5, 10, 5}, glm::vec3(15, 10, 5)};
    const Farbe weiss{255, 255, 255}, schwarz{0, 0, 0}, grau{128, 128, 128};
    // Line half width w = max(10 / 5, 1.5) = 2, black to 2 + 1.5; discs r = 7.5, black to 9.
    auto b = z->bild(200, 200, felder, zu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(nahe(farbe(*b, 100, 100), weiss, 0)) << test::behalte("messung", *b);
    EXPECT_TRUE(nahe(farbe(*b, 100, 97), schwarz, 0)) << text(farbe(*b, 100, 97));
    EXPECT_TRUE(nahe(farbe(*b, 100, 95), grau, 1)) << text(farbe(*b, 100, 95));
    EXPECT_TRUE(nahe(farbe(*b, 50, 106), weiss, 0)) << text(farbe(*b, 50, 106));   // end disc
    EXPECT_TRUE(nahe(farbe(*b, 50, 108), schwarz, 0)) << text(farbe(*b, 50, 108));  // its rim

    // Another slice: gone; back on slice 10: there again.
    zu.punkt.z = 11;
    b = z->bild(200, 200, felder, zu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(nahe(farbe(*b, 100, 100), grau, 1)) << text(farbe(*b, 100, 100));
    zu.punkt.z = 10;
    zu.messung->b.reset();  // only the first point: a disc
    b = z->bild(200, 200, felder, zu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(nahe(farbe(*b, 50, 100), weiss, 0));
    EXPECT_TRUE(nahe(farbe(*b, 50, 108), schwarz, 0)) << text(farbe(*b, 50, 108));
    EXPECT_TRUE(nahe(farbe(*b, 100, 100), grau, 1));
}

// ---------------------------------------------------------------- upload and limits

TEST_F(ZeichnerTest, LadenPrueftGroesseUndWaehltDieStufe) {
    const auto gleich = [](int64_t x, int64_t y, int64_t k, double dx, double dy, double dz) {
        return test::volumen(x, y, k, dx, dy, dz, [](int64_t, int64_t, int64_t) { return int16_t{7}; });
    };
    EXPECT_FALSE(z->lade(gleich(2049, 2, 2, 0.3, 0.3, 0.3)));
    EXPECT_FALSE(z->bereit());
    EXPECT_FALSE(z->lade(gleich(2, 2, 2049, 0.3, 0.3, 0.3)));

    struct Fall {
        int64_t n0;
        double dx, dy, dz;
        float stufe;
    };
    for (const Fall& f : {Fall{16, 0.15, 0.15, 0.3, 1}, Fall{16, 0.2, 0.2, 0.2, 0}, Fall{15, 0.15, 0.15, 0.15, 0}}) {
        ASSERT_TRUE(z->lade(gleich(f.n0, 16, 16, f.dx, f.dy, f.dz)));
        EXPECT_EQ(z->stufe(), f.stufe) << f.n0 << " " << f.dx;
    }

    // The volume is held weakly: once dropped, nothing is drawn.
    auto vol = gleich(16, 16, 16, 0.5, 0.5, 0.5);
    ASSERT_TRUE(z->lade(vol));
    EXPECT_TRUE(z->bereit());
    EXPECT_TRUE(z->rendere(8, 8, raumFeld(8), Zustand{}));
    for (const auto& [w, h] : {std::pair{0, 8}, {8, 0}, {16385, 8}, {8, 16385}})
        EXPECT_FALSE(z->rendere(w, h, raumFeld(8), Zustand{})) << w << "x" << h;
    vol.reset();
    EXPECT_FALSE(z->bereit());
    EXPECT_FALSE(z->rendere(8, 8, raumFeld(8), Zustand{}));
}

TEST(HalbeStufe, MittelwertWirdZurNullHinAbgeschnitten) {
    // One texel over −3 (seven times) and −2: −23 / 8 = −2.875 -> −2; and +23 / 8 -> 2.
    auto vol = test::volumen(4, 2, 2, 1, 1, 1, [](int64_t x, int64_t y, int64_t z) {
        const int16_t w = (x % 2 == 1 && y == 1 && z == 1) ? -2 : -3;
        return static_cast<int16_t>(x < 2 ? w : -w);
    });
    const GrosserPuffer<int16_t> halb = halbeStufe(*vol);
    ASSERT_EQ(halb.anzahl(), 2u);
    EXPECT_EQ(halb[0], -2);
    EXPECT_EQ(halb[1], 2);
}

TEST_F(ZeichnerTest, ShaderFehlerErgibtEineZeileUndKeinenZeichner) {
    testing::internal::CaptureStderr();
    const auto kaputt = Zeichner::erzeuge("void main() { das ist kein GLSL }");
    const std::string fehler = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kaputt, nullptr);
    EXPECT_EQ(fehler.rfind("Kavoskop: Shader ", 0), 0u) << fehler;
    ASSERT_FALSE(fehler.empty());
    EXPECT_EQ(fehler.find('\n'), fehler.size() - 1) << fehler;
    EXPECT_GT(fehler.size(), std::string("Kavoskop: Shader \n").size());
}

TEST_F(ZeichnerTest, RendernAusEinemAnderenFadenLaeuftAufDemGuiFaden) {
    auto vol = test::kugel(32, 1.0, 8);
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.schwelle = 1000;
    const auto hier = z->rendere(64, 64, raumFeld(64), zu);
    ASSERT_TRUE(hier);
    std::optional<std::vector<uint8_t>> dort;
    bool fertig = false;
    std::thread faden([&] {
        dort = z->rendere(64, 64, raumFeld(64), zu);
        fertig = true;
    });
    while (!fertig) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    faden.join();
    ASSERT_TRUE(dort);
    EXPECT_EQ(*dort, *hier);
}

TEST_F(ZeichnerTest, VorbereitetesLadenInTeilenGibtDasselbeBild) {
    // Fine spacing: the surface is searched on the smoothed level, so both
    // levels must arrive whole. 70 x 64 x 58 texels in parts of a few MB.
    auto vol = test::volumen(70, 64, 58, 0.15, 0.15, 0.15, [](int64_t x, int64_t y, int64_t k) {
        const double r = std::hypot(static_cast<double>(x) - 33, static_cast<double>(y) - 30, static_cast<double>(k) - 27);
        return static_cast<int16_t>(std::lround(std::clamp(1000.0 + 150.0 * (22 - r) + 40.0 * static_cast<double>(x % 7), 0.0, 3000.0)));
    });
    Zustand zu;
    zu.schwelle = 1000;
    zu.punkt = {30, 20, 40};
    zu.lo = 0;
    zu.hi = 2500;
    std::vector<Feld> felder = felderReihe(*vol, 600).felder;
    felder.push_back(Feld{Feldmodus::volumen, {0, 200, 200, 200}, 1});
    ASSERT_TRUE(z->lade(vol));
    const auto ganz = z->bild(600, 400, felder, zu);
    ASSERT_TRUE(ganz);

    // Prepared from a worker while this thread runs its event loop.
    EXPECT_FALSE(z->bereiteVor(vol, {})) << "refused on the GUI thread";
    std::atomic<bool> fertig = false;
    bool ok = false;
    std::vector<double> schritte;
    std::thread faden([&] {
        ok = z->bereiteVor(vol, [&](double p) { schritte.push_back(p); });
        fertig = true;
    });
    while (!fertig) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    faden.join();
    ASSERT_TRUE(ok);
    ASSERT_GT(schritte.size(), 1u) << "uploaded in parts";
    EXPECT_TRUE(std::is_sorted(schritte.begin(), schritte.end()));
    EXPECT_DOUBLE_EQ(schritte.back(), 1.0);
    // What the volume holds now no longer matters: `lade` takes the prepared texture.
    std::fill_n(vol->v, vol->anzahl(), int16_t{0});
    ASSERT_TRUE(z->lade(vol));
    EXPECT_EQ(z->stufe(), 1.0f);
    const auto teile = z->bild(600, 400, felder, zu);
    ASSERT_TRUE(teile);
    EXPECT_EQ(*teile, *ganz) << test::behalte("vorbereitet", *teile, *ganz);
    // Taken once: a second load uploads the (now empty) volume itself.
    ASSERT_TRUE(z->lade(vol));
    const auto leer = z->bild(600, 400, felder, zu);
    ASSERT_TRUE(leer);
    EXPECT_NE(*leer, *ganz);
}

TEST_F(ZeichnerTest, BeiZoomEinsPasstDerGanzeQuaderInsFeld) {
    // A solid box, bright everywhere: the worst case for clipping.
    auto vol = test::volumen(40, 32, 24, 1, 1, 1, [](int64_t, int64_t, int64_t) { return int16_t{2000}; });
    ASSERT_TRUE(z->lade(vol));
    const int s = 240;
    const auto amRand = [&](const QImage& b) {
        int n = 0;
        for (int i = 0; i < s; ++i)
            for (const int k : {0, 1, s - 2, s - 1})
                n += qGray(b.pixel(i, k)) > 0 || qGray(b.pixel(k, i)) > 0;
        return n;
    };
    Zustand zu;
    zu.schwelle = 1000;
    zu.lo = 0;
    zu.hi = 2000;
    zu.mipHi = 2000;
    for (const bool projektion : {false, true})
        for (const auto& [gier, nick] : {std::pair{0.0, 0.0}, {0.6, 0.4}, {2.3, -0.7}, {-0.9, 1.4}, {3.5, 0.8}}) {
            SCOPED_TRACE(std::to_string(gier) + " " + std::to_string(nick) + (projektion ? " MIP" : ""));
            zu.projektion = projektion;
            zu.gier = gier;
            zu.nick = nick;
            zu.zoom = 1;
            const auto b = z->bild(s, s, raumFeld(s), zu);
            ASSERT_TRUE(b);
            EXPECT_GT(qGray(b->pixel(s / 2, s / 2)), 0);
            EXPECT_EQ(amRand(*b), 0) << test::behalte("quader_zoom1", *b);
            // At the former start zoom 1.6 the box is cut at the field's edge.
            zu.zoom = 1.6;
            const auto nah = z->bild(s, s, raumFeld(s), zu);
            ASSERT_TRUE(nah);
            EXPECT_GT(amRand(*nah), 0);
        }
}

}  // namespace
}  // namespace kavoskop
