/*
 * Gates a point-pair fit by the spread of both point sets, then turns the fit's residual into
 * result text and an optional warning. Surplus points on the longer side are dropped before the
 * spread test.
 */
#include "punkt_passung.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "scan/horn_fit.hpp"
#include "scan/zahl_text.hpp"

namespace kavoskop {

bool breit(std::span<const glm::vec3> q) {
    std::size_t a = 0, b = 0;
    float d = -1.0f;
    for (std::size_t i = 0; i + 1 < q.size(); ++i)
        for (std::size_t j = i + 1; j < q.size(); ++j) {
            const float abstand = glm::length(q[j] - q[i]);
            if (abstand > d) {
                d = abstand;
                a = i;
                b = j;
            }
        }
    // Also catches fewer than two points, where d is still -1, and keeps the division below away
    // from zero.
    if (!(d >= 5.0f)) return false;
    const glm::vec3 e = (q[b] - q[a]) / d;
    // With e of unit length, the cross product's length is the distance from the line: offset (4,
    // 3, 0) against e = (1, 0, 0) gives 3, which passes.
    for (const glm::vec3& p : q)
        if (glm::length(glm::cross(p - q[a], e)) >= 3.0f) return true;
    return false;
}

std::optional<PunktPassung> passePunkte(std::span<const glm::vec3> punkteScan,
                                        std::span<const glm::vec3> punkteDVT) {
    const std::size_t n = std::min(punkteScan.size(), punkteDVT.size());
    if (n < 3) return std::nullopt;
    const auto scan = punkteScan.first(n);
    const auto dvt = punkteDVT.first(n);
    if (!breit(scan) || !breit(dvt)) throw PassungFehler(kPunkteZuDicht);

    const auto fit = hornFit(scan, dvt);
    if (!fit) return std::nullopt;
    PunktPassung ergebnis;
    ergebnis.matrix = fit->matrix;
    ergebnis.rms = fit->rms;
    const std::string abstand = festkommaText(fit->rms, 2, ',') + " mm";
    ergebnis.abweichung = "Punkte " + abstand;
    // A poor fit only warns; the matrix is still returned.
    if (fit->rms > 3.0f)
        ergebnis.warnung = "Die Punktpaare passen schlecht zusammen (mittlerer Abstand " + abstand +
                           "). Bitte prüfen, ob die Punkte in derselben Reihenfolge auf denselben Stellen sitzen.";
    return ergebnis;
}

}  // namespace kavoskop
