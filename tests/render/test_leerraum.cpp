// Block maxima for empty-space skipping, against a plain search over each
// widened block.
#include <algorithm>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "render/leerraum.hpp"

namespace kavoskop {
namespace {

template <class T>
T erwartet(const std::vector<T>& v, int64_t nx, int64_t ny, int64_t nz, int64_t bx, int64_t by, int64_t bz,
           int64_t rand) {
    T m = std::numeric_limits<T>::lowest();
    for (int64_t z = std::max<int64_t>(0, bz * 8 - rand); z < std::min(nz, bz * 8 + 8 + rand); ++z)
        for (int64_t y = std::max<int64_t>(0, by * 8 - rand); y < std::min(ny, by * 8 + 8 + rand); ++y)
            for (int64_t x = std::max<int64_t>(0, bx * 8 - rand); x < std::min(nx, bx * 8 + 8 + rand); ++x)
                m = std::max(m, v[static_cast<std::size_t>(x + nx * (y + ny * z))]);
    return m;
}

template <class T>
void vergleiche(int64_t nx, int64_t ny, int64_t nz, int64_t rand, int spitzen) {
    SCOPED_TRACE(::testing::Message() << nx << "x" << ny << "x" << nz << " Rand " << rand);
    std::mt19937 zufall(7);
    // Mostly a low floor with a few isolated high voxels: a block must see a
    // peak exactly within its widened range and no farther.
    std::vector<T> v(static_cast<std::size_t>(nx * ny * nz), T(1));
    std::uniform_int_distribution<std::size_t> ort(0, v.size() - 1);
    for (int i = 0; i < spitzen; ++i) v[ort(zufall)] = static_cast<T>(10 + i);
    const Blockgitter<T> g = blockMaxima(v.data(), nx, ny, nz, rand);
    ASSERT_EQ(g.bx, (nx + 7) / 8);
    ASSERT_EQ(g.by, (ny + 7) / 8);
    ASSERT_EQ(g.bz, (nz + 7) / 8);
    ASSERT_EQ(g.max.size(), static_cast<std::size_t>(g.bx * g.by * g.bz));
    int falsch = 0;
    for (int64_t bz = 0; bz < g.bz; ++bz)
        for (int64_t by = 0; by < g.by; ++by)
            for (int64_t bx = 0; bx < g.bx; ++bx)
                falsch += g.max[static_cast<std::size_t>(bx + g.bx * (by + g.by * bz))] !=
                          erwartet(v, nx, ny, nz, bx, by, bz, rand);
    EXPECT_EQ(falsch, 0);
}

TEST(Leerraum, BlockMaximaUeberDenErweitertenBlock) {
    // Sides that are and are not multiples of 8, one voxel thin, with and
    // without widening.
    vergleiche<int16_t>(37, 21, 19, 2, 12);
    vergleiche<int16_t>(16, 8, 9, 0, 5);
    vergleiche<int16_t>(1, 30, 17, 3, 6);
    vergleiche<uint8_t>(25, 17, 33, 2, 9);
}

TEST(Leerraum, NegativeWerteUndLeereEingabe) {
    // A volume of air only (negative values) keeps its maximum, not zero.
    const std::vector<int16_t> luft(10 * 10 * 10, int16_t(-1000));
    const Blockgitter<int16_t> g = blockMaxima(luft.data(), 10, 10, 10, 2);
    ASSERT_EQ(g.max.size(), 8u);
    for (int16_t m : g.max) EXPECT_EQ(m, -1000);
    EXPECT_TRUE(blockMaxima<int16_t>(nullptr, 10, 10, 10, 2).max.empty());
    EXPECT_TRUE(blockMaxima(luft.data(), 0, 10, 10, 2).max.empty());
}

TEST(Leerraum, KastenUmDieBloeckeAbDerGrenze) {
    // 4 x 3 x 2 blocks of 1; two blocks reach 5 and 7.
    Blockgitter<int16_t> g;
    g.bx = 4, g.by = 3, g.bz = 2;
    g.max.assign(24, 1);
    const auto setze = [&](int64_t x, int64_t y, int64_t z, int16_t w) {
        g.max[static_cast<std::size_t>(x + 4 * (y + 3 * z))] = w;
    };
    setze(1, 2, 0, 5);
    setze(3, 0, 1, 7);
    struct Fall {
        int16_t grenze;
        std::array<int64_t, 3> von, bis;
        bool leer;
    };
    const Fall faelle[] = {
        {5, {1, 0, 0}, {4, 3, 2}, false},  // both blocks; the value equal to the limit counts
        {6, {3, 0, 1}, {4, 1, 2}, false},  // only the one of 7
        {8, {0, 0, 0}, {0, 0, 0}, true},   // none
        {1, {0, 0, 0}, {4, 3, 2}, false},  // all
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.grenze);
        const Blockkasten k = kastenAb(g, f.grenze);
        EXPECT_EQ(k.leer(), f.leer);
        EXPECT_EQ(k.von, f.von);
        EXPECT_EQ(k.bis, f.bis);
    }
}

}  // namespace
}  // namespace kavoskop
