#include "einfangen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "base/parallele_schleife.hpp"
#include "scan/horn_fit.hpp"

namespace kavoskop {

namespace {

constexpr std::size_t kFangProben = 3000;  // scan points per capture step
constexpr std::size_t kBlatt = 8;          // points per leaf of the search tree
constexpr float kNormalenCos = 0.5f;       // normals at most 60° apart pair
constexpr float kBehalten = 0.8f;          // the nearest share of pairs moves the scan
constexpr float kRuhe = 0.005f;            // mm of mean movement that ends a stage
constexpr float kRuheGrob = 0.02f;         // the same on the coarse grid
constexpr float kVersuch = 4.0f;           // mm between the coarse stage's starts
constexpr float kMaxKnoten = 8e6f;         // grid values of one surface at most

struct Flaechenpunkt {
    glm::vec3 p;  // on the threshold surface (volume frame, mm)
    glm::vec3 n;  // unit normal toward lower values
};

// The threshold surface inside the box [lo, hi] from the volume sampled on a
// grid of `h` mm: one point per grid edge whose ends lie on different sides of
// the threshold. Each grid value is the mean of glaetten^3 values spread over
// the grid cell around the node: details finer than the grid (the pulp, thin
// gaps) fade instead of aliasing.
std::vector<Flaechenpunkt> flaeche(const Volumen& vol, glm::vec3 lo, glm::vec3 hi, float h, int glaetten,
                                   float schwelle) {
    const glm::vec3 d(static_cast<float>(vol.dx), static_cast<float>(vol.dy), static_cast<float>(vol.dz));
    const glm::vec3 g(static_cast<float>(vol.gx()), static_cast<float>(vol.gy()), static_cast<float>(vol.gz()));
    lo = glm::max(lo, 0.5f * d);
    hi = glm::min(hi, g - 0.5f * d);
    glm::vec3 weite = (hi - lo) / h;
    if (!(weite.x >= 2.0f && weite.y >= 2.0f && weite.z >= 2.0f)) return {};
    // A scan as large as the volume (or larger) gets a coarser grid rather
    // than hundreds of megabytes of grid values.
    while ((weite.x + 1.0f) * (weite.y + 1.0f) * (weite.z + 1.0f) > kMaxKnoten) {
        h *= 1.25f;
        weite = (hi - lo) / h;
    }
    const int64_t nx = static_cast<int64_t>(weite.x) + 1, ny = static_cast<int64_t>(weite.y) + 1,
                  nz = static_cast<int64_t>(weite.z) + 1;
    const auto index = [&](int64_t i, int64_t j, int64_t k) { return static_cast<std::size_t>(i + nx * (j + ny * k)); };
    const auto knoten = [&](int64_t i, int64_t j, int64_t k) {
        return lo + h * glm::vec3(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
    };
    constexpr float fehlt = std::numeric_limits<float>::quiet_NaN();
    const auto wertBei = [&](glm::vec3 q) {
        const auto w = vol.wert(PunktMM{q.x, q.y, q.z});
        return w ? *w : fehlt;
    };

    // `glaetten` values per axis, evenly spread over the grid cell around the node.
    const float schritt = h / static_cast<float>(glaetten);
    const glm::vec3 versatz(0.5f * schritt * static_cast<float>(glaetten - 1));
    std::vector<float> werte(static_cast<std::size_t>(nx * ny * nz));
    parallelFuer(nz, [&](int64_t k) {
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i) {
                const glm::vec3 q = knoten(i, j, k);
                float w = 0.0f;
                for (int c = 0; c < glaetten; ++c)
                    for (int b = 0; b < glaetten; ++b)
                        for (int a = 0; a < glaetten; ++a)
                            w += wertBei(q + schritt * glm::vec3(a, b, c) - versatz);
                werte[index(i, j, k)] = w / static_cast<float>(glaetten * glaetten * glaetten);
            }
    });

    // Central differences, one-sided at the border and next to missing
    // values; absent (NaN) where neither side has a value.
    const auto wertIm = [&](int64_t i, int64_t j, int64_t k) {
        return i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz ? fehlt : werte[index(i, j, k)];
    };
    const auto gradient = [&](int64_t i, int64_t j, int64_t k) {
        const float c = wertIm(i, j, k);
        glm::vec3 steigung;
        for (int achse = 0; achse < 3; ++achse) {
            const int64_t di = achse == 0, dj = achse == 1, dk = achse == 2;
            const float a = wertIm(i - di, j - dj, k - dk), b = wertIm(i + di, j + dj, k + dk);
            steigung[achse] = !std::isnan(a) && !std::isnan(b) ? b - a : !std::isnan(b) ? 2.0f * (b - c) : 2.0f * (c - a);
        }
        return steigung;
    };
    std::vector<std::vector<Flaechenpunkt>> schichten(static_cast<std::size_t>(nz));
    parallelFuer(nz, [&](int64_t k) {
        auto& aus = schichten[static_cast<std::size_t>(k)];
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i) {
                const float a = werte[index(i, j, k)] - schwelle;
                if (std::isnan(a)) continue;
                const int64_t nachbar[3][3] = {{i + 1, j, k}, {i, j + 1, k}, {i, j, k + 1}};
                for (int achse = 0; achse < 3; ++achse) {
                    const int64_t* b3 = nachbar[achse];
                    if (b3[0] >= nx || b3[1] >= ny || b3[2] >= nz) continue;
                    const float b = werte[index(b3[0], b3[1], b3[2])] - schwelle;
                    if (std::isnan(b) || (a >= 0.0f) == (b >= 0.0f)) continue;
                    const float t = a / (a - b);
                    const glm::vec3 gr = (1.0f - t) * gradient(i, j, k) + t * gradient(b3[0], b3[1], b3[2]);
                    const float l = glm::length(gr);
                    if (!(l > 0.0f) || !std::isfinite(l)) continue;
                    glm::vec3 p = knoten(i, j, k);
                    p[achse] += t * h;
                    aus.push_back({p, -gr / l});
                }
            }
    });
    std::vector<Flaechenpunkt> alle;
    for (auto& s : schichten) alle.insert(alle.end(), s.begin(), s.end());
    return alle;
}

// A k-d tree over surface points, stored in place: the range [a, b) splits at
// its middle element along the axis kept there; ranges of kBlatt points or
// fewer are leaves.
class Suchbaum {
public:
    explicit Suchbaum(std::vector<Flaechenpunkt> punkte) : punkte_(std::move(punkte)), achse_(punkte_.size(), 0) {
        baue(0, punkte_.size());
    }

