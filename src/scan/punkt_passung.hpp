#pragma once
// Placing the scan from picked point pairs: the spread test and the fit that
// the command `einpassen` applies.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kavoskop {

inline constexpr const char* kPunkteZuDicht =
    "Die Punkte liegen zu dicht beieinander oder fast auf einer Linie. Damit lässt sich die Lage nicht "
    "sicher bestimmen. Bitte drei Stellen wählen, die ein großes Dreieck bilden, zum Beispiel Molar rechts, "
    "Schneidezahn, Molar links.";

// The picked points do not allow a fit; what() is the message for the user.
class PassungFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the points are spread enough for a fit: the two farthest apart
// (the first such pair on ties) are at least 5 mm apart, and some point lies
// 3 mm or more off the line through them.
bool breit(std::span<const glm::vec3> punkte);

struct PunktPassung {
    glm::mat4 matrix{1.0f};              // the new placement, scan → volume frame
    float rms = 0.0f;                    // residual of the pairs (mm)
    std::string abweichung;              // "Punkte 0,85 mm"
    std::optional<std::string> warnung;  // set when rms > 3 mm: likely a pairing mistake
};

// Fits the first n = min(sizes) scan points onto the first n volume points.
// Absent when n < 3 or no fit results (the command then does nothing);
// throws PassungFehler(kPunkteZuDicht) when either side is not spread.
std::optional<PunktPassung> passePunkte(std::span<const glm::vec3> punkteScan,
                                        std::span<const glm::vec3> punkteDVT);

}  // namespace kavoskop
