#pragma once
// The triangle mesh of a surface scan or of an extracted surface. Shared by
// reference (std::shared_ptr<const Netz>) and not changed after construction.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kavoskop {

// A mesh file that cannot be read or written; what() is the German message.
class NetzFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Netz {
public:
    // Takes the vertex list and three vertex numbers per triangle, then
    // computes normals, centre and diagonal. Every index must be smaller than
    // the number of points (the readers guarantee it).
    Netz(std::vector<glm::vec3> punkte, std::vector<uint32_t> index);

    std::vector<glm::vec3> punkte;    // vertex positions (mm)
    std::vector<uint32_t> index;      // three vertex numbers per triangle
    std::vector<glm::vec3> normalen;  // one unit normal per vertex
    glm::vec3 mitte{0.0f};            // centre of the bounding box
    float diagonale = 1.0f;           // bounding-box diagonal, at least 0.001

    std::size_t dreiecke() const { return index.size() / 3; }

    // Nearest hit of the ray with the mesh, in mesh coordinates: every
    // triangle is tested (Moeller-Trumbore); hits at t > 0 count, absent when
    // nothing is hit.
    std::optional<glm::vec3> treffer(glm::vec3 ursprung, glm::vec3 richtung) const;

    // Section with the plane where coordinate `achse` (0, 1, 2 = x, y, z of the
    // volume frame) equals `wert`, the mesh placed by `matrix` (a point p lies
    // at (matrix * (p, 1)).xyz). Consecutive pairs of the result are line
    // segments in the volume frame, in triangle order. A vertex exactly on the
    // plane counts as below it.
    std::vector<glm::vec3> schnitt(int achse, float wert, const glm::mat4& matrix) const;

private:
    void berechne();
    // True when index is 0, 1, …, n - 1 over all n points in whole triangles.
    bool eigeneEcken() const;
};

}  // namespace kavoskop
