#include "feinpassung.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <numeric>
#include <vector>

#include <glm/geometric.hpp>

#include "base/parallele_schleife.hpp"
#include "scan/einfangen.hpp"
#include "scan/horn_fit.hpp"
#include "scan/zahl_text.hpp"

namespace kavoskop {

namespace {

constexpr std::size_t kMindestPaare = 150;
constexpr std::size_t kMindestProben = 200;
constexpr std::size_t kProbenZiel = 6000;
constexpr int kSchritte = 40;
constexpr float kSicherAnteil = 0.8f;  // share of samples that must find a crossing
constexpr float kSicherVoxel = 0.5f;   // mean pair distance allowed, in voxel sizes
constexpr float kSuchweite = 2.0f;     // mm searched along the normal on either side
constexpr float kNah = 2.0f;           // mm the first fit may move the scan before the capture takes over

struct Paar {
    float abstand;
    glm::vec3 von, nach;
};

// Pairs of the vertices auswahl[anfang, ende); `summe` collects the directions
// of the kept crossings while the direction is undecided.
void paareBereich(const Netz& scan, std::span<const uint32_t> auswahl, std::size_t anfang, std::size_t ende,
                  const glm::mat4& m, const Volumen& vol, float schwelle, int richtung, std::vector<Paar>& aus,
                  int& summe) {
    const glm::mat3 dreh(m);
    for (std::size_t i = anfang; i < ende; ++i) {
        const uint32_t nr = auswahl[i];
        const glm::vec3 roh = dreh * scan.normalen[nr];
        const float l2 = glm::dot(roh, roh);
        const glm::vec3 n = roh * (1.0f / std::sqrt(l2));
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
        const glm::vec3 p = glm::vec3(m * glm::vec4(scan.punkte[nr], 1.0f));

        bool hatVorige = false;
        float vorige = 0.0f;
        bool gefunden = false;
        float bestT = 0.0f;
        int bestRichtung = 0;
        // 41 samples from -2 to +2 mm; a point without a value breaks the chain.
        for (float t = -2.0f; t <= 2.0001f; t += 0.1f) {
            const glm::vec3 q = p + t * n;
            const auto wert = vol.wertAnzeige(PunktMM{q.x, q.y, q.z});
            if (!wert) {
                hatVorige = false;
                continue;
            }
            const float x = *wert - schwelle;
            if (hatVorige && (vorige >= 0.0f) != (x >= 0.0f)) {
                const int dieRichtung = vorige >= 0.0f ? 1 : -1;
                if (richtung == 0 || richtung == dieRichtung) {
                    const float tc = (t - 0.1f) + 0.1f * vorige / (vorige - x);
                    if (!gefunden || std::fabs(tc) < std::fabs(bestT)) {
                        if (richtung == 0) summe += dieRichtung - bestRichtung;
                        gefunden = true;
                        bestT = tc;
                        bestRichtung = dieRichtung;
                    }
                }
            }
            vorige = x;
            hatVorige = true;
        }
        if (gefunden) aus.push_back({std::fabs(bestT), p, p + bestT * n});
    }
}

// One pass over all samples, split over the cores; the pairs keep the order
// of `auswahl`, so the result does not depend on the split.
std::vector<Paar> paareAlle(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& m,
                            const Volumen& vol, float schwelle, int richtung, int& summe) {
    const std::size_t anzahl = auswahl.size();
    const std::size_t teile = anzahl >= 2000 ? 8 : 1;
    std::vector<std::vector<Paar>> stuecke(teile);
    std::vector<int> summen(teile, 0);
    parallelFuer(static_cast<int64_t>(teile), [&](int64_t t) {
        const auto u = static_cast<std::size_t>(t);
        paareBereich(scan, auswahl, anzahl * u / teile, anzahl * (u + 1) / teile, m, vol, schwelle, richtung,
                     stuecke[u], summen[u]);
    });
    std::vector<Paar> alle = std::move(stuecke[0]);
    for (std::size_t t = 1; t < teile; ++t) alle.insert(alle.end(), stuecke[t].begin(), stuecke[t].end());
    summe = std::accumulate(summen.begin(), summen.end(), 0);
    return alle;
}

}  // namespace

std::optional<Paare> suchePaare(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& matrix,
                                const Volumen& vol, float schwelle, int& richtung) {
    int summe = 0;
    std::vector<Paar> paare = paareAlle(scan, auswahl, matrix, vol, schwelle, richtung, summe);
    if (richtung == 0) {
        // Decide once which kind of crossing is the tooth surface, then pair again.
        richtung = summe >= 0 ? 1 : -1;
        paare = paareAlle(scan, auswahl, matrix, vol, schwelle, richtung, summe);
    }
    if (paare.size() < kMindestPaare) return std::nullopt;

    std::stable_sort(paare.begin(), paare.end(), [](const Paar& a, const Paar& b) { return a.abstand < b.abstand; });
    const std::size_t behalten = paare.size() * 8 / 10;
    Paare ergebnis;
    ergebnis.von.reserve(behalten);
    ergebnis.nach.reserve(behalten);
    double summeAbstand = 0.0;
    for (std::size_t i = 0; i < behalten; ++i) {
        ergebnis.von.push_back(paare[i].von);
        ergebnis.nach.push_back(paare[i].nach);
        summeAbstand += paare[i].abstand;
    }
    ergebnis.mittel = static_cast<float>(summeAbstand / static_cast<double>(behalten));
    ergebnis.gefunden = paare.size();
    return ergebnis;
}

namespace {

// The iterative fit from `matrix`, whose pairing `paare` (with the decided
// `richtung`) is given: each step moves the scan by the rigid fit of the
// current pairs; the best placement with at least 80 % of the starting pair
// count is the result.
Feinpassung passeAn(const Netz& scan, std::span<const uint32_t> auswahl, const glm::mat4& matrix, Paare paare,
                    const Volumen& vol, float schwelle, int richtung, const std::function<void(double)>& fortschritt,
                    const std::function<bool(const glm::mat4&)>& aufgeben, const Abbruch* abbruch) {
    Feinpassung bestes;
    bestes.matrix = matrix;
    bestes.vorher = paare.mittel;
    bestes.nachher = paare.mittel;
    bestes.paare = static_cast<int>(paare.von.size());
    std::size_t gefunden = paare.gefunden;
    const std::size_t n0 = paare.von.size();

    glm::mat4 m = matrix;
    for (int i = 1; i <= kSchritte; ++i) {
        const auto schritt = hornFit(paare.von, paare.nach);
        if (!schritt) break;
        // The increment acts in the volume frame, after the current placement.
        m = schritt->matrix * m;
        pruefeAbbruch(abbruch);
        auto neu = suchePaare(scan, auswahl, m, vol, schwelle, richtung);
        bestes.schritte = i;
        if (!neu) break;
        const float d = neu->mittel;
        const float b = bestes.nachher;
        // A step that keeps fewer than 80 % of the starting pairs has only
        // found an easier, smaller surface: never the best, but go on from it.
        if (d < b && 10 * neu->von.size() >= 8 * n0) {
            bestes.matrix = m;
            bestes.nachher = d;
            bestes.paare = static_cast<int>(neu->von.size());
            gefunden = neu->gefunden;
        }
        if (fortschritt) fortschritt(static_cast<double>(i) / kSchritte);
        if ((b - d < 0.0005f && i >= 4) || i == kSchritte) break;
        if (aufgeben && aufgeben(m)) {
            bestes.aufgegeben = true;
            break;
        }
        paare = std::move(*neu);
    }
    bestes.anteil = static_cast<float>(static_cast<double>(gefunden) / static_cast<double>(auswahl.size()));
    // At the true place nearly every sampled vertex meets the surface within
    // the search range, and the nearest 80 % lie closer than half a voxel;
    // a fit stuck beside the teeth misses one or the other.
    const float voxel = static_cast<float>(std::min({vol.dx, vol.dy, vol.dz}));
    bestes.sicher = bestes.anteil >= kSicherAnteil && bestes.nachher <= kSicherVoxel * voxel;
    return bestes;
}

// The corners of the box around the sampled vertices (scan frame): no sample
// moves farther than the farthest corner under a rigid motion of small turn.
std::array<glm::vec3, 8> eckenDerProben(const Netz& scan, std::span<const uint32_t> auswahl) {
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const uint32_t i : auswahl) lo = glm::min(lo, scan.punkte[i]), hi = glm::max(hi, scan.punkte[i]);
    std::array<glm::vec3, 8> ecken;
    for (std::size_t e = 0; e < 8; ++e) ecken[e] = {e & 1 ? hi.x : lo.x, e & 2 ? hi.y : lo.y, e & 4 ? hi.z : lo.z};
    return ecken;
}

}  // namespace

