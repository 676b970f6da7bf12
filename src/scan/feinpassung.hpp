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
inline constexpr const char* kFeinUnsicher =
    "Die Feinpassung hat keine sichere Lage gefunden. Bitte die Punktpaare prüfen.";

// Pairs of one pairing pass, the nearest 80 % kept, in order of distance.
struct Paare {
    std::vector<glm::vec3> von;   // scan vertices under the placement (volume frame)
    std::vector<glm::vec3> nach;  // the surface points found for them
    float mittel = 0.0f;          // mean distance along the normal (mm)
    std::size_t gefunden = 0;     // vertices that found a crossing, before the 80 % cut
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
    float anteil = 0.0f;     // share of the sampled vertices that found a crossing at `matrix`
    bool eingefangen = false;  // the capture stage ran before the last fit
    bool aufgegeben = false;   // the first fit stopped: it carried the scan too far for a close start
    bool sicher = false;     // `matrix` is a placement a good fit reaches (see feinpassung)
};

// Refines the placement `matrix` of `scan` on `vol`. Absent when fewer than
// 200 vertices are sampled, or when fewer than 150 pairs are found both at
// the start and where the capture ends (message kFeinZuWeit). Without an
// improvement the result is the starting placement with nachher == vorher.
//
// A result is `sicher` when at least 80 % of the sampled vertices find a
// crossing and the mean pair distance stays within half the smallest voxel
// size: what a fit at the true place reaches. A start within about a
// millimetre gets the plain fit. When that fit falls short, carries the scan
// more than 2 mm, or the start finds too few pairs, the capture (fangeEin)
// searches from `matrix` coarse to fine and the fit runs again from there;
// when that falls short too, the result is the start, not `sicher` (message
// kFeinUnsicher), and must not be applied. `vorher` belongs to `matrix`; a
// start without enough pairs counts as 2 mm off, the reach of the search.
//
// `fortschritt` (may be empty) receives i / 40 after step i of the first fit,
// then rising values up to 1 while the capture and second fit run, on the
// calling thread. Only reads mesh and volume. Throws Abgebrochen once
// `abbruch` is set (looked at before every pairing pass and capture stage).
std::optional<Feinpassung> feinpassung(const Netz& scan, const glm::mat4& matrix, const Volumen& vol,
                                       float schwelle, const std::function<void(double)>& fortschritt = {},
                                       const Abbruch* abbruch = nullptr);

// Result lines of an applied fine fit: "Abstand 0,12 mm" for the panel and
// "Abstand zur Oberfläche 0.12 mm, vorher 0.48 mm, 5123 Punktpaare".
std::string feinAbweichung(const Feinpassung& f);
std::string feinZusammenfassung(const Feinpassung& f);

}  // namespace kavoskop