    bool leer() const { return punkte_.empty(); }

    // The nearest point closer than sqrt(r2) whose normal makes a cosine of at
    // least `minCos` with `richtung`; nullptr when there is none.
    const Flaechenpunkt* naechster(glm::vec3 q, glm::vec3 richtung, float minCos, float r2) const {
        const Flaechenpunkt* bester = nullptr;
        suche(0, punkte_.size(), q, richtung, minCos, r2, bester);
        return bester;
    }

private:
    void baue(std::size_t a, std::size_t b) {
        if (b - a <= kBlatt) return;
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (std::size_t i = a; i < b; ++i) lo = glm::min(lo, punkte_[i].p), hi = glm::max(hi, punkte_[i].p);
        const glm::vec3 weite = hi - lo;
        const int achse = weite.x >= weite.y && weite.x >= weite.z ? 0 : (weite.y >= weite.z ? 1 : 2);
        const std::size_t mitte = a + (b - a) / 2;
        const auto di = static_cast<std::ptrdiff_t>(a), dm = static_cast<std::ptrdiff_t>(mitte),
                   db = static_cast<std::ptrdiff_t>(b);
        std::nth_element(punkte_.begin() + di, punkte_.begin() + dm, punkte_.begin() + db,
                         [achse](const Flaechenpunkt& u, const Flaechenpunkt& v) { return u.p[achse] < v.p[achse]; });
        achse_[mitte] = static_cast<uint8_t>(achse);
        baue(a, mitte);
        baue(mitte + 1, b);
    }

    void pruefe(const Flaechenpunkt& f, glm::vec3 q, glm::vec3 richtung, float minCos, float& r2,
                const Flaechenpunkt*& bester) const {
        const glm::vec3 d = f.p - q;
        const float d2 = glm::dot(d, d);
        if (d2 < r2 && glm::dot(f.n, richtung) >= minCos) {
            r2 = d2;
            bester = &f;
        }
    }

