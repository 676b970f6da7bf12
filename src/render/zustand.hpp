#pragma once
// The per-frame render snapshot and the records it carries. Plain values,
// built anew for every frame, image and film frame; none refers to the model.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "base/ebene.hpp"
#include "base/punkt.hpp"
#include "render/konstanten.hpp"

namespace kavoskop {

// Display names "Axial", "Koronal", "Sagittal".
std::string_view name(Ebene e);
// The plane of a raw value 0, 1 or 2; absent for any other value.
std::optional<Ebene> ebeneAusWert(int64_t wert);
inline constexpr std::array<Ebene, 3> alleEbenen{Ebene::axial, Ebene::koronal, Ebene::sagittal};

// A rectangle of doubles, origin at the top-left corner, y growing downwards.
struct Rechteck {
    double x = 0, y = 0, breite = 0, hoehe = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + breite; }
    double maxY() const { return y + hoehe; }
    double midX() const { return x + breite / 2; }
    double midY() const { return y + hoehe / 2; }
    bool operator==(const Rechteck&) const = default;
};

// What a view field shows. The planes keep the raw values of `Ebene`.
enum class Feldmodus : int64_t {
    axial = 0,
    koronal = 1,
    sagittal = 2,
    volumen = 3,  // 3-D view of the volume (ray cast), with the placed scan
    scan = 4,     // 3-D view of the scan alone, in its own coordinates
};
inline constexpr Feldmodus feldmodus(Ebene e) { return static_cast<Feldmodus>(e); }
// The plane of a plane field; absent for the 3-D fields.
inline constexpr std::optional<Ebene> ebeneVon(Feldmodus m) {
    if (m == Feldmodus::axial || m == Feldmodus::koronal || m == Feldmodus::sagittal)
        return static_cast<Ebene>(m);
    return std::nullopt;
}

// One view field.
struct Feld {
    Feldmodus modus = Feldmodus::axial;
    Rechteck rect;
    double pxProMM = 1;
    bool operator==(const Feld&) const = default;
};

// A distance measurement made in a plane field; end points in mm of the volume frame.
struct Messung {
    Ebene modus = Ebene::axial;  // plane it was made in
    int64_t schicht = 0; // slice index of that plane when measuring
    glm::vec3 a{0.0f};
    std::optional<glm::vec3> b;
    std::optional<float> laenge() const;
    bool operator==(const Messung&) const = default;
};

struct ScanZustand {
    bool sichtbar = true;
    bool eingepasst = false;
    glm::mat4 matrix{1.0f};            // scan coordinates -> volume frame (mm), column-major
    std::vector<glm::vec3> punkteScan; // point-pair ends on the scan (scan coordinates)
    std::vector<glm::vec3> punkteDVT;  // point-pair ends in the volume (mm)
    bool nurScan = false;
    double gier = 0;
    double nick = startNick;
    double zoom = startZoom;
    bool operator==(const ScanZustand&) const = default;
};

struct Zustand {
    Punkt punkt;
    double lo = 0;
    double hi = 1;
    bool kreuz = true;
    bool markieren = false;
    double segLo = 0;
    double segHi = 1;
    bool maske = false;
    bool projektion = false;
    double schwelle = 0;
    double mipHi = 1;
    double gier = 0;
    double nick = 0;
    double zoom = 1;
    std::optional<ScanZustand> scan;
    std::optional<Messung> messung;
    bool operator==(const Zustand&) const = default;
};

// Fixed overlay colours (RGBA 0..1).
inline constexpr std::array<glm::vec4, 5> paarFarben{
    glm::vec4(1.0f, 0.36f, 0.36f, 1.0f),  // red
    glm::vec4(1.0f, 0.86f, 0.3f, 1.0f),   // yellow
    glm::vec4(0.86f, 0.52f, 1.0f, 1.0f),  // violet
    glm::vec4(1.0f, 1.0f, 1.0f, 1.0f),    // white
    glm::vec4(0.45f, 0.75f, 1.0f, 1.0f),  // light blue
};
inline constexpr glm::vec4 scanFarbe{0.4f, 0.86f, 0.7f, 1.0f};
inline constexpr glm::vec4 umrissSchwarz{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 messungWeiss{1.0f, 1.0f, 1.0f, 1.0f};

struct Kamera {
    glm::vec3 rechts;  // screen right
    glm::vec3 oben;    // screen up
    glm::vec3 blickt;  // viewing direction, away from the viewer
};
// Camera vectors of both 3-D views from yaw and pitch in radians.
Kamera kamera(double gier, double nick);

}  // namespace kavoskop
