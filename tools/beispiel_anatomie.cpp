/*
 * Builds a jaw as implicit fields, each negative inside a shape, and turns them into tissue values
 * at a point. The Anatomie constructor lays the tooth tables out along two parabolic arches, and
 * the queries afterwards are const and only read that result. For the volume, spalte() gathers
 * what depends on x and y alone, then wert() paints the layers from air to teeth over one another
 * at each z of that column. For the scan, kronenFeld() takes the union of the upper teeth alone.
 * Lengths are reference millimetres, which Rahmen maps to and from the volume frame.
 */
#include "beispiel_anatomie.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <glm/geometric.hpp>

namespace kavoskop::beispiel {
namespace {

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Smoothstep: 0 and 1 at the ends with zero slope there, so a tooth width driven by it changes
// without a crease.
float glatt(float x) {
    x = clamp01(x);
    return x * x * (3.0f - 2.0f * x);
}
// Polynomial smooth minimum: blends two fields over a width of about k.
float sanftMin(float a, float b, float k) {
    // Once the fields differ by k or more, h is 0 or 1 and the result is the plain minimum. Where
    // they are equal, the result lies k/4 below both: a = b = 0 with k = 1.2 gives -0.3, which
    // fills the joint between two shapes.
    const float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1.0f - h);
}
// Weight of "inside" (field < 0) with a linear ramp of width `rampe`.
float innen(float feld, float rampe) { return clamp01(0.5f - feld / rampe); }
float mischen(float a, float b, float t) { return a + (b - a) * t; }

// Signed distance to an axis-aligned box with rounded edges in the plane.
float kasten(float x, float y, float xLo, float xHi, float yLo, float yHi, float r) {
    // qx and qy are measured from a box shrunk by r, and the final - r grows it back with round
    // corners. For x from -6.5 to 6.5 and r = 2, a point at x = 7.5 halfway up has qx = 7.5 - 4.5
    // = 3, so the result is 3 - 2 = 1 mm outside.
    const float qx = std::abs(x - 0.5f * (xLo + xHi)) - (0.5f * (xHi - xLo) - r);
    const float qy = std::abs(y - 0.5f * (yLo + yHi)) - (0.5f * (yHi - yLo) - r);
    const float ax = std::max(qx, 0.0f), ay = std::max(qy, 0.0f);
    const float aussen = std::sqrt(ax * ax + ay * ay);
    return aussen + std::min(std::max(qx, qy), 0.0f) - r;
}

// Approximate distance to a superellipsoid with half axes a, b, c;
// horizontal exponent 2 or 4, vertical exponent 4 (flat ends).
float superellipsoid(float u, float v, float w, float a, float b, float c, bool eckig) {
    // Scaling by the half axes makes the surface the place where f = 1. Multiplying f - 1 by the
    // smallest half axis turns this into millimetres: right along that axis, too small along the
    // longer ones, while the sign stays exact.
    const float qu = u / a, qv = v / b, qw = w * (1.0f / c);
    float h;
    if (eckig) {
        const float u2 = qu * qu, v2 = qv * qv;
        h = std::sqrt(std::sqrt(u2 * u2 + v2 * v2));
    } else {
        h = std::sqrt(qu * qu + qv * qv);
    }
    const float h2 = h * h, w2 = qw * qw;
    const float f = std::sqrt(std::sqrt(h2 * h2 + w2 * w2));
    return (f - 1.0f) * std::min({a, b, c});
}

// The same normalised radius as in superellipsoid(), with exponent 2 throughout; the half axes
// must be positive.
float ellipsoid(glm::vec3 q, glm::vec3 halb) {
    const float f = glm::length(q / halb);
    return (f - 1.0f) * std::min({halb.x, halb.y, halb.z});
}

// One table row per tooth position, counted from the midline. The row index becomes the second
// digit of the tooth number, so the order of the rows matters.
struct Zahnmass {
    Zahnart art;
    float md, bl, krone, wurzel;
};
// Mesio-distal and bucco-lingual crown size, crown height and root length
// (mm), central incisor to second molar.
constexpr std::array<Zahnmass, 7> massOben{{{Zahnart::schneide, 8.6f, 7.0f, 10.0f, 13.0f},
                                            {Zahnart::schneide, 6.6f, 6.2f, 9.0f, 13.0f},
                                            {Zahnart::eckzahn, 7.6f, 8.0f, 9.5f, 17.0f},
                                            {Zahnart::praemolar, 7.0f, 9.0f, 8.0f, 14.0f},
                                            {Zahnart::praemolar, 6.6f, 9.0f, 7.5f, 14.0f},
                                            {Zahnart::molar, 10.2f, 11.0f, 7.0f, 13.0f},
                                            {Zahnart::molar, 9.2f, 10.5f, 6.8f, 13.0f}}};
constexpr std::array<Zahnmass, 7> massUnten{{{Zahnart::schneide, 5.2f, 5.8f, 8.5f, 12.0f},
                                             {Zahnart::schneide, 5.8f, 6.2f, 8.5f, 13.0f},
                                             {Zahnart::eckzahn, 6.8f, 7.5f, 9.5f, 15.0f},
                                             {Zahnart::praemolar, 7.0f, 7.8f, 8.0f, 14.0f},
                                             {Zahnart::praemolar, 7.2f, 8.2f, 7.5f, 14.0f},
                                             {Zahnart::molar, 11.0f, 10.5f, 7.0f, 14.0f},
                                             {Zahnart::molar, 10.2f, 10.0f, 6.8f, 13.0f}}};

constexpr float knochenEndeNachZahn = 5.0f;
constexpr float spalt = 1.0f;  // each row's tips stay this far from the occlusal plane

}  // namespace