    void suche(std::size_t a, std::size_t b, glm::vec3 q, glm::vec3 richtung, float minCos, float& r2,
               const Flaechenpunkt*& bester) const {
        if (b - a <= kBlatt) {
            for (std::size_t i = a; i < b; ++i) pruefe(punkte_[i], q, richtung, minCos, r2, bester);
            return;
        }
        const std::size_t mitte = a + (b - a) / 2;
        const int achse = achse_[mitte];
        const float abstand = q[achse] - punkte_[mitte].p[achse];
        pruefe(punkte_[mitte], q, richtung, minCos, r2, bester);
        if (abstand < 0.0f) {
            suche(a, mitte, q, richtung, minCos, r2, bester);
            if (abstand * abstand < r2) suche(mitte + 1, b, q, richtung, minCos, r2, bester);
        } else {
            suche(mitte + 1, b, q, richtung, minCos, r2, bester);
            if (abstand * abstand < r2) suche(a, mitte, q, richtung, minCos, r2, bester);
        }
    }

    std::vector<Flaechenpunkt> punkte_;
    std::vector<uint8_t> achse_;
};

struct Probe {
    glm::vec3 p, n;  // scan vertex and its normal, scan frame
};

struct Paar {
    float abstand2;
    glm::vec3 von, nach;
};

// Which way the scan's normals point relative to the surface's (toward lower
// values): +1 along, -1 against, by the majority of nearest points.
int normalenSinn(const Suchbaum& baum, std::span<const Probe> proben, const glm::mat4& m, float radius) {
    const glm::mat3 dreh(m);
    int summe = 0;
    for (const Probe& s : proben) {
        const glm::vec3 n = glm::normalize(dreh * s.n);
        const Flaechenpunkt* f = baum.naechster(glm::vec3(m * glm::vec4(s.p, 1.0f)), n, -2.0f, radius * radius);
        if (!f) continue;
        const float c = glm::dot(f->n, n);
        if (std::fabs(c) >= kNormalenCos) summe += c > 0.0f ? 1 : -1;
    }
    return summe >= 0 ? 1 : -1;
}

// The pairs of the placed samples with their nearest surface points closer
// than `radius` whose normals agree, in the order of the samples; the
// samples are spread over the cores in fixed blocks.
std::vector<Paar> partner(const Suchbaum& baum, std::span<const Probe> proben, const glm::mat4& m, int sinn,
                          float radius) {
    const glm::mat3 dreh(m);
    constexpr std::size_t teile = 8;
    std::vector<Paar> stuecke[teile];
    parallelFuer(static_cast<int64_t>(teile), [&](int64_t t) {
        const auto u = static_cast<std::size_t>(t);
        for (std::size_t i = proben.size() * u / teile; i < proben.size() * (u + 1) / teile; ++i) {
            const glm::vec3 roh = dreh * proben[i].n;
            const float l = glm::length(roh);
            if (!(l > 0.0f)) continue;
            const glm::vec3 q = glm::vec3(m * glm::vec4(proben[i].p, 1.0f));
            const Flaechenpunkt* f =
                baum.naechster(q, (static_cast<float>(sinn) / l) * roh, kNormalenCos, radius * radius);
            if (f) stuecke[u].push_back({glm::dot(f->p - q, f->p - q), q, f->p});
        }
    });
    std::vector<Paar> alle = std::move(stuecke[0]);
    for (std::size_t t = 1; t < teile; ++t) alle.insert(alle.end(), stuecke[t].begin(), stuecke[t].end());
    return alle;
}

// Iterative closest points with normals that agree, up to `schritte` steps:
// each step moves the scan by the rigid fit of the nearest 80 % of the pairs;
// a step that moves the pairs less than `ruhe` mm on average ends the stage.
glm::mat4 stufe(const Suchbaum& baum, std::span<const Probe> proben, glm::mat4 m, float radius, int sinn,
                int schritte, float ruhe) {
    std::vector<glm::vec3> von, nach;
    for (int s = 0; s < schritte; ++s) {
        std::vector<Paar> paare = partner(baum, proben, m, sinn, radius);
        if (paare.size() < 3) break;
        std::sort(paare.begin(), paare.end(), [](const Paar& a, const Paar& b) { return a.abstand2 < b.abstand2; });
        const std::size_t behalten =
            std::max<std::size_t>(3, static_cast<std::size_t>(static_cast<float>(paare.size()) * kBehalten));
        von.clear();
        nach.clear();
        for (std::size_t i = 0; i < behalten; ++i) von.push_back(paare[i].von), nach.push_back(paare[i].nach);
        const auto fit = hornFit(von, nach);
        if (!fit) break;
        m = fit->matrix * m;
        double weg = 0.0;
        for (const glm::vec3& v : von) weg += glm::length(glm::vec3(fit->matrix * glm::vec4(v, 1.0f)) - v);
        if (weg / static_cast<double>(von.size()) < ruhe) break;
    }
    return m;
}

// Bounds of the placed samples, widened by `saum` mm on every side.
void grenzen(std::span<const Probe> proben, const glm::mat4& m, float saum, glm::vec3& lo, glm::vec3& hi) {
    lo = glm::vec3(std::numeric_limits<float>::max());
    hi = -lo;
    for (const Probe& s : proben) {
        const glm::vec3 q = glm::vec3(m * glm::vec4(s.p, 1.0f));
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    }
    lo -= saum, hi += saum;
}

}  // namespace

