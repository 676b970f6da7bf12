#pragma once
// Binary STL output of a triangle mesh (the marked surface, the placed scan).
#include <filesystem>
#include <optional>

#include <glm/mat4x4.hpp>

#include "scan/netz.hpp"

namespace kavoskop {

// Writes `netz` as little-endian binary STL: an 80-byte header of zeros, the
// triangle count, then per triangle the unit normal cross(P2 - P1, P3 - P1)
// ((0, 0, 0) for a degenerate triangle), the three corners and a zero
// attribute field: exactly 84 + 50 n bytes. With `matrix`, every corner p is
// written as the first three components of matrix * (p, 1). The file is
// replaced atomically; on failure an earlier file stays untouched and
// NetzFehler "Die STL-Datei konnte nicht geschrieben werden. {grund}" is
// thrown with the reason (systemGrund).
void schreibeSTL(const Netz& netz, const std::filesystem::path& nach,
                 const std::optional<glm::mat4>& matrix = std::nullopt);

}  // namespace kavoskop
