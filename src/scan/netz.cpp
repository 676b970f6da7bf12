/*
 * Derives normals, bounds, centre and diagonal of a triangle mesh and answers ray and plane
 * queries on it. One constructor computes normals and bounds from the points, the other takes them
 * ready made; both end in setzeMitte, which reads `quader` and so has to run after it is filled.
 * The queries change nothing and look up `punkte` through `index` without a range check, so they
 * rely on valid vertex numbers.
 */
#include "netz.hpp"

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "scan/netz_bloecke.hpp"

namespace kavoskop {

Netz::Netz(NetzListe<glm::vec3> p, NetzListe<uint32_t> i) : punkte(std::move(p)), index(std::move(i)) {
    berechne();
}

Netz::Netz(NetzListe<glm::vec3> p, NetzListe<uint32_t> i, NetzListe<glm::vec3> n, const Quader& r)
    : punkte(std::move(p)), index(std::move(i)), normalen(std::move(n)), quader(r) {
    setzeMitte();
}

// Stops at the first number out of sequence: 0, 2, 1 over three points already takes the
// shared-vertex path. An empty mesh counts as true.
bool Netz::eigeneEcken() const {
    if (index.size() != punkte.size() || index.size() % 3 != 0) return false;
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index[i] != i) return false;
    return true;
}

void Netz::berechne() {
    if (eigeneEcken()) {
        // Every vertex belongs to exactly one triangle (as STL gives them):
        // its normal is the triangle's, written in a single pass.
        normalen.resize(punkte.size());
        // Blocks are ranges of triangles, so each writes its own part of `normalen` and needs no
        // lock; the list must have its full size beforehand.
        quader = inBloecken(punkte.size() / 3, [&](std::size_t anfang, std::size_t ende) {
            Quader r;
            for (std::size_t k = 3 * anfang; k < 3 * ende; k += 3) {
                const glm::vec3 n = flaechenNormale(punkte[k], punkte[k + 1], punkte[k + 2]);
                for (std::size_t e = 0; e < 3; ++e) {
                    r.nimm(punkte[k + e]);
                    normalen[k + e] = n;
                }
            }
            return r;
        });
    } else {
        quader = Quader();
        for (const glm::vec3& p : punkte) quader.nimm(p);
        // Area-weighted vertex normals: the unnormalised face normal is added
        // to each corner, so larger triangles weigh more.
        normalen.resize(punkte.size(), glm::vec3(0.0f));
        for (std::size_t k = 0; k + 2 < index.size(); k += 3) {
            const glm::vec3& a = punkte[index[k]];
            // The length is twice the area: a right triangle with legs of 2 adds a vector of
            // length 4, one with legs of 1 a vector of length 1.
            const glm::vec3 n = glm::cross(punkte[index[k + 1]] - a, punkte[index[k + 2]] - a);
            // Adding relies on the explicit zero fill above, as a plain resize would leave the
            // elements unset.
            normalen[index[k]] += n;
            normalen[index[k + 1]] += n;
            normalen[index[k + 2]] += n;
        }
        for (glm::vec3& n : normalen) {
            // The sum is zero for a point that no triangle uses or whose face normals cancel; it
            // then gets (0, 0, 1) instead of a division by zero.
            const float laenge = glm::length(n);
            n = laenge > 0.0f ? n / laenge : glm::vec3(0.0f, 0.0f, 1.0f);
        }
    }
    setzeMitte();
}

void Netz::setzeMitte() {
    // Without points the box still runs from +infinity to -infinity, and its midpoint would not be
    // a number.
    if (punkte.empty()) {
        mitte = glm::vec3(0.0f);
        diagonale = 1.0f;
    } else {
        mitte = (quader.lo + quader.hi) * 0.5f;
        diagonale = std::fmax(glm::length(quader.hi - quader.lo), 0.001f);
    }
}

}  // namespace kavoskop

namespace kavoskop {

// `richtung` need not have unit length: t counts in multiples of it, and the returned point is
// scaled back accordingly.
std::optional<glm::vec3> Netz::treffer(glm::vec3 ursprung, glm::vec3 richtung) const {
    float bestT = std::numeric_limits<float>::infinity();
    bool getroffen = false;
    for (std::size_t k = 0; k + 2 < index.size(); k += 3) {
        const glm::vec3& p0 = punkte[index[k]];
        const glm::vec3 e1 = punkte[index[k + 1]] - p0;
        const glm::vec3 e2 = punkte[index[k + 2]] - p0;
        const glm::vec3 h = glm::cross(richtung, e2);
        const float det = glm::dot(e1, h);
        // Near zero the ray runs parallel to the triangle or the triangle has no area. The sign of
        // `det` is not tested, so triangles are hit from both sides.
        if (std::fabs(det) < 1e-12f) continue;
        const float f = 1.0f / det;
        const glm::vec3 s = ursprung - p0;
        const float u = f * glm::dot(s, h);
        if (u < 0.0f || u > 1.0f) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = f * glm::dot(richtung, q);
        // u and v weigh the second and third corner and the first gets the rest, so u = 0.7 with v
        // = 0.5 lies outside.
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = f * glm::dot(e2, q);
        if (t > 0.0f && t < bestT) {
            bestT = t;
            getroffen = true;
        }
    }
    if (!getroffen) return std::nullopt;
    return ursprung + bestT * richtung;
}

std::vector<glm::vec3> Netz::schnitt(Achse achse, float wert, const glm::mat4& matrix) const {
    std::vector<glm::vec3> linien;
    // Row `achse` of the placement gives the plane coordinate of a point.
    const int zeilenNr = nummer(achse);
    // glm stores columns, so a row is gathered across all four; its last entry is the translation.
    const glm::vec4 zeile(matrix[0][zeilenNr], matrix[1][zeilenNr], matrix[2][zeilenNr], matrix[3][zeilenNr]);
    const auto abstand = [&](const glm::vec3& p) {
        return zeile.x * p.x + zeile.y * p.y + zeile.z * p.z + zeile.w - wert;
    };
    const auto platziert = [&](const glm::vec3& p) { return glm::vec3(matrix * glm::vec4(p, 1.0f)); };

    for (std::size_t k = 0; k + 2 < index.size(); k += 3) {
        const glm::vec3* ecke[3] = {&punkte[index[k]], &punkte[index[k + 1]], &punkte[index[k + 2]]};
        const float d[3] = {abstand(*ecke[0]), abstand(*ecke[1]), abstand(*ecke[2])};
        if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0)) continue;
        // The same predicate on all three edges: zero or two cuts.
        glm::vec3 schnitte[3];
        int n = 0;
        for (int e = 0; e < 3; ++e) {
            const int a = e, b = (e + 1) % 3;
            // Past this test exactly one end is above the plane, so the divisor below is never
            // zero. Distances 3 and -1 cut at 3/4 of the edge. A corner on the plane with the
            // other two above yields two equal points, a segment of no length.
            if ((d[a] > 0) == (d[b] > 0)) continue;
            const glm::vec3 p = *ecke[a] + (*ecke[b] - *ecke[a]) * (d[a] / (d[a] - d[b]));
            schnitte[n++] = platziert(p);
        }
        if (n == 2) {
            linien.push_back(schnitte[0]);
            linien.push_back(schnitte[1]);
        }
    }
    return linien;
}

}  // namespace kavoskop
