// Gray tables, plane images and the three-plane row drawn with QPainter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <QColor>
#include <QGuiApplication>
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
    Grautabelle lut{};
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13);
    return lut;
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

}  // namespace
}  // namespace kavoskop
