// The intraoral scan: the upper crowns' implicit surface meshed by surface
// nets (one vertex per grid cell that the surface crosses, one quad per
// crossed grid edge), each vertex projected onto the surface, then moved into
// scan coordinates by a known rigid transform.
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "beispiel_anatomie.hpp"

namespace kavoskop {
using namespace beispiel;

namespace {

// Uniform value in [lo, hi) from a hash.
float gleich(uint64_t h, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(h >> 40) / static_cast<float>(1ull << 24);
}

// One Newton step toward f = 0 along the numerical gradient, at most `max` far.
template <class Feld>
glm::vec3 aufFlaeche(const Feld& f, glm::vec3 p, float max) {
    const glm::vec3 start = p;
    for (int i = 0; i < 3; ++i) {
        constexpr float e = 0.01f;
        const float w = f(p);
        const glm::vec3 g{f(p + glm::vec3(e, 0, 0)) - f(p - glm::vec3(e, 0, 0)),
                          f(p + glm::vec3(0, e, 0)) - f(p - glm::vec3(0, e, 0)),
                          f(p + glm::vec3(0, 0, e)) - f(p - glm::vec3(0, 0, e))};
        const float g2 = glm::dot(g, g) / (4 * e * e);
        if (!(g2 > 1e-12f)) break;
        p -= w * g / (2 * e) / g2;
    }
    const glm::vec3 weg = p - start;
    const float l = glm::length(weg);
    return l > max ? start + weg * (max / l) : p;
}

// Lowest point of the crown surface on the vertical line through (x, y):
// the first crossing from below, refined by bisection.
template <class Feld>
glm::vec3 spitze(const Feld& f, float x, float y, float zLo, float zHi) {
    float lo = zLo, hi = zLo;
    for (float z = zLo; z <= zHi; z += 0.05f) {
        if (f({x, y, z}) < 0.0f) {
            hi = z;
            break;
        }
        lo = z;
    }
    for (int i = 0; i < 40; ++i) {
        const float m = 0.5f * (lo + hi);
        (f({x, y, m}) < 0.0f ? hi : lo) = m;
    }
    return {x, y, 0.5f * (lo + hi)};
}

}  // namespace

BeispielScan erzeugeBeispielScan(const BeispielOptionen& o) {
    const Anatomie anatomie;
    const Rahmen rahmen(o);
    auto feld = [&](glm::vec3 pVol) { return anatomie.kronenFeld(rahmen.zuRef(pVol)) * rahmen.s; };

    // Grid over the upper crowns, from just below the cusp tips up to the gum
    // line, where it ends: the mesh stays open there like a real scan.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const Zahn& z : anatomie.zaehne) {
        if (!z.oben) continue;
        lo = glm::min(lo, glm::vec3(z.mitte - z.radius, z.zSpitze - 1.0f));
        hi = glm::max(hi, glm::vec3(z.mitte + z.radius, anatomie.zahnfleischOben));
    }
    lo = rahmen.zuVol(lo), hi = rahmen.zuVol(hi);
    if (!(o.scanRaster >= 0.05 && o.scanRaster <= 2.0))
        throw std::invalid_argument("Das Raster des Scans muss zwischen 0,05 und 2 mm liegen.");
    const float h = static_cast<float>(o.scanRaster);
    const int64_t nx = static_cast<int64_t>((hi.x - lo.x) / h) + 1, ny = static_cast<int64_t>((hi.y - lo.y) / h) + 1,
                  nz = static_cast<int64_t>((hi.z - lo.z) / h) + 1;
    auto knoten = [&](int64_t i, int64_t j, int64_t k) { return lo + glm::vec3(i, j, k) * h; };
    std::vector<float> feldWerte(static_cast<std::size_t>(nx * ny * nz));
    float* f = feldWerte.data();
    parallelFuer(ny, [&](int64_t j) {
        for (int64_t i = 0; i < nx; ++i) {
            const glm::vec3 q = rahmen.zuRef(knoten(i, j, 0));
            const Kandidaten k = anatomie.kandidaten({q.x, q.y}, true);
            for (int64_t z = 0; z < nz; ++z)
                f[i + nx * (j + ny * z)] = anatomie.kronenFeld(rahmen.zuRef(knoten(i, j, z)), k) * rahmen.s;
        }
    });
    auto fk = [&](int64_t i, int64_t j, int64_t k) { return f[i + nx * (j + ny * k)]; };

