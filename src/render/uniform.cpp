/*
 * Turns a snapshot of the viewer's state, a volume and a field rectangle into the numbers the
 * shader reads, and works out which pixels a crosshair can touch. feldRecord and netzRecord fill
 * the uniform records. kreuzBaender takes a finished RecordU, so its bands use the same centre and
 * line width as the shader. pixelmass is the rounding shared by the record's field size and the
 * bands, and nurRaum reduces snapshots for comparison.
 */
#include "render/uniform.hpp"

#include <algorithm>
#include <cmath>

#include "render/konstanten.hpp"
#include "render/layout.hpp"

namespace kavoskop {

namespace {

// Puts a stored 16-bit value on the scale of the signed normalised volume texture, so 32767
// becomes 1 and 0 stays 0.
float normiert(double w) { return static_cast<float>(w / 32767.0); }

}  // namespace

Pixelmass pixelmass(const Rechteck& r) {
    // The edges are rounded, not the width, so fields that share an edge meet without gap or
    // overlap: 0..10.4 and 10.4..20.6 become 0..10 and 10..21, 10 and 11 pixels wide.
    const long x0 = std::lround(r.minX()), x1 = std::lround(r.maxX());
    const long y0 = std::lround(r.minY()), y1 = std::lround(r.maxY());
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

RecordU feldRecord(const Volumen& vol, const Feld& feld, const Zustand& z, float stufe) {
    const Punkt p{std::clamp<int64_t>(z.punkt.x, 0, vol.nx - 1), std::clamp<int64_t>(z.punkt.y, 0, vol.ny - 1),
                  std::clamp<int64_t>(z.punkt.z, 0, vol.nz - 1)};
    const Kamera k = kamera(z.gier, z.nick);
    const Pixelmass pm = pixelmass(feld.rect);
    Lage l;
    if (const auto ebene = ebeneVon(feld.modus)) l = lage(vol, *ebene, p);
    const auto pxmm = static_cast<float>(feld.pxProMM);
    const auto n = [](int64_t w) { return static_cast<double>(w); };
    RecordU u;
    u.feldGroesse = {static_cast<float>(pm.breite), static_cast<float>(pm.hoehe)};
    u.kreuzLage = {static_cast<float>(l.u), static_cast<float>(l.v)};
    // The half moves the point to the centre of its voxel: with nx = 4, index 0 gives 0.125 and
    // index 3 gives 0.875.
    u.punkt = {static_cast<float>((n(p.x) + 0.5) / n(vol.nx)), static_cast<float>((n(p.y) + 0.5) / n(vol.ny)),
               static_cast<float>((n(p.z) + 0.5) / n(vol.nz))};
    u.modus = static_cast<float>(feld.modus);
    u.fensterLo = normiert(z.lo);
    u.fensterHi = normiert(z.hi);
    u.kreuzAn = z.kreuz ? 1.0f : 0.0f;
    u.kreuzLuecke = 3.0f * pxmm;
    u.kreuzBreite = std::max(pxmm / 5.0f, 1.5f);
    u.markieren = z.markieren ? 1.0f : 0.0f;
    u.markLo = normiert(z.segLo);
    u.markHi = normiert(z.segHi);
    u.maskeAn = z.maske ? 1.0f : 0.0f;
    u.projektion = z.projektion ? 1.0f : 0.0f;
    u.schwelle = normiert(z.schwelle);
    u.mipHi = normiert(z.mipHi);
    u.ausdehnung = {static_cast<float>(vol.gx()), static_cast<float>(vol.gy()), static_cast<float>(vol.gz())};
    u.zoom = static_cast<float>(std::max(z.zoom, zoomUntergrenze));
    u.voxelSchritt = {static_cast<float>(1.0 / n(vol.nx)), static_cast<float>(1.0 / n(vol.ny)),
                      static_cast<float>(1.0 / n(vol.nz))};
    u.stufe = stufe;
    u.rechts = k.rechts;
    u.oben = k.oben;
    u.blickt = k.blickt;
    return u;
}

std::array<Pixelmass, 2> kreuzBaender(const Rechteck& feld, const RecordU& u) {
    const Pixelmass p = pixelmass(feld);
    const float cx = u.kreuzLage.x * u.feldGroesse.x, cy = u.kreuzLage.y * u.feldGroesse.y;
    // Half the line and two pixels for the edge of its last fragments.
    const int rand = static_cast<int>(std::ceil(u.kreuzBreite * 0.5f)) + 2;
    const int i0 = std::max(static_cast<int>(std::floor(cx)) - rand, 0);
    const int i1 = std::min(static_cast<int>(std::ceil(cx)) + rand, p.breite);
    const int j0 = std::max(static_cast<int>(std::floor(cy)) - rand, 0);
    const int j1 = std::min(static_cast<int>(std::ceil(cy)) + rand, p.hoehe);
    return {Pixelmass{p.x, p.y + j0, j0 < j1 ? p.breite : 0, std::max(j1 - j0, 0)},
            Pixelmass{p.x + i0, p.y, std::max(i1 - i0, 0), i0 < i1 ? p.hoehe : 0}};
}

Zustand nurRaum(const Zustand& z) {
    const Zustand leer;
    Zustand r = z;
    r.punkt = leer.punkt;
    r.kreuz = leer.kreuz;
    r.messung.reset();
    r.hi = leer.hi;
    r.segHi = leer.segHi;
    // While projecting, `lo` must keep its value, since the box the rays march in is derived from
    // it.
    if (!r.projektion) {
        r.lo = leer.lo;
        r.mipHi = leer.mipHi;
    }
    if (!r.markieren) {
        r.segLo = leer.segLo;
        r.maske = leer.maske;
    }
    return r;
}

RecordUN netzRecord(const Rechteck& feld, const glm::mat4& m, glm::vec3 mitte, float diagonale, const Kamera& k,
                    double zoom) {
    RecordUN un;
    un.m = m;
    un.mitte = mitte;
    un.diagonale = diagonale;
    un.rechts = k.rechts;
    un.oben = k.oben;
    un.blickt = k.blickt;
    un.zoom = static_cast<float>(std::max(zoom, zoomUntergrenze));
    // `hoehe` must not be 0; the scan drawing skips fields under one pixel before it comes here.
    un.seitenverhaeltnis = static_cast<float>(feld.breite / feld.hoehe);
    un.farbe = scanFarbe;
    return un;
}

}  // namespace kavoskop
