#include "netz.hpp"

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace kavoskop {

Netz::Netz(std::vector<glm::vec3> p, std::vector<uint32_t> i) : punkte(std::move(p)), index(std::move(i)) {
    berechne();
}

void Netz::berechne() {
    // Bounding box; a component that is not a number is left out.
    glm::vec3 lo(std::numeric_limits<float>::infinity());
    glm::vec3 hi(-std::numeric_limits<float>::infinity());
    for (const glm::vec3& p : punkte) {
        for (int a = 0; a < 3; ++a) {
            if (std::isnan(p[a])) continue;
            lo[a] = std::fmin(lo[a], p[a]);
            hi[a] = std::fmax(hi[a], p[a]);
        }
    }

    // Area-weighted vertex normals: the unnormalised face normal is added to
    // each corner, so larger triangles weigh more.
    normalen.assign(punkte.size(), glm::vec3(0.0f));
    for (std::size_t k = 0; k + 2 < index.size(); k += 3) {
        const glm::vec3& a = punkte[index[k]];
        const glm::vec3 n = glm::cross(punkte[index[k + 1]] - a, punkte[index[k + 2]] - a);
        normalen[index[k]] += n;
        normalen[index[k + 1]] += n;
        normalen[index[k + 2]] += n;
    }
    for (glm::vec3& n : normalen) {
        const float laenge = glm::length(n);
        n = laenge > 0.0f ? n / laenge : glm::vec3(0.0f, 0.0f, 1.0f);
    }

    if (punkte.empty()) {
        mitte = glm::vec3(0.0f);
        diagonale = 1.0f;
    } else {
        mitte = (lo + hi) * 0.5f;
        diagonale = std::fmax(glm::length(hi - lo), 0.001f);
    }
}

}  // namespace kavoskop
