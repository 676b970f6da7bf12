/*
 * Halves a volume along each axis by averaging blocks of eight voxels and carries an optional
 * region mask along. `halbiere` allocates the targets and sets the doubled spacing;
 * `halbiereWerte` fills memory its caller provides.
 */
#include "vergroeberung.hpp"

#include "base/parallele_schleife.hpp"

namespace kavoskop {

void halbiereWerte(const Volumen& vol, int16_t* neu, const uint8_t* maske, uint8_t* nm) {
    const int64_t nx = vol.nx / 2, ny = vol.ny / 2, nz = vol.nz / 2;
    const int64_t ax = vol.nx, axy = vol.nx * vol.ny;
    const int16_t* alt = vol.v;
    // One iteration per new slice; each writes only its own slice.
    parallelFuer(nz, [&](int64_t z) {
        for (int64_t y = 0; y < ny; ++y) {
            // First voxel of the block row: output (x, y, z) reads from input (2x, 2y, 2z) and its
            // seven upper neighbours.
            const int64_t basis = 2 * z * axy + 2 * y * ax;
            const int64_t ziel = nx * (y + ny * z);
            for (int64_t x = 0; x < nx; ++x) {
                const int64_t a = basis + 2 * x;
                // Summed in 32 bits: eight int16 values reach at most 262144 in magnitude. A sum
                // of -15 gives -1, not -2.
                const int32_t summe = int32_t{alt[a]} + alt[a + 1] + alt[a + ax] + alt[a + ax + 1] +
                                      alt[a + axy] + alt[a + axy + 1] + alt[a + axy + ax] +
                                      alt[a + axy + ax + 1];
                neu[ziel + x] = static_cast<int16_t>(summe / 8);  // truncates toward zero
                // One set voxel keeps its whole block in the region, so thin parts survive and the
                // edge may grow.
                if (maske) {
                    const bool gesetzt = (maske[a] | maske[a + 1] | maske[a + ax] | maske[a + ax + 1] |
                                          maske[a + axy] | maske[a + axy + 1] | maske[a + axy + ax] |
                                          maske[a + axy + ax + 1]) != 0;
                    nm[ziel + x] = gesetzt ? 255 : 0;
                }
            }
        }
    });
}

std::optional<Halbiert> halbiere(const Volumen& vol, const uint8_t* maske) {
    // A halved volume thus keeps at least 4 voxels per axis.
    if (vol.nx < 8 || vol.ny < 8 || vol.nz < 8) return std::nullopt;
    const int64_t nx = vol.nx / 2, ny = vol.ny / 2, nz = vol.nz / 2;
    Halbiert h;
    h.vol = std::make_shared<Volumen>(nx, ny, nz, 2 * vol.dx, 2 * vol.dy, 2 * vol.dz);
    GrosserPuffer<uint8_t> neueMaske;
    if (maske) neueMaske = GrosserPuffer<uint8_t>(static_cast<std::size_t>(nx * ny * nz));
    halbiereWerte(vol, h.vol->v, maske, neueMaske.daten());
    if (maske) h.maske = std::make_shared<Maske>(std::move(neueMaske));
    return h;
}

}  // namespace kavoskop
