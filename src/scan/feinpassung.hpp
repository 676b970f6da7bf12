#pragma once
// Fine fit of a placed scan against the volume's tooth surface: an iterative
// closest-surface procedure. Sampled scan vertices are paired with the place
// along their normal where the volume crosses a gray threshold, the farthest
// fifth of the pairs is dropped, and the scan is moved by the rigid fit of the
// rest, until the mean distance stops improving.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "base/abbruch.hpp"
#include "dicom/volumen.hpp"
#include "scan/netz.hpp"

namespace kavoskop {

inline constexpr const char* kFeinZuWeit =
    "Scan und DVT-Oberfläche liegen zu weit auseinander oder die Schwelle passt nicht zu den Zähnen. Bitte "
    "erst über Punkte einpassen und die Schwelle so stellen, dass die Zahnkronen sauber zu sehen sind.";
inline constexpr const char* kFeinNichtBesser =
    "Die Feinpassung hat keine bessere Lage gefunden. Der Scan bleibt, wo er ist.";

// Pairs of one pairing pass, the nearest 80 % kept, in order of distance.
struct Paare {
    std::vector<glm::vec3> von;   // scan vertices under the placement (volume frame)
    std::vector<glm::vec3> nach;  // the surface points found for them
    float mittel = 0.0f;          // mean distance along the normal (mm)
};

// One pairing pass over the sampled vertex numbers `auswahl` with placement
// `matrix` and gray threshold `schwelle`. `richtung` is the search direction
// held over a whole fit: 0 undecided (it is then decided from the crossings
// found, and the pass repeated with it), +1 crossings where the value falls
// below the threshold along the normal, -1 where it rises above. Absent with
// fewer than 150 pairs.
std::optional<Paare> suchePaare(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& matrix,
                                const Volumen& vol, float schwelle, int& richtung);

struct Feinpassung {
    glm::mat4 matrix{1.0f};  // the best placement found
    float vorher = 0.0f;     // mean pair distance at the start (mm)
    float nachher = 0.0f;    // mean pair distance of the best placement (mm)
    int paare = 0;           // pairs behind `nachher`
    int schritte = 0;        // fit steps made
};

// Refines the placement `matrix` of `scan` on `vol`. Absent when fewer than
// 200 vertices are sampled or fewer than 150 pairs are found at the start
// (message kFeinZuWeit). Without an improvement the result is the starting
// placement with nachher == vorher. `fortschritt` (may be empty) receives
// i / 40 after step i, on the calling thread. Only reads mesh and volume.
// Throws Abgebrochen once `abbruch` is set (looked at before every pairing pass).
std::optional<Feinpassung> feinpassung(const Netz& scan, const glm::mat4& matrix, const Volumen& vol,
                                       float schwelle, const std::function<void(double)>& fortschritt = {},
                                       const Abbruch* abbruch = nullptr);

// Result lines of an applied fine fit: "Abstand 0,12 mm" for the panel and
// "Abstand zur Oberfläche 0.12 mm, vorher 0.48 mm, 5123 Punktpaare".
std::string feinAbweichung(const Feinpassung& f);
std::string feinZusammenfassung(const Feinpassung& f);

}  // namespace kavoskop