    // One vertex per crossed cell: the mean of its edge crossings, projected.
    const int64_t cx = nx - 1, cy = ny - 1, cz = nz - 1;
    std::vector<int32_t> zellen(static_cast<std::size_t>(cx * cy * cz), -1);
    int32_t* zelle = zellen.data();
    NetzListe<glm::vec3> punkte;
    for (int64_t k = 0; k < cz; ++k)
        for (int64_t j = 0; j < cy; ++j)
            for (int64_t i = 0; i < cx; ++i) {
                bool innen = false, aussen = false;
                for (int e = 0; e < 8; ++e) (fk(i + (e & 1), j + ((e >> 1) & 1), k + (e >> 2)) < 0.0f ? innen : aussen) = true;
                if (!innen || !aussen) continue;
                glm::vec3 summe(0.0f);
                int n = 0;
                for (int e = 0; e < 12; ++e) {
                    // Edge e: axis e / 4, the other two corner offsets from e % 4.
                    const int achse = e / 4, a = e % 2, b = (e / 2) % 2;
                    int64_t d0[3], d1[3];
                    d0[achse] = 0, d1[achse] = 1;
                    d0[(achse + 1) % 3] = d1[(achse + 1) % 3] = a;
                    d0[(achse + 2) % 3] = d1[(achse + 2) % 3] = b;
                    const float f0 = fk(i + d0[0], j + d0[1], k + d0[2]), f1 = fk(i + d1[0], j + d1[1], k + d1[2]);
                    if ((f0 < 0.0f) == (f1 < 0.0f)) continue;
                    const float t = f0 / (f0 - f1);
                    summe += knoten(i + d0[0], j + d0[1], k + d0[2]) +
                             t * (knoten(i + d1[0], j + d1[1], k + d1[2]) - knoten(i + d0[0], j + d0[1], k + d0[2]));
                    ++n;
                }
                if (n == 0) continue;
                zelle[i + cx * (j + cy * k)] = static_cast<int32_t>(punkte.size());
                punkte.push_back(summe / static_cast<float>(n));
            }
    parallelFuer(static_cast<int64_t>(punkte.size()),
                 [&](int64_t i) { punkte.data()[i] = aufFlaeche(feld, punkte.data()[i], h); });

    // One quad per crossed edge whose four cells exist, turned so that its
    // normal points out of the tooth (from f < 0 toward f >= 0).
    NetzListe<uint32_t> index;
    auto viereck = [&](int32_t a, int32_t b, int32_t c, int32_t d, bool umdrehen) {
        if (a < 0 || b < 0 || c < 0 || d < 0) return;
        if (umdrehen) std::swap(b, d);
        // Split along the shorter diagonal.
        const glm::vec3* p = punkte.data();
        if (glm::length(p[a] - p[c]) <= glm::length(p[b] - p[d]))
            index.insert(index.end(), {uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(a), uint32_t(c), uint32_t(d)});
        else
            index.insert(index.end(), {uint32_t(a), uint32_t(b), uint32_t(d), uint32_t(b), uint32_t(c), uint32_t(d)});
    };
    auto z = [&](int64_t i, int64_t j, int64_t k) { return zelle[i + cx * (j + cy * k)]; };
    for (int64_t k = 1; k < nz - 1; ++k)
        for (int64_t j = 1; j < ny - 1; ++j)
            for (int64_t i = 0; i < nx - 1; ++i) {
                const bool innen = fk(i, j, k) < 0.0f;
                if (innen != (fk(i + 1, j, k) < 0.0f))  // x edge; cells in the (y, z) plane
                    viereck(z(i, j - 1, k - 1), z(i, j, k - 1), z(i, j, k), z(i, j - 1, k), !innen);
            }
    for (int64_t k = 1; k < nz - 1; ++k)
        for (int64_t j = 0; j < ny - 1; ++j)
            for (int64_t i = 1; i < nx - 1; ++i) {
                const bool innen = fk(i, j, k) < 0.0f;
                if (innen != (fk(i, j + 1, k) < 0.0f))  // y edge; cells in the (z, x) plane
                    viereck(z(i - 1, j, k - 1), z(i - 1, j, k), z(i, j, k), z(i, j, k - 1), !innen);
            }
    for (int64_t k = 0; k < nz - 1; ++k)
        for (int64_t j = 1; j < ny - 1; ++j)
            for (int64_t i = 1; i < nx - 1; ++i) {
                const bool innen = fk(i, j, k) < 0.0f;
                if (innen != (fk(i, j, k + 1) < 0.0f))  // z edge; cells in the (x, y) plane
                    viereck(z(i - 1, j - 1, k), z(i, j - 1, k), z(i, j, k), z(i - 1, j, k), !innen);
            }

