#pragma once
// Rigid fit of point pairs (rotation and translation, no scaling) with Horn's
// closed-form solution by unit quaternions (B. K. P. Horn, "Closed-form
// solution of absolute orientation using unit quaternions", JOSA A 4(4), 1987).
#include <optional>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kavoskop {

struct Passung {
    glm::mat4 matrix{1.0f};  // maps a source point p to (matrix * (p, 1)).xyz
    float rms = 0.0f;        // root-mean-square distance of the pairs after the fit
};

// The rigid motion that moves `von` onto `nach` in the least-squares sense,
// pairing the lists by order over the first min(sizes) entries. Sums and the
// eigen-solution (cyclic Jacobi) run in 64-bit floats. Absent with fewer than
// three pairs. Degenerate spreads (all points equal, all on one line) still
// give a proper rotation, not a unique one.
std::optional<Passung> hornFit(std::span<const glm::vec3> von, std::span<const glm::vec3> nach);

}  // namespace kavoskop
