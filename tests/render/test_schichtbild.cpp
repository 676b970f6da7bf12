// Gray tables, plane images and the three-plane row drawn with QPainter.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "testvolumen.hpp"

namespace kavoskop {
namespace {

std::uint8_t grau(const Grautabelle& lut, int wert) { return lut[static_cast<std::size_t>(wert + 32768)]; }

TEST(Tabelle, FensterEnden) {
    struct Fall {
        double lo, hi;
        int wert;
        int grau;
    };
    const Fall faelle[] = {
        {0, 1000, 0, 0},      {0, 1000, 500, 127},   {0, 1000, 1000, 255},  {0, 1000, 1001, 255},
        {0, 1000, 32767, 255}, {0, 1000, -5, 0},      {0, 1000, -32768, 0},  {0, 1000, 4, 1},
        {0, 1000, 3, 0},      {100, 100, 100, 0},    {100, 100, 99, 0},     {100, 100, 101, 255},
        {100, 99, 101, 255},  {-1000, 3000, -1000, 0}, {-1000, 3000, 0, 63}, {0.5, 2.5, 1, 63},
        {-32768, 32767, 32767, 255}, {-32768, 32767, -32768, 0},
    };
    for (const Fall& f : faelle) {
        const Grautabelle lut = tabelle(f.lo, f.hi);
        EXPECT_EQ(grau(lut, f.wert), f.grau) << "Fenster " << f.lo << ".." << f.hi << " Wert " << f.wert;
    }
    // Monotone over the whole range.
    const Grautabelle lut = tabelle(-300.5, 1700.25);
    for (std::size_t i = 1; i < lut.size(); ++i) ASSERT_LE(lut[i - 1], lut[i]) << i;
}

// Any 16-bit value to a byte that reveals a wrong table index.
Grautabelle kennTabelle() {
    std::array<std::uint8_t, 65536> werte{};
    for (std::size_t i = 0; i < werte.size(); ++i) werte[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13);
    return Grautabelle(werte);
}

TEST(Tabelle, FensterRechnungGleichNachschlagen) {
    // Planes made from a window table may compute the bytes instead of
    // looking them up; either way every value must come out as in the table.
    // The volume holds each of the 65536 values once (rows of 256 axial, and
    // again as koronal rows).
    auto vol = test::volumen(256, 256, 1, 1, 1, 1, [](int64_t x, int64_t y, int64_t) {
        return static_cast<int16_t>(static_cast<int>(x + 256 * y) - 32768);
    });
    auto kor = test::volumen(256, 1, 256, 1, 1, 1, [](int64_t x, int64_t, int64_t z) {
        return static_cast<int16_t>(static_cast<int>(x + 256 * (255 - z)) - 32768);
    });
    const double nan = std::nan(""), inf = INFINITY;
    const double fenster[][2] = {{0, 1000}, {100, 100}, {100, 99}, {-500, 2500}, {0.5, 2.5}, {-1000.3, 3000.7},
                                 {-32768, 32767}, {17, 18.5}, {123.456, 789.012}, {-1e9, 1e9}, {nan, 100},
                                 {0, nan}, {0, inf}, {-inf, 0}, {40000, 50000}, {-50000, -40000}};
    for (const auto& f : fenster) {
        SCOPED_TRACE(testing::Message() << "Fenster " << f[0] << ".." << f[1]);
        const Grautabelle lut = tabelle(f[0], f[1]);
        ASSERT_TRUE(lut.fenster().has_value());
        std::array<std::uint8_t, 65536> werte{};
        std::copy(lut.data(), lut.data() + lut.size(), werte.begin());
        const Grautabelle nachschlagen(werte);
        ASSERT_FALSE(nachschlagen.fenster().has_value());
        const auto a = schicht(*vol, Ebene::axial, {}, lut), b = schicht(*vol, Ebene::axial, {}, nachschlagen);
        const auto k = schicht(*kor, Ebene::koronal, {}, lut);
        ASSERT_TRUE(a && b && k);
        int abweichend = 0;
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                const std::uint8_t soll = werte[static_cast<std::size_t>(c + 256 * r)];
                abweichend += a->constScanLine(r)[c] != soll;
                abweichend += b->constScanLine(r)[c] != soll;
                abweichend += k->constScanLine(r)[c] != soll;
            }
        EXPECT_EQ(abweichend, 0);
    }
}

TEST(Schicht, JedesPixelAusDemRichtigenVoxel) {
    // Widths 13 and 7 are no multiple of 4, so padded scan lines must be honoured.
    std::mt19937 zufall(7);
    std::uniform_int_distribution<int> verteilung(-32768, 32767);
    auto vol = test::volumen(13, 7, 5, 0.3, 0.3, 0.5,
                             [&](int64_t, int64_t, int64_t) { return static_cast<int16_t>(verteilung(zufall)); });
    const Grautabelle lut = kennTabelle();
    auto voxel = [&](int64_t x, int64_t y, int64_t z) { return lut[static_cast<uint16_t>(vol->v[x + 13 * (y + 7 * z)]) ^ 0x8000u]; };

    struct Fall {
        Ebene e;
        Punkt p;
        int64_t index;  // the clamped index across the plane
    };
    const Fall faelle[] = {
        {Ebene::axial, {0, 0, 2}, 2},     {Ebene::axial, {50, -9, -1}, 0},  {Ebene::axial, {0, 0, 99}, 4},
        {Ebene::koronal, {0, 3, 0}, 3},   {Ebene::koronal, {0, -4, 0}, 0},  {Ebene::koronal, {0, 7, 0}, 6},
        {Ebene::koronal, {0, INT64_MAX, 0}, 6},
        {Ebene::sagittal, {12, 0, 0}, 12}, {Ebene::sagittal, {-1, 0, 0}, 0}, {Ebene::sagittal, {INT64_MIN, 0, 0}, 0},
        {Ebene::sagittal, {5, 0, 0}, 5},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << name(f.e) << " " << f.p.x << "," << f.p.y << "," << f.p.z);
        const auto bild = schicht(*vol, f.e, f.p, lut);
        ASSERT_TRUE(bild.has_value());
        const Ebenenmasse m = masse(*vol, f.e);
        ASSERT_EQ(bild->format(), QImage::Format_Grayscale8);
        ASSERT_EQ(bild->width(), m.w);
        ASSERT_EQ(bild->height(), m.h);
        int fehler = 0;
        for (int r = 0; r < bild->height(); ++r) {
            const uchar* zeile = bild->constScanLine(r);
            for (int c = 0; c < bild->width(); ++c) {
                std::uint8_t soll = 0;
                switch (f.e) {
                case Ebene::axial: soll = voxel(c, r, f.index); break;
                case Ebene::koronal: soll = voxel(c, f.index, 4 - r); break;
                case Ebene::sagittal: soll = voxel(f.index, c, 4 - r); break;
                }
                if (zeile[c] != soll) ++fehler;
            }
        }
        EXPECT_EQ(fehler, 0);
    }
}

