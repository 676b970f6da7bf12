#pragma once
// The volume: a grid of signed 16-bit gray values with its voxel size, the
// automatic gray window and bone threshold, and the notices of its load.
// Shared by reference (std::shared_ptr<const Volumen>) and read-only once built.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ebene.hpp"
#include "base/grosser_puffer.hpp"
#include "base/punkt.hpp"

namespace kavoskop {

class Volumen {
public:
    // Stores the geometry, sets the window fields to their defaults and
    // allocates nx * ny * nz voxels without clearing them: the builder writes
    // every voxel.
    Volumen(int64_t nx, int64_t ny, int64_t nz, double dx, double dy, double dz);

    int64_t nx, ny, nz;  // voxels along x (columns), y (rows), z (slices)
    double dx, dy, dz;   // voxel size in mm
    int16_t* v;          // value of (x, y, z) at v[x + nx * (y + ny * z)]

    double autoLo = 0, autoHi = 1;      // automatic gray window
    double wertMin = 0, wertMax = 1;    // useful value range (slider span)
    double schwelleAuto = 0.5;          // automatic bone threshold
    std::vector<std::string> hinweise;  // notices for the user, in order of origin

    int64_t anzahl() const { return nx * ny * nz; }
    double gx() const { return static_cast<double>(nx) * dx; }
    double gy() const { return static_cast<double>(ny) * dy; }
    double gz() const { return static_cast<double>(nz) * dz; }
    // Voxel count, voxel size and extent (mm) along axis `a`.
    int64_t n(Achse a) const { return a == Achse::x ? nx : a == Achse::y ? ny : nz; }
    double d(Achse a) const { return a == Achse::x ? dx : a == Achse::y ? dy : dz; }
    double g(Achse a) const { return static_cast<double>(n(a)) * d(a); }

    // Automatic window, value range and bone threshold from a histogram of
    // every third voxel along each axis.
    void berechneFenster();

    // Trilinear value between voxel centres; absent outside the sampled region.
    std::optional<float> wert(PunktMM p) const;
    // True when the smallest voxel size is below 0.2 mm.
    bool geglaettet() const;
    // The value shown to the user: on fine grids the centre-weighted mean with
    // the six neighbours one voxel away.
    std::optional<float> wertAnzeige(PunktMM p) const;
    // First point along the ray (steps of half the smallest voxel size) where
    // `test` holds, searching up to `laenge` mm.
    std::optional<PunktMM> treffer(PunktMM ursprung, PunktMM richtung, float laenge,
                                   const std::function<bool(const PunktMM&)>& test) const;

private:
    GrosserPuffer<int16_t> speicher_;
};

}  // namespace kavoskop