    // The known placement: a turn of 6 to 14 degrees about a tilted axis
    // through the crowns' centre and a shift of 8 to 16 mm, both from the seed.
    BeispielScan scan;
    uint64_t h0 = mische(o.seed ^ 0x7363616E00000000ull);
    auto naechste = [&] { return h0 = mische(h0); };
    const float winkel = gleich(naechste(), 6.0f, 14.0f);
    const float az = gleich(naechste(), 0.0f, 2.0f * std::numbers::pi_v<float>);
    const float neigung = gleich(naechste(), 0.35f, 1.2f);  // axis tilt from z, radians
    scan.achse = {std::sin(neigung) * std::cos(az), std::sin(neigung) * std::sin(az), std::cos(neigung)};
    const float richtung = gleich(naechste(), 0.0f, 2.0f * std::numbers::pi_v<float>);
    const float hebung = gleich(naechste(), -0.5f, 0.5f);
    const glm::vec3 weg = glm::normalize(glm::vec3(std::cos(richtung), std::sin(richtung), hebung));
    scan.verschiebung = weg * gleich(naechste(), 8.0f, 16.0f);
    scan.winkelGrad = winkel;
    const glm::vec3 dreh = 0.5f * (lo + hi);
    scan.scanZuVolumen = glm::translate(glm::mat4(1.0f), dreh + scan.verschiebung) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(winkel), scan.achse) *
                         glm::translate(glm::mat4(1.0f), -dreh);
    const glm::mat4 volumenZuScan = glm::inverse(scan.scanZuVolumen);
    auto inScan = [&](glm::vec3 p) { return glm::vec3(volumenZuScan * glm::vec4(p, 1.0f)); };

    // Landmarks: incisal edges and cusp tips on five teeth around the arch.
    struct Wahl {
        int fdi;
        int hoecker;
        const char* name;
    };
    for (const Wahl w : {Wahl{11, 0, "Schneidekante"}, Wahl{23, 0, "Hoeckerspitze"}, Wahl{14, 0, "Hoecker_bukkal"},
                         Wahl{26, 0, "Hoecker_bukkal"}, Wahl{17, 0, "Hoecker_bukkal"}}) {
        for (const Zahn& zahn : anatomie.zaehne) {
            if (zahn.fdi != w.fdi) continue;
            const glm::vec2 hk = zahn.hoecker()[static_cast<std::size_t>(w.hoecker)];
            const glm::vec2 xy = zahn.mitte + zahn.t * hk.x + zahn.b * hk.y;
            const glm::vec3 pRef = spitze([&](glm::vec3 p) { return anatomie.kronenFeld(p); }, xy.x, xy.y,
                                          zahn.zSpitze - 1.0f, zahn.zSpitze + 3.0f);
            const glm::vec3 pVol = rahmen.zuVol(pRef);
            scan.landmarken.push_back({std::to_string(w.fdi) + "_" + w.name, inScan(pVol), pVol});
        }
    }

    for (glm::vec3& p : punkte) p = inScan(p);
    scan.netz = std::make_shared<const Netz>(std::move(punkte), std::move(index));
    return scan;
}

}  // namespace kavoskop