uint64_t mische(uint64_t x) {  // splitmix64 finaliser
    // Without this addition 0 would map to 0. The arithmetic wraps modulo 2^64, which is well
    // defined for unsigned values.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Samples the half with x >= 0 finely, then mirrors it. The lengths must come out strictly
// ascending, because punkt() does a binary search in them and divides by their differences.
Bogen::Bogen(float y0_, float k_, float halbeLaenge) : y0(y0_), k(k_) {
    // Walk outward from the midline in small steps of x, measuring length.
    constexpr float schritt = 0.05f;
    std::vector<glm::vec2> links{{0.0f, y0}};
    std::vector<float> l{0.0f};
    // Stops at the first point at or past the wanted length, so the half arch is never shorter
    // than asked.
    for (float x = schritt; l.back() < halbeLaenge; x += schritt) {
        const glm::vec2 p{x, y0 + k * x * x};
        l.push_back(l.back() + glm::length(p - links.back()));
        links.push_back(p);
    }
    // Coarser polyline (every 0.25 mm or so) keeps the nearest-point search cheap.
    for (std::size_t i = links.size() - 1;; i -= std::min<std::size_t>(i, 5)) {
        // Runs from the far end to the midline. The step of min(i, 5) lands on index 0 whatever
        // the point count and keeps the unsigned index from wrapping.
        punkte.push_back({-links[i].x, links[i].y});
        laenge.push_back(-l[i]);
        if (i == 0) break;
    }
    // Starts at 5 because the midline point is already in the list; a second copy would give a
    // segment of zero length.
    for (std::size_t i = 5; i < links.size(); i += 5) {
        punkte.push_back(links[i]);
        laenge.push_back(l[i]);
    }
}

glm::vec2 Bogen::punkt(float s) const {
    const auto it = std::lower_bound(laenge.begin(), laenge.end(), s);
    // Keeping i at 1 or more leaves a segment before it. An s beyond either end is extrapolated
    // along the end segment.
    const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(it - laenge.begin()), 1, laenge.size() - 1);
    const float t = (s - laenge[i - 1]) / (laenge[i] - laenge[i - 1]);
    return punkte[i - 1] + (punkte[i] - punkte[i - 1]) * t;
}

