#include "gebiet.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kavoskop {

std::optional<Wachstum> wachse(const Volumen& vol, Punkt saat, int16_t lo, int16_t hi, const Abbruch* abbruch) {
    const int64_t nx = vol.nx, ny = vol.ny, nz = vol.nz;
    if (hi < lo) return std::nullopt;
    if (saat.x < 0 || saat.y < 0 || saat.z < 0 || saat.x >= nx || saat.y >= ny || saat.z >= nz) {
        return std::nullopt;
    }
    const int64_t anzahlVoxel = nx * ny * nz;
    // Indices on the stack are 32-bit; the loader caps volumes well below that.
    if (anzahlVoxel > std::numeric_limits<int32_t>::max()) {
        throw std::length_error("Volumen zu groß für das Gebietswachstum");
    }
    const int16_t* v = vol.v;
    auto imBereich = [&](int64_t i) { return lo <= v[i] && v[i] <= hi; };
    const int32_t start = static_cast<int32_t>(saat.x + nx * (saat.y + ny * saat.z));
    if (!imBereich(start)) return std::nullopt;

    Wachstum w{GrosserPuffer<uint8_t>(static_cast<std::size_t>(anzahlVoxel)), 0};
    uint8_t* m = w.maske.daten();
    std::memset(m, 0, static_cast<std::size_t>(anzahlVoxel));

    // One index per run of qualifying voxels, not one per voxel. An index may
    // be pushed twice; it is tested again when popped.
    std::vector<int32_t> stapel;
    stapel.reserve(65536);
    stapel.push_back(start);
    const int64_t ebene = nx * ny;

    // Pushes the first voxel of every run of unset in-range voxels in [a, b].
    auto nachbarZeile = [&](int64_t a, int64_t b) {
        bool vorher = false;
        for (int64_t i = a; i <= b; ++i) {
            const bool frei = m[i] == 0 && imBereich(i);
            if (frei && !vorher) stapel.push_back(static_cast<int32_t>(i));
            vorher = frei;
        }
    };

    while (!stapel.empty()) {
        pruefeAbbruch(abbruch);
        const int64_t p = stapel.back();
        stapel.pop_back();
        if (m[p] != 0 || !imBereich(p)) continue;
        const int64_t x = p % nx;
        const int64_t y = (p / nx) % ny;
        const int64_t z = p / ebene;
        const int64_t zeile = p - x;  // index of (0, y, z)

        int64_t xl = x, xr = x;
        while (xl > 0 && m[zeile + xl - 1] == 0 && imBereich(zeile + xl - 1)) --xl;
        while (xr < nx - 1 && m[zeile + xr + 1] == 0 && imBereich(zeile + xr + 1)) ++xr;
        std::memset(m + zeile + xl, 255, static_cast<std::size_t>(xr - xl + 1));
        w.anzahl += xr - xl + 1;

        if (y > 0) nachbarZeile(zeile - nx + xl, zeile - nx + xr);
        if (y < ny - 1) nachbarZeile(zeile + nx + xl, zeile + nx + xr);
        if (z > 0) nachbarZeile(zeile - ebene + xl, zeile - ebene + xr);
        if (z < nz - 1) nachbarZeile(zeile + ebene + xl, zeile + ebene + xr);
    }
    return w;
}

bool imGebiet(const Volumen& vol, const Maske& maske, PunktMM p) {
    if (maske.anzahl() != static_cast<std::size_t>(vol.anzahl())) return false;
    const float fi = std::floor(p[0] / static_cast<float>(vol.dx));
    const float fj = std::floor(p[1] / static_cast<float>(vol.dy));
    const float fk = std::floor(p[2] / static_cast<float>(vol.dz));
    // Compared as floats first, so a NaN or a huge value never reaches the cast.
    if (!(fi >= 0.0f && fj >= 0.0f && fk >= 0.0f)) return false;
    if (!(fi < static_cast<float>(vol.nx) && fj < static_cast<float>(vol.ny) && fk < static_cast<float>(vol.nz))) {
        return false;
    }
    const int64_t i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj), k = static_cast<int64_t>(fk);
    if (i >= vol.nx || j >= vol.ny || k >= vol.nz) return false;
    return maske.zeiger()[i + vol.nx * (j + vol.ny * k)] != 0;
}

}  // namespace kavoskop