TEST(Schicht, OhneBildpunkteKeinBild) {
    const Grautabelle lut = tabelle(0, 1);
    auto flach = test::leer(4, 0, 3, 1, 1, 1);
    EXPECT_FALSE(schicht(*flach, Ebene::axial, {}, lut).has_value());
    EXPECT_FALSE(schicht(*flach, Ebene::sagittal, {}, lut).has_value());
    // The koronal plane has 4 x 3 pixels but no row y to show.
    EXPECT_FALSE(schicht(*flach, Ebene::koronal, {}, lut).has_value());
    EXPECT_FALSE(dreiEbenen(*test::leer(0, 0, 0, 1, 1, 1), {}, 0, 1, true, 800).has_value());
    // Wider than QImage allows: no image instead of a truncated one.
    auto lang = test::leer(int64_t{1} << 31, 1, 1, 1, 1, 1);
    EXPECT_FALSE(schicht(*lang, Ebene::axial, {}, lut).has_value());
}


// Gray of pixel (i, j) of an RGB32 image; -1 when it is not gray.
int grauBei(const QImage& bild, int i, int j) {
    const QRgb p = bild.pixel(i, j);
    if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return -1;
    return qRed(p);
}

// The documented mapping: bilinear between pixel centres, clamped at the border.
double bilinear(const QImage& bild, double sx, double sy) {
    const int w = bild.width(), h = bild.height();
    sx = std::clamp(sx, 0.0, w - 1.0);
    sy = std::clamp(sy, 0.0, h - 1.0);
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = sx - x0, fy = sy - y0;
    auto g = [&](int x, int y) { return static_cast<double>(bild.constScanLine(y)[x]); };
    return (1 - fy) * ((1 - fx) * g(x0, y0) + fx * g(x1, y0)) + fy * ((1 - fx) * g(x0, y1) + fx * g(x1, y1));
}