glm::vec2 Bogen::tangente(float s) const {
    // Exact tangent of the parabola at the point's x.
    const float x = punkt(s).x;
    return glm::normalize(glm::vec2(1.0f, 2.0f * k * x));
}

// Returns the lateral distance in x and the arc length in y. For the upper arch with its apex at y
// = -24, the point (0, -26) gives (2, 0): 2 mm outside, on the midline.
glm::vec2 Bogen::naechster(glm::vec2 p) const {
    float best = std::numeric_limits<float>::max(), bestS = 0, bestD = 0;
    auto pruefe = [&](std::size_t i) {
        const glm::vec2 a = punkte[i], e = punkte[i + 1] - a;
        // The clamp holds the foot point on the segment, so a point past its end is measured to
        // the end point.
        const float t = clamp01(glm::dot(p - a, e) / glm::dot(e, e));
        const glm::vec2 q = a + e * t;
        const float d2 = glm::dot(p - q, p - q);
        if (d2 < best) {
            best = d2;
            bestS = laenge[i] + (laenge[i + 1] - laenge[i]) * t;
            // The segment direction turned clockwise: at the midline (1, 0) becomes (0, -1), which
            // is forward and out of the parabola. Zahn::b is turned the same way, so both agree on
            // what is buccal.
            const glm::vec2 buccal{e.y, -e.x};
            bestD = glm::dot(p - q, buccal) >= 0.0f ? std::sqrt(d2) : -std::sqrt(d2);
        }
    };
    // Coarse pass over every eighth segment, then the neighbourhood of the best.
    const std::size_t n = punkte.size() - 1;
    std::size_t grob = 0;
    float grobBest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; i += 8) {
        const float d2 = glm::dot(p - punkte[i], p - punkte[i]);
        if (d2 < grobBest) grobBest = d2, grob = i;
    }
    // Two coarse steps to either side. The lower bound is tested before subtracting because the
    // indices are unsigned, and hi stops at n because pruefe() also reads point i + 1.
    const std::size_t lo = grob >= 16 ? grob - 16 : 0, hi = std::min(n, grob + 17);
    for (std::size_t i = lo; i < hi; ++i) pruefe(i);
    return {bestD, bestS};
}

// The third coordinate grows from tip to root in both jaws, so one set of shape formulas serves
// both. With tips at z = 0 above and -2 below, z = 5 and z = -7 both give 5.
glm::vec3 Zahn::lokal(glm::vec3 p) const {
    const glm::vec2 r{p.x - mitte.x, p.y - mitte.y};
    return {glm::dot(r, t), glm::dot(r, b), oben ? p.z - zSpitze : zSpitze - p.z};
}

// Buccal cusps come first. The scan's landmarks pick entry 0 as the buccal cusp, so the order must
// be kept.
std::vector<glm::vec2> Zahn::hoecker() const {
    switch (art) {
    case Zahnart::schneide:
    case Zahnart::eckzahn: return {{0.0f, 0.0f}};
    case Zahnart::praemolar: return {{0.0f, 0.25f * bl}, {0.0f, -0.25f * bl}};
    case Zahnart::molar:
        return {{-0.25f * md, 0.25f * bl}, {0.25f * md, 0.25f * bl}, {-0.25f * md, -0.25f * bl},
                {0.25f * md, -0.25f * bl}};
    }
    return {};
}

