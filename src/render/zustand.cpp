#include "render/zustand.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace kavoskop {

std::string_view name(Ebene e) {
    switch (e) {
    case Ebene::axial: return "Axial";
    case Ebene::koronal: return "Koronal";
    case Ebene::sagittal: return "Sagittal";
    }
    return {};
}

std::optional<Ebene> ebeneAusWert(int64_t wert) {
    if (wert < 0 || wert > 2) return std::nullopt;
    return static_cast<Ebene>(wert);
}

std::optional<float> Messung::laenge() const {
    if (!b) return std::nullopt;
    return glm::distance(a, *b);
}

Kamera kamera(double gier, double nick) {
    // Sine and cosine in double, each rounded to float before the products,
    // so the renderer and the 3-D click get bit-identical vectors.
    const float sg = static_cast<float>(std::sin(gier));
    const float cg = static_cast<float>(std::cos(gier));
    const float sn = static_cast<float>(std::sin(nick));
    const float cn = static_cast<float>(std::cos(nick));
    return Kamera{
        glm::vec3(cg, -sg, 0.0f),
        glm::vec3(sg * sn, cg * sn, cn),
        glm::vec3(sg * cn, cg * cn, -sn),
    };
}

}  // namespace kavoskop