std::optional<Feinpassung> feinpassung(const Netz& scan, const glm::mat4& matrix, const Volumen& vol,
                                       float schwelle, const std::function<void(double)>& fortschritt,
                                       const Abbruch* abbruch) {
    // Large scans are thinned to every k-th vertex: 6,000 to 11,999 samples.
    const std::size_t punkte = scan.punkte.size();
    const std::size_t k = punkte < kProbenZiel ? 1 : punkte / kProbenZiel;
    std::vector<uint32_t> auswahl;
    auswahl.reserve(punkte / k + 1);
    for (std::size_t i = 0; i < punkte; i += k) auswahl.push_back(static_cast<uint32_t>(i));
    if (auswahl.size() < kMindestProben) return std::nullopt;

    // Progress of the first fit as i / 40; should the capture follow, it and
    // the second fit share what is left, never going back.
    double gemeldet = 0.0;
    const auto melde = [&](double wert) {
        gemeldet = std::max(gemeldet, wert);
        if (fortschritt) fortschritt(gemeldet);
    };
    // What the caller gets when the capture fails: the start, not sure.
    Feinpassung unsicher;
    unsicher.matrix = matrix;
    Feinpassung direkt;

    int richtung = 0;
    pruefeAbbruch(abbruch);
    const auto paare = suchePaare(scan, auswahl, matrix, vol, schwelle, richtung);
    if (paare) {
        // A start within about a millimetre is today's fit alone. Once that
        // fit has carried the scan farther than kNah, the start was not close:
        // the capture takes over from the start instead of the fit creeping on.
        const auto ecken = eckenDerProben(scan, auswahl);
        const auto zuWeit = [&](const glm::mat4& m) {
            for (const glm::vec3& e : ecken)
                if (glm::length(glm::vec3(m * glm::vec4(e, 1.0f)) - glm::vec3(matrix * glm::vec4(e, 1.0f))) > kNah)
                    return true;
            return false;
        };
        direkt = passeAn(scan, auswahl, matrix, *paare, vol, schwelle, richtung, melde, zuWeit, abbruch);
        if (direkt.sicher && !direkt.aufgegeben) return direkt;
        unsicher.vorher = unsicher.nachher = paare->mittel;
        unsicher.paare = static_cast<int>(paare->von.size());
        unsicher.anteil = static_cast<float>(static_cast<double>(paare->gefunden) / static_cast<double>(auswahl.size()));
        unsicher.schritte = direkt.schritte;
    } else {
        // Too few vertices meet the surface within the search range along
        // their normals: they lie at least that far from it.
        unsicher.vorher = unsicher.nachher = kSuchweite;
        direkt.vorher = kSuchweite;
    }

    const double rest = gemeldet;
    melde(rest + 0.4 * (1.0 - rest));
    pruefeAbbruch(abbruch);
    const glm::mat4 gefangen = fangeEin(scan, auswahl, matrix, vol, schwelle, abbruch);
    const double basis = gemeldet;
    pruefeAbbruch(abbruch);
    int richtungNeu = 0;
    auto paareNeu = suchePaare(scan, auswahl, gefangen, vol, schwelle, richtungNeu);
    // No surface near the scan even after the capture: the threshold or the
    // point pairs are far off.
    if (!paareNeu) return paare ? std::optional(unsicher) : std::nullopt;
    Feinpassung zweite = passeAn(scan, auswahl, gefangen, std::move(*paareNeu), vol, schwelle, richtungNeu,
                                 [&](double f) { melde(basis + f * (1.0 - basis)); }, {}, abbruch);
    if (!zweite.sicher) return unsicher;
    // The start the user sees, and the steps of both fits.
    zweite.vorher = direkt.vorher;
    zweite.schritte += direkt.schritte;
    zweite.eingefangen = true;
    return zweite;
}

std::string feinAbweichung(const Feinpassung& f) { return "Abstand " + festkommaText(f.nachher, 2, ',') + " mm"; }

std::string feinZusammenfassung(const Feinpassung& f) {
    return "Abstand zur Oberfläche " + festkommaText(f.nachher, 2, '.') + " mm, vorher " +
           festkommaText(f.vorher, 2, '.') + " mm, " + std::to_string(f.paare) + " Punktpaare";
}

}  // namespace kavoskop