// Joins crown, root and cusps with smooth minima. The result is only roughly a distance, but its
// zero level is the tooth surface that both the volume and the scan use.
float Zahn::feld(glm::vec3 p) const {
    const glm::vec3 l = lokal(p);
    const bool hoeckerig = art == Zahnart::praemolar || art == Zahnart::molar;
    const float w0 = hoeckerig ? 0.8f : 0.0f;  // cusps reach beyond the occlusal table
    // The crown body spans w0 to krone; a molar crown of 7 mm has its centre at 3.9 and a half
    // height of 3.1.
    const float cz = 0.5f * (w0 + krone), c = 0.5f * (krone - w0);
    float a = 0.5f * md, bb = 0.5f * bl;
    if (art == Zahnart::schneide) {
        // At the edge the thickness is 30 % of bl, rising to the full value at 60 % of the crown
        // height.
        bb *= 0.3f + 0.7f * glatt((l.z - w0) / (0.6f * krone));  // thin incisal edge
    } else if (art == Zahnart::eckzahn) {
        const float g = glatt(l.z / (0.7f * krone));  // pointed cusp
        a *= 0.45f + 0.55f * g;
        bb *= 0.5f + 0.5f * g;
    }
    float f = superellipsoid(l.x, l.y, l.z - cz, a, bb, c, hoeckerig);
    // The root ellipsoid starts 3 mm inside the crown, so the two can blend, and ends at krone +
    // wurzel. For 10 and 13 mm, hw is 8 and it runs from 7 to 23.
    const float hw = 0.5f * wurzel + 1.5f;
    f = sanftMin(f, ellipsoid({l.x, l.y, l.z - (krone + hw - 3.0f)}, {0.32f * md, 0.36f * bl, hw}), 1.2f);
    if (hoeckerig) {
        // Each cusp is a sphere centred at height r, so it just touches the tip plane at 0.
        const float r = 0.2f * std::min(md, bl);
        for (glm::vec2 h : hoecker())
            f = sanftMin(f, glm::length(l - glm::vec3(h.x, h.y, r)) - r, 0.5f);
    }
    return f;
}

float Zahn::pulpaFeld(glm::vec3 p) const {
    const glm::vec3 l = lokal(p);
    // The pulp starts at 35 % of the crown height and stops 1.5 mm short of the root tip.
    const float lo = 0.35f * krone, hi = krone + wurzel - 1.5f;
    return ellipsoid({l.x, l.y, l.z - 0.5f * (lo + hi)}, {0.13f * md, 0.13f * bl, 0.5f * (hi - lo)});
}

Anatomie::Anatomie()
    : oberkiefer{Bogen(-24.0f, 0.064f, 75.0f), true, 0.0f},
      unterkiefer{Bogen(-22.0f, 0.068f, 75.0f), false, 0.0f},
      zahnfleischOben(okklusion + spalt + 7.5f),
      zahnfleischUnten(okklusion - spalt - 7.5f) {
    // Fills zaehne in the order upper right, upper left, lower right, lower left, each from the
    // midline outward.
    for (Kiefer* kiefer : {&oberkiefer, &unterkiefer}) {
        const auto& mass = kiefer->oben ? massOben : massUnten;
        for (int seite : {-1, 1}) {  // patient's right (-x), then left
            float s = 0.0f;
            for (std::size_t i = 0; i < mass.size(); ++i) {
                const Zahnmass& m = mass[i];
                Zahn z;
                z.oben = kiefer->oben;
                // FDI: quadrant 1 upper right, 2 upper left, 3 lower left, 4 lower right.
                const int quadrant = kiefer->oben ? (seite < 0 ? 1 : 2) : (seite < 0 ? 4 : 3);
                z.fdi = quadrant * 10 + static_cast<int>(i) + 1;
                z.art = m.art;
                z.md = m.md, z.bl = m.bl, z.krone = m.krone, z.wurzel = m.wurzel;
                // s is the arc length used up so far, so neighbours meet at their edges: the upper
                // centres lie at 4.3, then 8.6 + 3.3 = 11.9 mm.
                const float bogenS = static_cast<float>(seite) * (s + 0.5f * m.md);
                s += m.md;
                z.mitte = kiefer->bogen.punkt(bogenS);
                z.t = kiefer->bogen.tangente(bogenS);
                z.b = {z.t.y, -z.t.x};
                z.zSpitze = kiefer->oben ? okklusion + spalt : okklusion - spalt;
                // The extra 2 mm leaves room for soft edges around the tooth. If the shape in
                // feld() grows, radius, zLo and zHi must grow with it, or the tooth is cut off.
                z.radius = 0.5f * std::max(m.md, m.bl) + 2.0f;
                const float tief = m.krone + m.wurzel + 1.5f;
                z.zLo = kiefer->oben ? z.zSpitze - 1.0f : z.zSpitze - tief;
                z.zHi = kiefer->oben ? z.zSpitze + tief : z.zSpitze + 1.0f;
                zaehne.push_back(z);
            }
            kiefer->bogenEnde = s + knochenEndeNachZahn;
        }
    }
    // Must follow the loop, which sets bogenEnde.
    gaumenEnde = oberkiefer.bogen.punkt(oberkiefer.bogenEnde).y;
}

