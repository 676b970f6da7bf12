/*
 * Computes where the plane and 3-D fields lie in a rectangle and converts positions in them to
 * voxels, millimetres or viewing rays and back. The layouts take the largest common scale that
 * fits both directions and centre the result; the view functions then choose a layout and swap in
 * the scan mode. The conversions share the axis table from `achsen`, where a negative `vZeichen`
 * means that the image runs down against the axis. Both directions of a conversion must treat that
 * flip alike, or clicks and drawing drift apart. No state is kept between calls.
 */
#include "render/layout.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "render/konstanten.hpp"

namespace kavoskop {

Ebenenmasse masse(const Volumen& vol, Ebene ebene) {
    const Ebenenachsen& a = achsen(ebene);
    return {vol.n(a.u), vol.n(a.v), vol.g(a.u), vol.g(a.v)};
}

Lage lage(const Volumen& vol, Ebene ebene, Punkt p) {
    const Ebenenachsen& a = achsen(ebene);
    const auto mitte = [&](Achse k) {
        // Half a voxel is added to hit the centre: index 3 of 4 gives 3.5 / 4 = 0.875, which a
        // flipped axis turns into 0.125 from the top.
        return (static_cast<double>(komponente(p, k)) + 0.5) / static_cast<double>(vol.n(k));
    };
    const double v = mitte(a.v);
    return {mitte(a.u), a.vZeichen < 0 ? 1 - v : v};
}

Anordnung anordnung(const Volumen& vol, const Rechteck& r, double a) {
    const double gx = vol.gx(), gy = vol.gy(), gz = vol.gz();
    // Axial and koronal are gx wide and sagittal gy, hence 2 * gx + gy. With gx = gy = 100, gz =
    // 80, gap 10 and a rectangle of 620 x 150, height allows 1.5 and width 2, so 1.5 wins.
    const double s = std::min(r.hoehe / std::max(gy, gz), (r.breite - 2 * a) / (2 * gx + gy));
    // Splits the unused width evenly: in that example the row takes 450 + 20 of 620, so it starts
    // 75 from the left.
    const double x0 = r.minX() + (r.breite - (2 * gx + gy) * s - 2 * a) / 2;
    Anordnung o;
    o.massstab = s;
    o.rechte[0] = {x0, r.midY() - gy * s / 2, gx * s, gy * s};
    o.rechte[1] = {x0 + gx * s + a, r.midY() - gz * s / 2, gx * s, gz * s};
    o.rechte[2] = {x0 + 2 * gx * s + 2 * a, r.midY() - gz * s / 2, gy * s, gz * s};
    return o;
}

std::vector<Feld> felder(const Anordnung& o) {
    std::vector<Feld> f;
    // The plane's raw value is the index into `rechte`, so it has to match the order in which
    // `anordnung` fills it.
    for (Ebene e : alleEbenen) f.push_back(Feld{feldmodus(e), o.rechte[static_cast<std::size_t>(e)], o.massstab});
    return f;
}

Bildgroesse bildgroesse(const Volumen& vol, int64_t breite) {
    Bildgroesse g;
    g.abstand = static_cast<double>(breite / 80);
    g.w = breite + (breite & 1);
    // Uses the requested width, not the rounded one. For 1601 with gx = gy = 100 and gz = 80 the
    // gap is 20, 1561 / 300 * 100 is rounded up to 521, and the even step below makes it 522.
    const double hoehe = std::ceil((static_cast<double>(breite) - 2 * g.abstand) /
                                   (2 * vol.gx() + vol.gy()) * std::max(vol.gy(), vol.gz()));
    // An empty or degenerate volume gives NaN or infinity here; converting
    // that to an integer is undefined, and no image can be made anyway.
    if (std::isfinite(hoehe) && hoehe > 0 && hoehe < 9.0e15) {
        // The bound of 9.0e15 lies far inside the range of int64_t, so neither the conversion nor
        // the added 1 can overflow. Otherwise the height stays 0.
        g.h = static_cast<int64_t>(hoehe);
        g.h += g.h & 1;
    }
    return g;
}

std::vector<Feld> felderRaster(const Volumen& vol, const Rechteck& r, double a) {
    const double gx = vol.gx(), gy = vol.gy(), gz = vol.gz();
    // The left column is gx wide and the right gy; the upper row is gy tall and the lower gz. The
    // 3-D field in the upper right is therefore a square of side gy, and each direction has one
    // gap.
    const double s = std::min((r.breite - a) / (gx + gy), (r.hoehe - a) / (gy + gz));
    const double x0 = r.minX() + (r.breite - (gx + gy) * s - a) * 0.5;
    const double y0 = r.minY() + (r.hoehe - (gy + gz) * s - a) * 0.5;
    return {
        Feld{Feldmodus::axial, {x0, y0, gx * s, gy * s}, s},
        Feld{Feldmodus::volumen, {x0 + gx * s + a, y0, gy * s, gy * s}, s},
        Feld{Feldmodus::koronal, {x0, y0 + gy * s + a, gx * s, gz * s}, s},
        Feld{Feldmodus::sagittal, {x0 + gx * s + a, y0 + gy * s + a, gy * s, gz * s}, s},
    };
}

FelderReihe felderReihe(const Volumen& vol, int64_t breite) {
    const Bildgroesse g = bildgroesse(vol, breite);
    // The scale is fitted anew to the rounded size, so it can differ slightly from the one behind
    // the height.
    const Anordnung o = anordnung(
        vol, {0, 0, static_cast<double>(g.w), static_cast<double>(g.h)}, g.abstand);
    return {g.w, g.h, felder(o)};
}

std::vector<Feld> felderBreit(const Volumen& vol, const Rechteck& r, double a) {
    const double gx = vol.gx(), gy = vol.gy(), gz = vol.gz();
    // The square's side is itself (gy + gz) * s + a. Added to the axial and sagittal widths and
    // two gaps, that makes (gx + 2 * gy + gz) * s + 3 * a, hence three gaps in the width.
    const double s = std::min((r.breite - 3 * a) / (gx + 2 * gy + gz), (r.hoehe - a) / (gy + gz));
    const double seite = (gy + gz) * s + a;
    const double x0 = r.minX() + (r.breite - (gx + gy) * s - seite - 2 * a) * 0.5;
    const double y0 = r.minY() + (r.hoehe - seite) * 0.5;
    return {
        Feld{Feldmodus::axial, {x0, y0, gx * s, gy * s}, s},
        Feld{Feldmodus::volumen, {x0 + gx * s + a, y0, seite, seite}, s},
        Feld{Feldmodus::koronal, {x0, y0 + gy * s + a, gx * s, gz * s}, s},
        Feld{Feldmodus::sagittal, {x0 + gx * s + seite + 2 * a, y0 + gy * s + a, gy * s, gz * s}, s},
    };
}

namespace {
// With the scan shown alone, the 3-D field shows the scan in the same place.
std::vector<Feld> mitScan(std::vector<Feld> felder, bool nurScan) {
    if (nurScan)
        for (Feld& f : felder)
            if (f.modus == Feldmodus::volumen) f.modus = Feldmodus::scan;
    return felder;
}

// Fields with a side of zero or less are left out; otherwise two negative sides, such as -10 and
// -20, would count as an area of 200.
double flaeche(const std::vector<Feld>& felder) {
    double summe = 0;
    for (const Feld& f : felder)
        if (f.rect.breite > 0 && f.rect.hoehe > 0) summe += f.rect.breite * f.rect.hoehe;
    return summe;
}
}  // namespace

std::vector<Feld> felderFenster(const Volumen& vol, const Rechteck& in, double abstand, bool nurScan) {
    return mitScan(felderRaster(vol, in, abstand), nurScan);
}

std::vector<Feld> felderAnsicht(const Volumen& vol, const Rechteck& in, double abstand, bool nurScan) {
    // A wide view: the grid would leave the sides empty. The row with the
    // tall 3-D field takes the space where it gives the fields more area.
    std::vector<Feld> raster = felderRaster(vol, in, abstand);
    std::vector<Feld> breit = felderBreit(vol, in, abstand);
    // The comparison is strict, so the grid stays when both areas are equal, also when neither
    // layout has any.
    return mitScan(flaeche(breit) > flaeche(raster) ? std::move(breit) : std::move(raster), nurScan);
}

std::optional<std::size_t> feldBei(const std::vector<Feld>& felder, double x, double y, double rand) {
    // Grown rectangles overlap once `rand` exceeds half the gap, and then the earlier field wins.
    // With gap 14 and `rand` 10, a point 6 right of the axial field belongs to it, though the 3-D
    // field also reaches there.
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const Rechteck& r = felder[i].rect;
        if (x >= r.minX() - rand && x <= r.maxX() + rand && y >= r.minY() - rand && y <= r.maxY() + rand) return i;
    }
    return std::nullopt;
}

