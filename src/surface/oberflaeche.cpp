#include "oberflaeche.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "surface/vergroeberung.hpp"

namespace kavoskop {

namespace {

// The 12 cell edges as corner pairs; corner c sits at offset
// (c bit 0, c bit 1, c bit 2). Four along x, four along y, four along z.
constexpr int kKanten[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Corners beyond the grid count as far outside, which closes the surface
// just inside the border voxels' centres.
constexpr float kAussen = -1000.0f;

inline uint64_t lade8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

struct Extraktion {
    const Volumen& vol;
    int16_t lo, hi;
    const uint8_t* maske;
    float g, h;  // lo - 0.5, hi + 0.5

    // How far the voxel lies inside the range: >= 0 exactly for inside voxels.
    float eckwert(int64_t x, int64_t y, int64_t z) const {
        if (x < 0 || y < 0 || z < 0 || x >= vol.nx || y >= vol.ny || z >= vol.nz) return kAussen;
        const int64_t i = x + vol.nx * (y + vol.ny * z);
        return wertAn(i);
    }

    float wertAn(int64_t i) const {
        const float w = vol.v[i];
        const float s = std::min(h - w, w - g);
        return maske && maske[i] == 0 ? std::min(s, -0.5f) : s;
    }

    // The vertex of cell (i, u, l), whose corners are the voxels
    // (i - 1 + ox, u - 1 + oy, l - 1 + oz); absent when all corners agree.
    std::optional<glm::vec3> zellpunkt(int64_t i, int64_t u, int64_t l) const {
        float s[8];
        int zeichen = 0;
        if (i >= 1 && u >= 1 && l >= 1 && i < vol.nx && u < vol.ny && l < vol.nz) {
            // All corners in the grid: no bounds tests.
            const int64_t ebene = vol.nx * vol.ny;
            const int64_t basis = (i - 1) + vol.nx * (u - 1) + ebene * (l - 1);
            const int64_t versatz[8] = {0, 1, vol.nx, vol.nx + 1, ebene, ebene + 1, ebene + vol.nx, ebene + vol.nx + 1};
            for (int c = 0; c < 8; ++c) s[c] = wertAn(basis + versatz[c]);
        } else {
            for (int c = 0; c < 8; ++c) s[c] = eckwert(i - 1 + (c & 1), u - 1 + ((c >> 1) & 1), l - 1 + ((c >> 2) & 1));
        }
        for (int c = 0; c < 8; ++c) {
            if (s[c] >= 0.0f) zeichen |= 1 << c;
        }
        if (zeichen == 0 || zeichen == 255) return std::nullopt;
        glm::vec3 summe(0.0f);
        int n = 0;
        for (const auto& k : kKanten) {
            const int a = k[0], b = k[1];
            if (((zeichen >> a) & 1) == ((zeichen >> b) & 1)) continue;
            float t;
            if (s[a] == s[b]) {
                t = 0.5f;
            } else {
                t = -s[a] / (s[b] - s[a]);
                t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
            }
            const glm::vec3 pa(a & 1, (a >> 1) & 1, (a >> 2) & 1);
            const glm::vec3 pb(b & 1, (b >> 1) & 1, (b >> 2) & 1);
            summe += pa + t * (pb - pa);
            ++n;
        }
        const glm::vec3 mittel = summe / static_cast<float>(n);
        return glm::vec3((static_cast<float>(i - 1) + mittel.x + 0.5f) * static_cast<float>(vol.dx),
                         (static_cast<float>(u - 1) + mittel.y + 0.5f) * static_cast<float>(vol.dy),
                         (static_cast<float>(l - 1) + mittel.z + 0.5f) * static_cast<float>(vol.dz));
    }
};

}  // namespace

std::shared_ptr<Netz> oberflaeche(const Volumen& vol, int16_t lo, int16_t hi, const uint8_t* maske,
                                  bool& zuGross, const Fortschritt& fortschritt, std::size_t maxDreiecke,
                                  const Abbruch* abbruch) {
    if (hi < lo) return nullptr;
    const int64_t nx = vol.nx, ny = vol.ny, nz = vol.nz;
    const Extraktion ex{vol, lo, hi, maske, static_cast<float>(lo) - 0.5f, static_cast<float>(hi) + 0.5f};

    // Inside flags of two slices with one voxel of empty border on every
    // side; voxel (x, y) at (y + 1) * breite + x + 1.
    const int64_t breite = nx + 2;
    std::vector<uint8_t> schichtA(static_cast<std::size_t>(breite * (ny + 2)), 0);
    std::vector<uint8_t> schichtB(schichtA.size(), 0);
    // Vertex numbers of two layers of cells; cell (i, u) at u * zellen + i.
    const int64_t zellen = nx + 1;
    std::vector<int32_t> gitterA(static_cast<std::size_t>(zellen * (ny + 1)), -1);
    std::vector<int32_t> gitterB(gitterA.size(), -1);
    uint8_t* vorher = schichtA.data();
    uint8_t* jetzt = schichtB.data();
    int32_t* gVorher = gitterA.data();
    int32_t* gJetzt = gitterB.data();

    NetzListe<glm::vec3> punkte;
    NetzListe<uint32_t> index;
    const std::size_t maxIndex = 3 * maxDreiecke;
    // Reserve up to the limit at once: untouched capacity costs address space
    // only, while growing by doubling would copy and page-fault the lists
    // several times over. A closed quad surface has about as many vertices as
    // quads. The grid bounds both for small volumes.
    {
        const std::size_t zellenGesamt = static_cast<std::size_t>((nx + 1) * (ny + 1) * (nz + 1));
        index.reserve(std::min(maxIndex, 18 * zellenGesamt));
        punkte.reserve(std::min(maxDreiecke / 2, zellenGesamt));
    }

    auto viereck = [&](int32_t a, int32_t b, int32_t c, int32_t d, bool innenUnten) {
        if (a < 0 || b < 0 || c < 0 || d < 0) return;
        const uint32_t A = static_cast<uint32_t>(a), B = static_cast<uint32_t>(b);
        const uint32_t C = static_cast<uint32_t>(c), D = static_cast<uint32_t>(d);
        // Normals point from the inside voxel to the outside one.
        // push_back rather than a range insert: this runs millions of times.
        index.push_back(A);
        if (innenUnten) {
            index.push_back(B);
            index.push_back(C);
            index.push_back(A);
            index.push_back(C);
            index.push_back(D);
        } else {
            index.push_back(C);
            index.push_back(B);
            index.push_back(A);
            index.push_back(D);
            index.push_back(C);
        }
    };

    for (int64_t l = 0; l <= nz; ++l) {
        pruefeAbbruch(abbruch);
        std::fill(jetzt, jetzt + schichtA.size(), uint8_t{0});
        if (l < nz) {
            for (int64_t y = 0; y < ny; ++y) {
                const int64_t basis = nx * (y + ny * l);
                const int16_t* werte = vol.v + basis;
                uint8_t* ziel = jetzt + (y + 1) * breite + 1;
                // lo <= w <= hi as one unsigned comparison, so the loop vectorises.
                const uint16_t spanne = static_cast<uint16_t>(hi - lo);
                if (maske) {
                    const uint8_t* m = maske + basis;
                    for (int64_t x = 0; x < nx; ++x) {
                        ziel[x] = (static_cast<uint16_t>(werte[x] - lo) <= spanne) & (m[x] != 0);
                    }
                } else {
                    for (int64_t x = 0; x < nx; ++x) ziel[x] = static_cast<uint16_t>(werte[x] - lo) <= spanne;
                }
            }
        }
        std::fill(gJetzt, gJetzt + gitterA.size(), -1);

        // Vertices of the cells between slice l - 1 and slice l.
        for (int64_t u = 0; u <= ny; ++u) {
            const uint8_t* p0 = vorher + u * breite;
            const uint8_t* p1 = p0 + breite;
            const uint8_t* c0 = jetzt + u * breite;
            const uint8_t* c1 = c0 + breite;
            for (int64_t i = 0; i <= nx; ++i) {
                // Eight cells at once: when all eight corner windows hold the
                // same bytes, every one of these cells has equal corners.
                if (i + 8 <= nx + 1) {
                    const uint64_t a = lade8(p0 + i);
                    const uint64_t unterschied = (a ^ lade8(p0 + i + 1)) | (a ^ lade8(p1 + i)) | (a ^ lade8(p1 + i + 1)) |
                                                 (a ^ lade8(c0 + i)) | (a ^ lade8(c0 + i + 1)) | (a ^ lade8(c1 + i)) |
                                                 (a ^ lade8(c1 + i + 1));
                    if (unterschied == 0) {
                        i += 7;
                        continue;
                    }
                }
                const int summe = p0[i] + p0[i + 1] + p1[i] + p1[i + 1] + c0[i] + c0[i + 1] + c1[i] + c1[i + 1];
                if (summe == 0 || summe == 8) continue;
                if (const auto p = ex.zellpunkt(i, u, l)) {
                    gJetzt[u * zellen + i] = static_cast<int32_t>(punkte.size());
                    punkte.push_back(*p);
                }
            }
        }

        // Faces of slice l - 1: toward x + 1, y + 1 and z + 1 of every voxel,
        // starting one voxel before the grid so the border faces are included.
        for (int64_t v = -1; v < ny; ++v) {
            const uint8_t* zeile = vorher + (v + 1) * breite + 1;  // voxel (x, v) at zeile[x]
            const uint8_t* darunter = zeile + breite;              // voxel (x, v + 1)
            const uint8_t* oben = jetzt + (v + 1) * breite + 1;    // voxel (x, v) of slice l
            for (int64_t x = -1; x < nx; ++x) {
                // Eight voxels at once when none of them differs from its
                // three forward neighbours.
                if (x >= 0 && v >= 0 && x + 8 <= nx) {
                    const uint64_t a = lade8(zeile + x);
                    if (((a ^ lade8(zeile + x + 1)) | (a ^ lade8(darunter + x)) | (a ^ lade8(oben + x))) == 0) {
                        x += 7;
                        continue;
                    }
                }
                const uint8_t f = zeile[x];
                if (v >= 0 && f != zeile[x + 1]) {
                    viereck(gVorher[v * zellen + x + 1], gVorher[(v + 1) * zellen + x + 1],
                            gJetzt[(v + 1) * zellen + x + 1], gJetzt[v * zellen + x + 1], f != 0);
                }
                if (x >= 0 && f != darunter[x]) {
                    viereck(gVorher[(v + 1) * zellen + x], gJetzt[(v + 1) * zellen + x],
                            gJetzt[(v + 1) * zellen + x + 1], gVorher[(v + 1) * zellen + x + 1], f != 0);
                }
                if (x >= 0 && v >= 0 && f != oben[x]) {
                    viereck(gJetzt[v * zellen + x], gJetzt[v * zellen + x + 1], gJetzt[(v + 1) * zellen + x + 1],
                            gJetzt[(v + 1) * zellen + x], f != 0);
                }
            }
        }

        if (index.size() > maxIndex) {
            zuGross = true;
            return nullptr;
        }
        if (l % 8 == 0 && fortschritt) fortschritt(static_cast<double>(l) / static_cast<double>(nz + 1));
        std::swap(vorher, jetzt);
        std::swap(gVorher, gJetzt);
    }

    if (index.empty()) return nullptr;
    return std::make_shared<Netz>(std::move(punkte), std::move(index));
}

std::optional<AngepasstesNetz> oberflaecheAngepasst(const Volumen& vol, int16_t lo, int16_t hi, const Maske* maske,
                                                    const Fortschritt& fortschritt, std::size_t maxDreiecke,
                                                    const Abbruch* abbruch) {
    if (maske && maske->anzahl() != static_cast<std::size_t>(vol.anzahl())) {
        throw std::invalid_argument("Maske passt nicht zum Volumen");
    }
    const Volumen* aktuell = &vol;
    const uint8_t* m = maske ? maske->zeiger() : nullptr;
    std::optional<Halbiert> grob;  // keeps the coarsened grid alive
    for (int stufe = 1;; stufe *= 2) {
        bool zuGross = false;
        if (auto netz = oberflaeche(*aktuell, lo, hi, m, zuGross, fortschritt, maxDreiecke, abbruch)) {
            return AngepasstesNetz{std::move(netz), stufe};
        }
        if (!zuGross || stufe == 4) return std::nullopt;
        pruefeAbbruch(abbruch);
        auto neu = halbiere(*aktuell, m);
        if (!neu) return std::nullopt;
        grob = std::move(neu);
        aktuell = grob->vol.get();
        m = grob->maske ? grob->maske->zeiger() : nullptr;
    }
}

}  // namespace kavoskop
