#pragma once
// Fixtures shared by the surface tests: small volumes, file helpers, mesh
// checks; the temporary folder and the Python runner are the shared ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "dicom/volumen.hpp"
#include "scan/netz.hpp"
#include "testhilfen.hpp"

namespace kavoskop::test {

inline std::shared_ptr<Volumen> volumen(int64_t nx, int64_t ny, int64_t nz, int16_t fuell = 0,
                                        double dx = 1, double dy = 1, double dz = 1) {
    auto v = std::make_shared<Volumen>(nx, ny, nz, dx, dy, dz);
    std::fill(v->v, v->v + v->anzahl(), fuell);
    return v;
}

inline int16_t& wert(Volumen& v, int64_t x, int64_t y, int64_t z) { return v.v[x + v.nx * (y + v.ny * z)]; }

inline std::vector<char> liesDatei(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(ein), {});
}

inline void schreibeDatei(const std::filesystem::path& pfad, const void* daten, std::size_t bytes) {
    std::ofstream aus(pfad, std::ios::binary);
    aus.write(static_cast<const char*>(daten), static_cast<std::streamsize>(bytes));
}

// Closed and consistently oriented: every directed edge (a, b) occurs exactly
// as often as its reverse (b, a). Edges where two sheets of the surface touch
// (voxels meeting only along an edge) occur twice each way; the balance still
// holds there. Returns the number of unbalanced edges.
inline std::size_t unpaarigeKanten(const Netz& netz) {
    std::map<std::pair<uint32_t, uint32_t>, int> bilanz;
    for (std::size_t k = 0; k + 2 < netz.index.size(); k += 3) {
        for (std::size_t e = 0; e < 3; ++e) {
            const uint32_t a = netz.index[k + e], b = netz.index[k + (e + 1) % 3];
            if (a < b) {
                ++bilanz[{a, b}];
            } else {
                --bilanz[{b, a}];
            }
        }
    }
    std::size_t falsch = 0;
    for (const auto& [kante, saldo] : bilanz) falsch += saldo != 0;
    return falsch;
}

// Enclosed volume by the divergence theorem; positive for outward normals.
inline double umschlossenesVolumen(const Netz& netz) {
    double summe = 0;
    for (std::size_t k = 0; k + 2 < netz.index.size(); k += 3) {
        const glm::dvec3 a(netz.punkte[netz.index[k]]), b(netz.punkte[netz.index[k + 1]]),
            c(netz.punkte[netz.index[k + 2]]);
        summe += glm::dot(a, glm::cross(b, c));
    }
    return summe / 6.0;
}

}  // namespace kavoskop::test