Lage anteil(const Rechteck& r, double x, double y, double grenze) {
    // NaN (a rectangle without area) falls to 0 as well.
    const auto begrenzt = [grenze](double w) { return w > 0 ? std::min(w, grenze) : 0.0; };
    return {begrenzt((x - r.minX()) / r.breite), begrenzt((y - r.minY()) / r.hoehe)};
}

glm::vec2 ortImFeld(const Volumen& vol, Ebene ebene, const Rechteck& r, glm::vec3 p) {
    const Ebenenachsen& a = achsen(ebene);
    const auto anteilMM = [&](Achse k) { return p[nummer(k)] / static_cast<float>(vol.g(k)); };
    const float v = anteilMM(a.v);
    // Not clamped: a point outside the volume lands outside the rectangle.
    const glm::vec2 uv(anteilMM(a.u), a.vZeichen < 0 ? 1.0f - v : v);
    return {static_cast<float>(r.minX() + uv.x * r.breite), static_cast<float>(r.minY() + uv.y * r.hoehe)};
}

glm::vec3 ortMM(const Volumen& vol, Ebene ebene, const Rechteck& r, double x, double y, glm::vec3 q) {
    const Lage l = anteil(r, x, y, 1.0);
    const Ebenenachsen& a = achsen(ebene);
    const auto u = static_cast<float>(l.u), v = static_cast<float>(l.v);
    q[nummer(a.u)] = u * static_cast<float>(vol.g(a.u));
    // The flip comes before the scaling: a quarter down a koronal field with gz = 80 is (1 - 0.25)
    // * 80 = 60 mm.
    q[nummer(a.v)] = (a.vZeichen < 0 ? 1 - v : v) * static_cast<float>(vol.g(a.v));
    return q;
}