TEST(DreiEbenen, SkalierungBilinearZwischenPixelmitten) {
    // Random grays 0..255 through the window 0..255 (the identity): the drawn
    // planes must follow the mapping stated in schichtbild.hpp.
    std::mt19937 zufall(11);
    std::uniform_int_distribution<int> verteilung(0, 255);
    auto vol = test::volumen(9, 6, 5, 1.0, 1.0, 1.4,
                             [&](int64_t, int64_t, int64_t) { return static_cast<int16_t>(verteilung(zufall)); });
    const Punkt p{4, 2, 3};
    for (int64_t breite : {int64_t{401}, int64_t{640}, int64_t{97}}) {
        SCOPED_TRACE(testing::Message() << "breite " << breite);
        const auto bild = dreiEbenen(*vol, p, 0, 255, false, breite);
        ASSERT_TRUE(bild.has_value());
        const Bildgroesse g = bildgroesse(*vol, breite);
        ASSERT_EQ(bild->width(), g.w);
        ASSERT_EQ(bild->height(), g.h);
        ASSERT_EQ(bild->format(), QImage::Format_RGB32);
        const Anordnung o = anordnung(*vol, {0, 0, double(g.w), double(g.h)}, g.abstand);
        const Grautabelle lut = tabelle(0, 255);
        double groessteAbweichung = 0;
        int ausserhalbNichtSchwarz = 0, innenNichtGrau = 0;
        for (Ebene e : alleEbenen) {
            const auto ebene = schicht(*vol, e, p, lut);
            ASSERT_TRUE(ebene.has_value());
            const Rechteck& R = o.rechte[static_cast<std::size_t>(e)];
            for (int j = 0; j < bild->height(); ++j) {
                for (int i = 0; i < bild->width(); ++i) {
                    const double mx = i + 0.5, my = j + 0.5;
                    const bool innen = mx > R.minX() && mx < R.maxX() && my > R.minY() && my < R.maxY();
                    if (!innen) continue;
                    const int ist = grauBei(*bild, i, j);
                    if (ist < 0) { ++innenNichtGrau; continue; }
                    const double soll = bilinear(*ebene, (mx - R.x) * ebene->width() / R.breite - 0.5,
                                                 (my - R.y) * ebene->height() / R.hoehe - 0.5);
                    groessteAbweichung = std::max(groessteAbweichung, std::abs(ist - soll));
                }
            }
        }
        // Everything outside the three rectangles stays black.
        for (int j = 0; j < bild->height(); ++j)
            for (int i = 0; i < bild->width(); ++i) {
                const double mx = i + 0.5, my = j + 0.5;
                bool irgendwo = false;
                for (const Rechteck& R : o.rechte)
                    irgendwo |= mx > R.minX() - 1 && mx < R.maxX() + 1 && my > R.minY() - 1 && my < R.maxY() + 1;
                if (!irgendwo && bild->pixel(i, j) != qRgb(0, 0, 0)) ++ausserhalbNichtSchwarz;
            }
        EXPECT_EQ(innenNichtGrau, 0);
        EXPECT_EQ(ausserhalbNichtSchwarz, 0);
        // Rounded to the nearest level; the 12-bit weights add well under 0.1.
        EXPECT_LE(groessteAbweichung, 0.6);
    }
}


// Quadrant volume: 400 where x >= 10, 200 where y >= 8, 100 where z >= 6, summed.
std::shared_ptr<Volumen> quadranten() {
    return test::volumen(20, 16, 12, 1.0, 1.0, 1.0, [](int64_t x, int64_t y, int64_t z) {
        return static_cast<int16_t>((x >= 10 ? 400 : 0) + (y >= 8 ? 200 : 0) + (z >= 6 ? 100 : 0));
    });
}

// Expected stored value at fractions (u, v) of a plane image through p.
int quadrantWert(Ebene e, Punkt p, double u, double v) {
    switch (e) {
    case Ebene::axial: return (u >= 0.5 ? 400 : 0) + (v >= 0.5 ? 200 : 0) + (p.z >= 6 ? 100 : 0);
    case Ebene::koronal: return (u >= 0.5 ? 400 : 0) + (p.y >= 8 ? 200 : 0) + (v < 0.5 ? 100 : 0);
    case Ebene::sagittal: return (p.x >= 10 ? 400 : 0) + (u >= 0.5 ? 200 : 0) + (v < 0.5 ? 100 : 0);
    }
    return -1;
}

