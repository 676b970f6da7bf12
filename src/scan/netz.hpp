#pragma once
// The triangle mesh of a surface scan or of an extracted surface. Shared by
// reference (std::shared_ptr<const Netz>) and not changed after construction.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "base/ebene.hpp"
#include "base/grosser_allokator.hpp"

namespace kavoskop {

// A mesh file that cannot be read or written; what() is the German message.
class NetzFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lists of a mesh. Their builders write every element, so resize leaves
// new elements unset instead of zero-filling hundreds of megabytes first;
// large lists lie on huge pages.
template <class T>
using NetzListe = std::vector<T, GrosserAllokator<T, GrosseSeiten>>;

// Bounding box of points. A component that is not a number is left out of
// the box and noted instead.
struct Quader {
    glm::vec3 lo{std::numeric_limits<float>::infinity()};
    glm::vec3 hi{-std::numeric_limits<float>::infinity()};
    bool nichtZahl = false;

    // Branch-free (written per component: glm's operator[] is a switch), as
    // it runs once per vertex of the largest meshes.
    void nimm(const glm::vec3& p) {
        // Comparisons with NaN are false: such a component only sets the flag.
        lo.x = p.x < lo.x ? p.x : lo.x;
        lo.y = p.y < lo.y ? p.y : lo.y;
        lo.z = p.z < lo.z ? p.z : lo.z;
        hi.x = p.x > hi.x ? p.x : hi.x;
        hi.y = p.y > hi.y ? p.y : hi.y;
        hi.z = p.z > hi.z ? p.z : hi.z;
        nichtZahl |= (p.x != p.x) | (p.y != p.y) | (p.z != p.z);
    }
    void nimm(const Quader& r) {
        lo = glm::vec3(r.lo.x < lo.x ? r.lo.x : lo.x, r.lo.y < lo.y ? r.lo.y : lo.y, r.lo.z < lo.z ? r.lo.z : lo.z);
        hi = glm::vec3(r.hi.x > hi.x ? r.hi.x : hi.x, r.hi.y > hi.y ? r.hi.y : hi.y, r.hi.z > hi.z ? r.hi.z : hi.z);
        nichtZahl |= r.nichtZahl;
    }
};

class Netz {
public:
    // Takes the vertex list and three vertex numbers per triangle, then
    // computes normals, bounds, centre and diagonal. Every index must be
    // smaller than the number of points (the readers guarantee it).
    Netz(NetzListe<glm::vec3> punkte, NetzListe<uint32_t> index);
    // For builders that computed the unit vertex normals and the bounds of
    // the points in their own pass.
    Netz(NetzListe<glm::vec3> punkte, NetzListe<uint32_t> index, NetzListe<glm::vec3> normalen,
         const Quader& quader);

    NetzListe<glm::vec3> punkte;    // vertex positions (mm)
    NetzListe<uint32_t> index;      // three vertex numbers per triangle
    NetzListe<glm::vec3> normalen;  // one unit normal per vertex
    Quader quader;                  // bounding box of the points
    glm::vec3 mitte{0.0f};          // centre of the bounding box
    float diagonale = 1.0f;         // bounding-box diagonal, at least 0.001

    std::size_t dreiecke() const { return index.size() / 3; }

    // True when every coordinate is a number of magnitude below `grenze`.
    bool innerhalb(float grenze) const {
        if (punkte.empty()) return true;
        return !quader.nichtZahl && quader.lo.x > -grenze && quader.lo.y > -grenze && quader.lo.z > -grenze &&
               quader.hi.x < grenze && quader.hi.y < grenze && quader.hi.z < grenze;
    }

    // Nearest hit of the ray with the mesh, in mesh coordinates: every
    // triangle is tested (Moeller-Trumbore); hits at t > 0 count, absent when
    // nothing is hit.
    std::optional<glm::vec3> treffer(glm::vec3 ursprung, glm::vec3 richtung) const;

    // Section with the plane where coordinate `achse` of the volume frame
    // equals `wert`, the mesh placed by `matrix` (a point p lies
    // at (matrix * (p, 1)).xyz). Consecutive pairs of the result are line
    // segments in the volume frame, in triangle order. A vertex exactly on the
    // plane counts as below it.
    std::vector<glm::vec3> schnitt(Achse achse, float wert, const glm::mat4& matrix) const;

private:
    void berechne();
    void setzeMitte();
    // True when index is 0, 1, …, n - 1 over all n points in whole triangles.
    bool eigeneEcken() const;
};

// Unit normal of the triangle (a, b, c) by the right-hand rule; (0, 0, 1)
// for a triangle without area.
inline glm::vec3 flaechenNormale(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float laenge = glm::length(n);
    return laenge > 0.0f ? n / laenge : glm::vec3(0.0f, 0.0f, 1.0f);
}

}  // namespace kavoskop