glm::mat4 fangeEin(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& matrix,
                   const Volumen& vol, float schwelle, const Abbruch* abbruch) {
    const std::size_t k = std::max<std::size_t>(1, auswahl.size() / kFangProben);
    std::vector<Probe> proben;
    for (std::size_t i = 0; i < auswahl.size(); i += k) proben.push_back({scan.punkte[auswahl[i]], scan.normalen[auswahl[i]]});
    if (proben.empty()) return matrix;

    struct Stufe {
        float raster, radius;  // grid of the surface, farthest pair (mm)
        int glaetten;          // values per axis behind one grid value
        int schritte;
    };
    static constexpr Stufe stufen[] = {{2.0f, 10.0f, 3, 40}, {1.0f, 5.0f, 2, 30}, {0.5f, 2.5f, 1, 30}};

    // The coarsest stage starts from the placement and from six starts
    // kVersuch mm beside it: a scan pushed into the jaw finds the palate or
    // the bone nearer than its crowns. The start whose result lays most
    // samples onto the coarse surface goes on.
    const Stufe& grob = stufen[0];
    // The coarse stage needs fewer samples: every third.
    std::vector<Probe> grobProben;
    for (std::size_t i = 0; i < proben.size(); i += 3) grobProben.push_back(proben[i]);
    glm::vec3 lo, hi;
    grenzen(proben, matrix, grob.radius + kVersuch + 1.0f, lo, hi);
    const Suchbaum grobBaum(flaeche(vol, lo, hi, grob.raster, grob.glaetten, schwelle));
    if (grobBaum.leer()) return matrix;
    const int sinn = normalenSinn(grobBaum, grobProben, matrix, grob.radius);
    glm::mat4 m = matrix;
    std::size_t besteTreffer = 0;
    for (int v = 0; v < 7; ++v) {
        pruefeAbbruch(abbruch);
        glm::vec3 weg(0.0f);
        if (v > 0) weg[(v - 1) / 2] = (v % 2 != 0 ? 1.0f : -1.0f) * kVersuch;
        glm::mat4 start = matrix;
        start[3] += glm::vec4(weg, 0.0f);
        const glm::mat4 ende = stufe(grobBaum, grobProben, start, grob.radius, sinn, grob.schritte, kRuheGrob);
        const std::size_t t = partner(grobBaum, grobProben, ende, sinn, grob.raster).size();
        if (t > besteTreffer) besteTreffer = t, m = ende;
    }
    for (const Stufe& st : std::span(stufen).subspan(1)) {
        pruefeAbbruch(abbruch);
        grenzen(proben, m, st.radius + 1.0f, lo, hi);
        const Suchbaum baum(flaeche(vol, lo, hi, st.raster, st.glaetten, schwelle));
        if (baum.leer()) return m;
        m = stufe(baum, proben, m, st.radius, sinn, st.schritte, kRuhe);
    }
    return m;
}

}  // namespace kavoskop