TEST(DreiEbenen, EbenenKreuzUndLuecke) {
    auto vol = quadranten();
    const QRgb kreuzRgb = kreuzFarbe.rgb();
    // Inside; at the low corner (left and top arms collapse); at the high corner.
    for (const Punkt p : {Punkt{3, 12, 9}, Punkt{0, 0, 11}, Punkt{19, 15, 0}}) {
        SCOPED_TRACE(testing::Message() << "punkt " << p.x << "," << p.y << "," << p.z);
        const auto mit = dreiEbenen(*vol, p, 0, 700, true, 800);
        const auto ohne = dreiEbenen(*vol, p, 0, 700, false, 800);
        ASSERT_TRUE(mit && ohne);
        // 800 wide, gap 10: s = 780 / 56 px/mm, h = ceil(s * 16) = 223 -> 224.
        EXPECT_EQ(mit->size(), QSize(800, 224));
        const Anordnung o = anordnung(*vol, {0, 0, 800, 224}, 10);
        const double s = o.massstab, g = 3 * s, halb = std::max(s / 5, 1.5) / 2;
        const Grautabelle lut = tabelle(0, 700);

        std::vector<int> geaendert(static_cast<std::size_t>(800 * 224), 0);
        for (int j = 0; j < 224; ++j)
            for (int i = 0; i < 800; ++i) geaendert[static_cast<std::size_t>(j * 800 + i)] = mit->pixel(i, j) != ohne->pixel(i, j);

        for (Ebene e : alleEbenen) {
            SCOPED_TRACE(name(e));
            const Rechteck& R = o.rechte[static_cast<std::size_t>(e)];
            // Plane content at the quadrant centres, away from the crosshair.
            for (double u : {0.25, 0.75})
                for (double v : {0.25, 0.75}) {
                    const int i = static_cast<int>(R.x + u * R.breite), j = static_cast<int>(R.y + v * R.hoehe);
                    EXPECT_EQ(grauBei(*ohne, i, j), grau(lut, quadrantWert(e, p, u, v))) << u << " " << v;
                }
            const Lage l = lage(*vol, e, p);
            const double cx = R.x + l.u * R.breite, cy = R.y + l.v * R.hoehe;
            // Every changed pixel lies on an arm: within the line's half width
            // of a line through the centre, inside the rectangle, outside the gap.
            for (int j = static_cast<int>(R.minY()) - 3; j < R.maxY() + 3; ++j)
                for (int i = static_cast<int>(R.minX()) - 3; i < R.maxX() + 3; ++i) {
                    if (i < 0 || j < 0 || i >= 800 || j >= 224 || !geaendert[static_cast<std::size_t>(j * 800 + i)]) continue;
                    const double mx = i + 0.5, my = j + 0.5;
                    const bool waagrecht = std::abs(my - cy) < halb + 1 && std::abs(mx - cx) > g - 1 &&
                                           mx > R.minX() - 1 && mx < R.maxX() + 1;
                    const bool senkrecht = std::abs(mx - cx) < halb + 1 && std::abs(my - cy) > g - 1 &&
                                           my > R.minY() - 1 && my < R.maxY() + 1;
                    // Pixels between the planes belong to no plane's arm.
                    bool fremd = false;
                    for (const Rechteck& A : o.rechte)
                        fremd |= &A != &R && mx > A.minX() - 1 && mx < A.maxX() + 1;
                    if (!fremd) {
                        EXPECT_TRUE(waagrecht || senkrecht) << "Pixel " << i << "," << j;
                    }
                }
            // The middle of the longest horizontal and vertical arm is drawn in kreuzFarbe.
            const double linksLang = (cx - g) - R.minX(), rechtsLang = R.maxX() - (cx + g);
            const double obenLang = (cy - g) - R.minY(), untenLang = R.maxY() - (cy + g);
            const double ax = linksLang > rechtsLang ? R.minX() + linksLang / 2 : R.maxX() - rechtsLang / 2;
            const double ay = obenLang > untenLang ? R.minY() + obenLang / 2 : R.maxY() - untenLang / 2;
            EXPECT_EQ(mit->pixel(static_cast<int>(ax), static_cast<int>(cy)), kreuzRgb);
            EXPECT_EQ(mit->pixel(static_cast<int>(cx), static_cast<int>(ay)), kreuzRgb);
            // Both lines leave 3 mm free around the centre (a square inside the gap).
            for (double d : {-g + 2, -g / 2, 0.0, g / 2, g - 2}) {
                const int i = static_cast<int>(cx + d), j = static_cast<int>(cy);
                if (i > R.minX() && i < R.maxX() - 1) {
                    EXPECT_FALSE(geaendert[static_cast<std::size_t>(j * 800 + i)]) << d;
                }
                const int jj = static_cast<int>(cy + d), ii = static_cast<int>(cx);
                if (jj > R.minY() && jj < R.maxY() - 1) {
                    EXPECT_FALSE(geaendert[static_cast<std::size_t>(jj * 800 + ii)]) << d;
                }
            }
        }
    }
}