Punkt punktIn(const Volumen& vol, Ebene ebene, const Rechteck& r, double x, double y, Punkt p) {
    // A fraction of exactly 1 would give index n, one past the end. With 400 voxels, 0.9999 gives
    // 399.96 and so index 399.
    const Lage l = anteil(r, x, y, 0.9999);
    const auto teil = [](double f, int64_t n) { return static_cast<int64_t>(std::floor(f * static_cast<double>(n))); };
    const Ebenenachsen& a = achsen(ebene);
    komponente(p, a.u) = teil(l.u, vol.n(a.u));
    const int64_t v = teil(l.v, vol.n(a.v));
    // Mirrors the whole index, hence the extra 1: of 4 voxels, row 0 is index 3. `lage` puts index
    // 3 at 0.125, which comes back as row 0 and index 3.
    komponente(p, a.v) = a.vZeichen < 0 ? vol.n(a.v) - v - 1 : v;
    return p;
}

Punkt geblaettert(const Volumen& vol, Punkt p, Ebene e, int64_t n) {
    const Achse k = achsen(e).normale;
    // Needs at least one voxel along the normal, since the upper limit must not fall below 0. From
    // slice 398 of 400, five steps on end at 399.
    komponente(p, k) = std::clamp<int64_t>(komponente(p, k) + n, 0, vol.n(k) - 1);
    return p;
}

glm::vec3 inEbene(Ebene e, float rechts, float runter) {
    const Ebenenachsen& a = achsen(e);
    glm::vec3 w(0.0f);
    w[nummer(a.u)] = rechts;
    // Down in the image lowers the coordinate on a flipped axis: 2 right and 3 down in koronal is
    // (2, 0, -3).
    w[nummer(a.v)] = a.vZeichen < 0 ? -runter : runter;
    return w;
}

glm::vec3 normale(Ebene e) {
    glm::vec3 n(0.0f);
    n[nummer(achsen(e).normale)] = 1.0f;
    return n;
}

Strahl strahl(const Rechteck& r, const Kamera& k, glm::vec3 mitte, float d, double zoom, double x, double y) {
    // The lower limit also keeps a zoom of 0 out of the divisions below.
    const double z = std::max(zoom, zoomUntergrenze);
    const double aspekt = r.breite / r.hoehe;
    // From -1 at the left edge to 1 at the right; the vertical value is negated because field
    // positions grow downwards.
    const double sx = (x - r.midX()) / (r.breite / 2);
    const double sy = -(y - r.midY()) / (r.hoehe / 2);
    // The field shows d / z millimetres in height, and that times the aspect in width. With d =
    // 200 and zoom 2, the top edge lies 50 mm above the centre.
    const auto rechts = static_cast<float>(sx * d * aspekt / (2 * z));
    const auto oben = static_cast<float>(sy * d / (2 * z));
    // All rays of a field are parallel; only the origin shifts. The box reaches at most d / 2 from
    // its centre, so starting d before it and running 2 * d passes right through.
    return {mitte + k.rechts * rechts + k.oben * oben - k.blickt * d, k.blickt, 2 * d};
}

glm::vec2 projiziert(const Rechteck& r, const Kamera& k, glm::vec3 punkt, glm::vec3 mitte, float d, double zoom) {
    const glm::vec3 w = punkt - mitte;
    const float z = static_cast<float>(std::max(zoom, zoomUntergrenze));
    const float aspekt = static_cast<float>(r.breite / r.hoehe);
    // Undoes the scaling in `strahl`, given perpendicular unit camera vectors. The part of `w`
    // along the view direction drops out, so every point of a ray lands on one pixel. At d = 200
    // and zoom 2, 50 mm up gives 2 * 50 * 2 / 200 = 1, the top edge.
    const float ndcx = 2.0f * glm::dot(w, k.rechts) * z / (d * aspekt);
    const float ndcy = 2.0f * glm::dot(w, k.oben) * z / d;
    return {static_cast<float>(r.midX() + r.breite / 2 * ndcx), static_cast<float>(r.midY() - r.hoehe / 2 * ndcy)};
}

}  // namespace kavoskop
