/*
 * Reduces a volume, or a mask of it, to one largest value per block, and finds the box of blocks
 * that can reach a threshold. blockMaxima runs three passes, each reading the previous pass's
 * finished result: voxel rows shrink along x, then y, then z. kastenAb scans that grid and keeps
 * the outermost blocks that qualify. Input values are only read, and each result is returned by
 * value.
 */
#include "render/leerraum.hpp"

#include <algorithm>
#include <limits>

#include "base/parallele_schleife.hpp"

namespace kavoskop {

namespace {

// Rounds up, so a partial block at the far end counts: 17 voxels give (17 + 7) / 8 = 3 blocks.
int64_t bloecke(int64_t n) { return (n + blockKante - 1) / blockKante; }

// Range of voxel indices [von, bis) of block b widened by `rand`, clamped to 0 .. n.
struct Spanne {
    int64_t von, bis;
};
Spanne spanne(int64_t b, int64_t n, int64_t rand) {
    // With n = 20 and rand = 1, block 1 covers [7, 17) and the partial block 2 covers [15, 20).
    return {std::max<int64_t>(0, b * blockKante - rand), std::min(n, (b + 1) * blockKante + rand)};
}

}  // namespace

template <class T>
Blockgitter<T> blockMaxima(const T* werte, int64_t nx, int64_t ny, int64_t nz, int64_t rand) {
    Blockgitter<T> g;
    if (werte == nullptr || nx < 1 || ny < 1 || nz < 1) return g;
    g.bx = bloecke(nx);
    g.by = bloecke(ny);
    g.bz = bloecke(nz);
    const auto z = [](int64_t n) { return static_cast<std::size_t>(n); };
    constexpr T tiefst = std::numeric_limits<T>::lowest();
    // The maximum is separable: along x per row, then along y, then along z.
    std::vector<T> zeilen(z(g.bx * ny * nz), tiefst);
    // Each iteration writes only slice k of `zeilen`, so the slices need no locking.
    parallelFuer(nz, [&](int64_t k) {
        for (int64_t y = 0; y < ny; ++y) {
            const T* zeile = werte + nx * (y + ny * k);
            for (int64_t b = 0; b < g.bx; ++b) {
                const Spanne s = spanne(b, nx, rand);
                zeilen[z(b + g.bx * (y + ny * k))] = *std::max_element(zeile + s.von, zeile + s.bis);
            }
        }
    });
    std::vector<T> flaechen(z(g.bx * g.by * nz), tiefst);
    parallelFuer(nz, [&](int64_t k) {
        for (int64_t b = 0; b < g.by; ++b) {
            const Spanne s = spanne(b, ny, rand);
            T* ziel = flaechen.data() + g.bx * (b + g.by * k);
            for (int64_t y = s.von; y < s.bis; ++y) {
                const T* quelle = zeilen.data() + g.bx * (y + ny * k);
                for (int64_t x = 0; x < g.bx; ++x) ziel[x] = std::max(ziel[x], quelle[x]);
            }
        }
    });
    g.max.assign(z(g.bx * g.by * g.bz), tiefst);
    // Neighbouring blocks read overlapping slices when rand > 0, but each writes only its own
    // layer of g.max.
    parallelFuer(g.bz, [&](int64_t b) {
        const Spanne s = spanne(b, nz, rand);
        const int64_t flaeche = g.bx * g.by;
        T* ziel = g.max.data() + flaeche * b;
        for (int64_t k = s.von; k < s.bis; ++k) {
            const T* quelle = flaechen.data() + flaeche * k;
            for (int64_t i = 0; i < flaeche; ++i) ziel[i] = std::max(ziel[i], quelle[i]);
        }
    });
    return g;
}

template <class T>
Blockkasten kastenAb(const Blockgitter<T>& g, T grenze) {
    Blockkasten k;
    // Starts inverted, von at the grid size and bis at 0, so the first qualifying block sets both
    // ends.
    k.von = {g.bx, g.by, g.bz};
    for (int64_t z = 0; z < g.bz; ++z)
        for (int64_t y = 0; y < g.by; ++y)
            for (int64_t x = 0; x < g.bx; ++x) {
                if (g.max[static_cast<std::size_t>(x + g.bx * (y + g.by * z))] < grenze) continue;
                const std::array<int64_t, 3> b{x, y, z};
                for (std::size_t a = 0; a < 3; ++a) {
                    k.von[a] = std::min(k.von[a], b[a]);
                    k.bis[a] = std::max(k.bis[a], b[a] + 1);
                }
            }
    // Still inverted means no block qualified; the fresh value turns von back to 0.
    if (k.von[0] >= k.bis[0]) return {};
    return k;
}

template Blockgitter<int16_t> blockMaxima(const int16_t*, int64_t, int64_t, int64_t, int64_t);
template Blockgitter<uint8_t> blockMaxima(const uint8_t*, int64_t, int64_t, int64_t, int64_t);
template Blockkasten kastenAb(const Blockgitter<int16_t>&, int16_t);
template Blockkasten kastenAb(const Blockgitter<uint8_t>&, uint8_t);

}  // namespace kavoskop