TEST(DreiEbenen, FertigeBilderErsetzenSchicht) {
    auto vol = quadranten();
    const Punkt p{3, 12, 9};
    const Grautabelle lut = tabelle(0, 700);
    // A ready koronal image of constant 77; axial given as absent, sagittal not given.
    QImage koronal(20, 12, QImage::Format_Grayscale8);
    koronal.fill(77);
    const std::optional<QImage> bilder[2] = {std::nullopt, koronal};
    QImage bild(800, 224, QImage::Format_RGB32);
    bild.fill(Qt::black);
    {
        QPainter maler(&bild);
        zeichne(maler, *vol, {0, 0, 800, 224}, 10, p, lut, false, bilder);
    }
    const auto referenz = dreiEbenen(*vol, p, 0, 700, false, 800);
    ASSERT_TRUE(referenz.has_value());
    const Anordnung o = anordnung(*vol, {0, 0, 800, 224}, 10);
    int anders = 0, nicht77 = 0;
    for (Ebene e : alleEbenen) {
        const Rechteck& R = o.rechte[static_cast<std::size_t>(e)];
        for (int j = static_cast<int>(std::ceil(R.minY())); j < static_cast<int>(R.maxY()); ++j)
            for (int i = static_cast<int>(std::ceil(R.minX())); i < static_cast<int>(R.maxX()); ++i) {
                if (e == Ebene::koronal) nicht77 += grauBei(bild, i, j) != 77;
                else anders += bild.pixel(i, j) != referenz->pixel(i, j);
            }
    }
    EXPECT_EQ(nicht77, 0);
    EXPECT_EQ(anders, 0);
}

TEST(DreiEbenen, VerschobenerMalerZeichntDasselbe) {
    // Drawing through a painter translated by whole pixels (an inset view)
    // gives the same pixels, moved.
    auto vol = quadranten();
    const Punkt p{5, 5, 5};
    const Grautabelle lut = tabelle(0, 700);
    const auto referenz = dreiEbenen(*vol, p, 0, 700, true, 800);
    ASSERT_TRUE(referenz.has_value());
    QImage bild(830, 264, QImage::Format_RGB32);
    bild.fill(Qt::black);
    {
        QPainter maler(&bild);
        maler.translate(30, 40);
        zeichne(maler, *vol, {0, 0, 800, 224}, 10, p, lut, true);
    }
    EXPECT_EQ(bild.copy(30, 40, 800, 224), *referenz);
}


TEST(DreiEbenen, SkalierterMalerLaesstQtSkalieren) {
    // A painter that scales (a high-DPI widget) leaves the scaling to Qt; the
    // planes must still land in their rectangles, the right way up.
    auto vol = quadranten();
    const Punkt p{3, 12, 9};
    const Grautabelle lut = tabelle(0, 700);
    QImage bild(1600, 448, QImage::Format_RGB32);
    bild.fill(Qt::black);
    {
        QPainter maler(&bild);
        maler.scale(2, 2);
        zeichne(maler, *vol, {0, 0, 800, 224}, 10, p, lut, false);
    }
    const Anordnung o = anordnung(*vol, {0, 0, 800, 224}, 10);
    for (Ebene e : alleEbenen) {
        const Rechteck& R = o.rechte[static_cast<std::size_t>(e)];
        for (double u : {0.25, 0.75})
            for (double v : {0.25, 0.75}) {
                const int i = static_cast<int>(2 * (R.x + u * R.breite)), j = static_cast<int>(2 * (R.y + v * R.hoehe));
                EXPECT_EQ(grauBei(bild, i, j), grau(lut, quadrantWert(e, p, u, v))) << name(e) << " " << u << " " << v;
            }
        // In the gap just left of the rectangle it stays black.
        if (R.minX() > 2) {
            EXPECT_EQ(bild.pixel(static_cast<int>(2 * R.minX()) - 2, static_cast<int>(2 * R.midY())), qRgb(0, 0, 0));
        }
    }
}

}  // namespace
}  // namespace kavoskop
