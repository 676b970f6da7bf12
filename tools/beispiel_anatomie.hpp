#pragma once
// The implicit anatomy shared by the volume and the scan, in reference
// millimetres: origin at the field centre, x toward the patient's left, y
// posterior, z superior, for a field of 80 x 80 x 60 mm.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "beispiel.hpp"

namespace kavoskop::beispiel {

inline constexpr float okklusion = -1.0f;  // occlusal plane (z)

// A dental arch: a parabola y = y0 + k x^2 sampled as a polyline and
// parameterised by signed arc length (negative toward the patient's right).
struct Bogen {
    float y0 = 0, k = 0;
    std::vector<glm::vec2> punkte;  // from the right end to the left end
    std::vector<float> laenge;      // signed arc length of each point
    Bogen(float y0, float k, float halbeLaenge);
    glm::vec2 punkt(float s) const;
    glm::vec2 tangente(float s) const;  // unit, toward growing s
    // Signed lateral distance (positive buccal, i.e. outside the parabola)
    // and arc length of the nearest point of the curve.
    glm::vec2 naechster(glm::vec2 p) const;
};

enum class Zahnart { schneide, eckzahn, praemolar, molar };

struct Zahn {
    int fdi = 0;
    bool oben = true;
    Zahnart art = Zahnart::schneide;
    glm::vec2 mitte{0.0f};  // on the arch
    glm::vec2 t{1.0f, 0.0f}, b{0.0f, -1.0f};  // mesio-distal and buccal unit vectors
    float zSpitze = 0;      // z of the occlusal end
    float md = 0, bl = 0, krone = 0, wurzel = 0;
    float radius = 0;       // xy reach from `mitte`
    float zLo = 0, zHi = 0;
    // Local coordinates: along t, along b, away from the occlusal plane.
    glm::vec3 lokal(glm::vec3 p) const;
    float feld(glm::vec3 p) const;       // < 0 inside the tooth
    float pulpaFeld(glm::vec3 p) const;  // < 0 inside the pulp
    // Landmark positions on the occlusal side (local u, v).
    std::vector<glm::vec2> hoecker() const;
};

// The teeth whose reach covers one column (x, y): indices into
// Anatomie::zaehne, found once per column instead of once per voxel.
struct Kandidaten {
    uint8_t n = 0;
    std::array<uint8_t, 15> zahn{};
};

// What depends only on the column (x, y): nearest-arch coordinates of both
// jaws (lateral distance, arc length), the face field and the teeth nearby.
struct Spalte {
    glm::vec2 oben{0.0f}, unten{0.0f};
    float gesicht = 0;
    Kandidaten zaehne;
};

// The tissue layers of one jaw's cross-section.
struct Kiefer {
    Bogen bogen;
    bool oben;
    float bogenEnde;  // arc length where the bone ends
};

class Anatomie {
public:
    Anatomie();
    Kiefer oberkiefer, unterkiefer;
    std::vector<Zahn> zaehne;  // 14 upper, then 14 lower
    float zahnfleischOben, zahnfleischUnten;  // gum lines (z)
    float gaumenEnde = 0;                     // y where the hard palate ends

    Spalte spalte(glm::vec2 xy) const;
    // Value before blur and noise at a reference point of the column
    // `spalte`; `rampe` is the width of the soft tissue edges in reference
    // mm, `textur` (-1 .. 1) varies the cancellous bone.
    float wert(glm::vec3 p, const Spalte& spalte, float rampe, float textur) const;
    Kandidaten kandidaten(glm::vec2 xy, bool nurOben) const;
    // The crown field of the upper teeth (union), optionally with the
    // candidates of p's column from kandidaten(xy, true).
    float kronenFeld(glm::vec3 p) const;
    float kronenFeld(glm::vec3 p, const Kandidaten& oben) const;
};

// Scale and placement of the reference anatomy in a volume frame.
struct Rahmen {
    float s;            // volume mm per reference mm
    glm::vec3 mitte;    // field centre in the volume frame
    explicit Rahmen(const BeispielOptionen& o);
    glm::vec3 zuRef(glm::vec3 pVol) const { return (pVol - mitte) / s; }
    glm::vec3 zuVol(glm::vec3 pRef) const { return pRef * s + mitte; }
};

// Deterministic hashing for noise and seeds.
uint64_t mische(uint64_t x);

// Runs f(i) for i in [0, n) on all cores; every i exactly once.
template <class F>
void parallelFuer(int64_t n, F&& f);

}  // namespace kavoskop::beispiel

#include <algorithm>
#include <atomic>
#include <thread>

namespace kavoskop::beispiel {

template <class F>
void parallelFuer(int64_t n, F&& f) {
    const int64_t faeden = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 16);
    std::atomic<int64_t> naechstes{0};
    auto arbeite = [&] {
        for (int64_t i; (i = naechstes.fetch_add(1)) < n;) f(i);
    };
    std::vector<std::thread> pool;
    for (int64_t t = 1; t < std::min(faeden, n); ++t) pool.emplace_back(arbeite);
    arbeite();
    for (auto& t : pool) t.join();
}

}  // namespace kavoskop::beispiel