Kandidaten Anatomie::kandidaten(glm::vec2 xy, bool nurOben) const {
    Kandidaten k;
    for (std::size_t i = 0; i < zaehne.size(); ++i) {
        const Zahn& z = zaehne[i];
        if (nurOben && !z.oben) continue;
        const glm::vec2 r = xy - z.mitte;
        if (glm::dot(r, r) > z.radius * z.radius) continue;
        // Guards the fixed array: a denser tooth layout stops here instead of writing past its
        // end.
        if (k.n == k.zahn.size()) throw std::logic_error("zu viele Zähne in einer Säule");
        k.zahn[k.n++] = static_cast<uint8_t>(i);
    }
    return k;
}

float Anatomie::kronenFeld(glm::vec3 p) const { return kronenFeld(p, kandidaten({p.x, p.y}, true)); }

// The candidates must belong to p's own column, since teeth not listed are ignored.
float Anatomie::kronenFeld(glm::vec3 p, const Kandidaten& oben) const {
    float f = std::numeric_limits<float>::max();
    for (uint8_t i = 0; i < oben.n; ++i) {
        const Zahn& z = zaehne[oben.zahn[i]];
        if (p.z < z.zLo || p.z > z.zHi) continue;
        f = std::min(f, z.feld(p));
    }
    // Far from every tooth: a positive value that still grows with distance.
    return f == std::numeric_limits<float>::max() ? 2.0f : f;
}

Spalte Anatomie::spalte(glm::vec2 xy) const {
    Spalte s;
    s.oben = oberkiefer.bogen.naechster(xy);
    s.unten = unterkiefer.bogen.naechster(xy);
    // Face and neck: an elliptic cylinder, open toward the back of the field.
    const float gx = xy.x / 37.0f, gy = (xy.y - 8.0f) / 44.0f;
    // Scaled by the smaller half axis, 37 mm, to give the field roughly the unit of millimetres
    // that the ramp expects.
    s.gesicht = (std::sqrt(gx * gx + gy * gy) - 1.0f) * 37.0f;
    s.zaehne = kandidaten(xy, false);
    return s;
}

