// Fuzz entry of dekodiereJPEGLS and jpegLSVerlustbehaftet (input layout in
// bild_dekoder.hpp).
#include "bild_dekoder.hpp"
#include "dicom/dekodierung.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    return pruefeBildDekoder(
        daten, groesse, [](std::span<const uint8_t> s) { return kavoskop::jpegLSVerlustbehaftet(s); },
        [](std::span<const uint8_t> s, int64_t b, int64_t h, int n) { return kavoskop::dekodiereJPEGLS(s, b, h, n); });
}
