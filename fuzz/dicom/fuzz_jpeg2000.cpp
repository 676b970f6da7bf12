// Fuzz entry of dekodiereJPEG2000 and jpeg2000Verlustbehaftet (input layout in
// bild_dekoder.hpp).
#include "bild_dekoder.hpp"
#include "dicom/dekodierung.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    return pruefeBildDekoder(
        daten, groesse, [](std::span<const uint8_t> s) { return kavoskop::jpeg2000Verlustbehaftet(s); },
        [](std::span<const uint8_t> s, int64_t b, int64_t h, int n) { return kavoskop::dekodiereJPEG2000(s, b, h, n); });
}