// Each layer is mixed over the value so far by its share at p, so later layers win and the order
// of the blocks is part of the anatomy.
float Anatomie::wert(glm::vec3 p, const Spalte& spalte, float rampe, float textur) const {
    const glm::vec2 oben = spalte.oben, unten = spalte.unten;
    const Kandidaten& kandidaten = spalte.zaehne;
    namespace bw = beispielwert;
    const float o = okklusion;
    float v = bw::luft;

    v = mischen(v, bw::weichteil, innen(spalte.gesicht, rampe));

    // Away from both arches, below and above the palate and without a tooth
    // nearby, nothing but the face is left (the widest layer below reaches
    // 9 mm from an arch); most voxels end here.
    const float weit = 10.0f + rampe;
    if (kandidaten.n == 0 && std::abs(oben.x) > weit && std::abs(unten.x) > weit &&
        (oben.x > 0.0f || p.z < o + 14.0f - rampe || p.z > o + 20.0f + rampe))
        return v;

    // Oral cavity around the crowns.
    const float fHoehle = std::max(kasten(oben.x, p.z, -9.0f, 6.5f, o - 7.5f, o + 8.0f, 1.5f),
                                   std::abs(oben.y) - oberkiefer.bogenEnde - 2.0f);
    // Air is carved out of the face first; gum, bone and teeth are then painted back into it.
    v = mischen(v, bw::luft, innen(fHoehle, rampe));

    // Gum and bone of both jaws. Bone: cortical shell over cancellous inside.
    auto knochen = [&](float fKnochen) {
        // Beyond half a ramp the weight is already 0, so this early return changes no value.
        if (fKnochen > rampe) return;
        const float spongiosa = bw::spongiosa + 120.0f * textur;
        // The inner field is shifted by 1.5 mm, which leaves a cortical shell of that thickness;
        // the cancellous core ranges from 330 to 570 with textur.
        const float wertKnochen = mischen(bw::kortikalis, spongiosa, innen(fKnochen + 1.5f, rampe));
        v = mischen(v, wertKnochen, innen(fKnochen, rampe));
    };
    if (p.z > o) {
        const float ende = std::abs(oben.y) - oberkiefer.bogenEnde;
        const float fGum = std::max(kasten(oben.x, p.z, -8.0f, 8.0f, zahnfleischOben, o + 26.0f, 2.0f), ende - 1.5f);
        v = mischen(v, bw::zahnfleisch, innen(fGum, rampe));
        const float alveole = kasten(oben.x, p.z, -6.5f, 6.5f, o + 10.0f, o + 24.0f, 2.0f);
        // The hard palate ends behind the last molars.
        const float gaumen = std::max(kasten(oben.x, p.z, -80.0f, 0.0f, o + 15.0f, o + 19.0f, 1.5f), p.y - gaumenEnde);
        // min unites the alveolar ridge and the palate, max cuts both off at the end of the arch.
        knochen(std::max(std::min(alveole, gaumen), ende));
    } else {
        const float ende = std::abs(unten.y) - unterkiefer.bogenEnde;
        const float fGum = std::max(kasten(unten.x, p.z, -7.5f, 7.5f, o - 28.5f, zahnfleischUnten, 2.0f), ende - 1.5f);
        v = mischen(v, bw::zahnfleisch, innen(fGum, rampe));
        knochen(std::max(kasten(unten.x, p.z, -6.0f, 6.0f, o - 27.0f, o - 10.0f, 2.5f), ende));
    }

    // Teeth: enamel on the crown, dentine below, pulp inside.
    for (uint8_t i = 0; i < kandidaten.n; ++i) {
        const Zahn& z = zaehne[kandidaten.zahn[i]];
        if (p.z < z.zLo || p.z > z.zHi) continue;
        const float f = z.feld(p);
        if (f > rampe) continue;
        const float w = z.oben ? p.z - z.zSpitze : z.zSpitze - p.z;
        // Enamel needs both factors: within 1.1 mm of the surface, and at least 1 mm short of the
        // crown's end. With f = -0.5, w = 3, krone = 7 and a ramp of 0.4 both are 1; at f = -2 the
        // first is 0 and dentine remains.
        const float schmelz = innen(-(f + 1.1f), rampe) * innen(w - (z.krone - 1.0f), rampe);
        float zahn = mischen(bw::dentin, bw::schmelz, schmelz);
        zahn = mischen(zahn, bw::pulpa, innen(z.pulpaFeld(p), rampe));
        v = mischen(v, zahn, innen(f, rampe));
    }
    return v;
}

Rahmen::Rahmen(const BeispielOptionen& o) {
    const float gx = static_cast<float>(static_cast<double>(o.nx) * o.voxel),
                gy = static_cast<float>(static_cast<double>(o.ny) * o.voxel),
                gz = static_cast<float>(static_cast<double>(o.nz) * o.voxel);
    // The tightest axis decides, so the anatomy keeps its proportions and fits. The default grid
    // gives 1; 96 x 96 x 72 voxels of 0.8 mm give 76.8 / 80 = 0.96.
    s = std::min({gx / 80.0f, gy / 80.0f, gz / 60.0f});
    mitte = {0.5f * gx, 0.5f * gy, 0.5f * gz};
}

}  // namespace kavoskop::beispiel
