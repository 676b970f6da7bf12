#pragma once
// The three axes of the volume frame and the three planes across them, with
// one table of how each plane lies: the axis along its normal, the axes its
// image columns (u) and rows (v) follow, and the direction of its rows. Every
// mapping between a plane and the volume's axes reads this table.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/punkt.hpp"

namespace kavoskop {

// x: columns (right to left of the patient), y: rows (anterior to
// posterior), z: slices (feet to head). The raw values index x, y, z.
enum class Achse : int { x = 0, y = 1, z = 2 };

// The raw value of `a`, for indexing a vector or matrix.
constexpr int nummer(Achse a) { return static_cast<int>(a); }

enum class Ebene : int64_t { axial = 0, koronal = 1, sagittal = 2 };

struct Ebenenachsen {
    Achse normale;  // across the plane: the slice direction
    Achse u;        // along the image's columns, left to right
    Achse v;        // along the image's rows
    int vZeichen;   // +1: rows run along v from the top; -1: from the bottom (the top row is v's far end)
};

// Axial: x right, y down. Koronal: x right, z up. Sagittal: y right, z up.
inline constexpr std::array<Ebenenachsen, 3> ebenenTabelle{{
    {Achse::z, Achse::x, Achse::y, +1},
    {Achse::y, Achse::x, Achse::z, -1},
    {Achse::x, Achse::y, Achse::z, -1},
}};

constexpr const Ebenenachsen& achsen(Ebene e) { return ebenenTabelle[static_cast<std::size_t>(e)]; }

// +1 when the image's right and down directions (u and vZeichen v, image y
// grows downwards) cross to the normal, -1 when to its opposite: the sense in
// which a turn about the normal appears in the image.
constexpr int drehsinn(Ebene e) {
    const Ebenenachsen& a = achsen(e);
    // (u, v, normale) is a cyclic order of (x, y, z) or not.
    const bool zyklisch = (nummer(a.u) + 1) % 3 == nummer(a.v);
    return (zyklisch ? 1 : -1) * a.vZeichen;
}

// The component of `p` along `a`.
constexpr int64_t& komponente(Punkt& p, Achse a) { return a == Achse::x ? p.x : a == Achse::y ? p.y : p.z; }
constexpr int64_t komponente(const Punkt& p, Achse a) { return a == Achse::x ? p.x : a == Achse::y ? p.y : p.z; }

}  // namespace kavoskop
