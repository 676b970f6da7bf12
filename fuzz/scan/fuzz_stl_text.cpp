// Random bytes through leseSTLText: it must give a well-formed mesh or
// nothing, and every triangle it gives must be the three corners of one
// facet of the text (no corners regrouped across facets).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "pruefe_netz.hpp"
#include "scan/netz_lesen.hpp"

namespace {

// The facet of every line that begins with "vertex" (-1 outside facets),
// found independently of the reader.
std::vector<long> facetJeEcke(std::string_view text) {
    std::vector<long> facetVon;
    long facet = -1, zaehler = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t ende = text.find_first_of("\r\n", pos);
        if (ende == std::string_view::npos) ende = text.size();
        std::string_view zeile = text.substr(pos, ende - pos);
        pos = ende + 1;
        while (!zeile.empty() && (zeile.front() == ' ' || zeile.front() == '\t')) zeile.remove_prefix(1);
        if (zeile.starts_with("facet")) facet = zaehler++;
        else if (zeile.starts_with("endfacet")) facet = -1;
        else if (zeile.starts_with("vertex")) facetVon.push_back(facet);
    }
    return facetVon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto netz = kavoskop::leseSTLText(std::span<const uint8_t>(daten, groesse));
    kavoskop::pruefeNetz(netz);
    if (!netz) return 0;
    const auto facetVon = facetJeEcke(std::string_view(reinterpret_cast<const char*>(daten), groesse));
    // Every vertex line became a corner, in order, three to a triangle.
    if (facetVon.size() != netz->punkte.size()) std::abort();
    for (std::size_t k = 0; k + 2 < facetVon.size(); k += 3) {
        if (facetVon[k] != facetVon[k + 1] || facetVon[k] != facetVon[k + 2]) std::abort();
        if (k + 3 < facetVon.size() && facetVon[k] >= 0 && facetVon[k + 3] == facetVon[k]) std::abort();
    }
    return 0;
}
