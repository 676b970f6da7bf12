#include "render/layout.hpp"

#include <algorithm>
#include <cmath>

namespace kavoskop {

Ebenenmasse masse(const Volumen& vol, Ebene ebene) {
    switch (ebene) {
    case Ebene::axial: return {vol.nx, vol.ny, vol.gx(), vol.gy()};
    case Ebene::koronal: return {vol.nx, vol.nz, vol.gx(), vol.gz()};
    case Ebene::sagittal: return {vol.ny, vol.nz, vol.gy(), vol.gz()};
    }
    return {};
}

Lage lage(const Volumen& vol, Ebene ebene, Punkt p) {
    const double x = (static_cast<double>(p.x) + 0.5) / static_cast<double>(vol.nx);
    const double y = (static_cast<double>(p.y) + 0.5) / static_cast<double>(vol.ny);
    const double z = (static_cast<double>(p.z) + 0.5) / static_cast<double>(vol.nz);
    switch (ebene) {
    case Ebene::axial: return {x, y};
    case Ebene::koronal: return {x, 1 - z};
    case Ebene::sagittal: return {y, 1 - z};
    }
    return {};
}

Anordnung anordnung(const Volumen& vol, const Rechteck& r, double a) {
    const double gx = vol.gx(), gy = vol.gy(), gz = vol.gz();
    const double s = std::min(r.hoehe / std::max(gy, gz), (r.breite - 2 * a) / (2 * gx + gy));
    const double x0 = r.minX() + (r.breite - (2 * gx + gy) * s - 2 * a) / 2;
    Anordnung o;
    o.massstab = s;
    o.rechte[0] = {x0, r.midY() - gy * s / 2, gx * s, gy * s};
    o.rechte[1] = {x0 + gx * s + a, r.midY() - gz * s / 2, gx * s, gz * s};
    o.rechte[2] = {x0 + 2 * gx * s + 2 * a, r.midY() - gz * s / 2, gy * s, gz * s};
    return o;
}

Bildgroesse bildgroesse(const Volumen& vol, int64_t breite) {
    Bildgroesse g;
    g.abstand = static_cast<double>(breite / 80);
    g.w = breite + (breite & 1);
    const double hoehe = std::ceil((static_cast<double>(breite) - 2 * g.abstand) /
                                   (2 * vol.gx() + vol.gy()) * std::max(vol.gy(), vol.gz()));
    // An empty or degenerate volume gives NaN or infinity here; converting
    // that to an integer is undefined, and no image can be made anyway.
    if (std::isfinite(hoehe) && hoehe > 0 && hoehe < 9.0e15) {
        g.h = static_cast<int64_t>(hoehe);
        g.h += g.h & 1;
    }
    return g;
}

std::vector<Feld> felderRaster(const Volumen& vol, const Rechteck& r, double a) {
    const double gx = vol.gx(), gy = vol.gy(), gz = vol.gz();
    const double s = std::min((r.breite - a) / (gx + gy), (r.hoehe - a) / (gy + gz));
    const double x0 = r.minX() + (r.breite - (gx + gy) * s - a) * 0.5;
    const double y0 = r.minY() + (r.hoehe - (gy + gz) * s - a) * 0.5;
    return {
        Feld{0, {x0, y0, gx * s, gy * s}, s},
        Feld{3, {x0 + gx * s + a, y0, gy * s, gy * s}, s},
        Feld{1, {x0, y0 + gy * s + a, gx * s, gz * s}, s},
        Feld{2, {x0 + gx * s + a, y0 + gy * s + a, gy * s, gz * s}, s},
    };
}

FelderReihe felderReihe(const Volumen& vol, int64_t breite) {
    const Bildgroesse g = bildgroesse(vol, breite);
    const Anordnung o = anordnung(
        vol, {0, 0, static_cast<double>(g.w), static_cast<double>(g.h)}, g.abstand);
    FelderReihe reihe{g.w, g.h, {}};
    for (Ebene e : alleEbenen) {
        const auto i = static_cast<int64_t>(e);
        reihe.felder.push_back(Feld{i, o.rechte[static_cast<std::size_t>(i)], o.massstab});
    }
    return reihe;
}

}  // namespace kavoskop
