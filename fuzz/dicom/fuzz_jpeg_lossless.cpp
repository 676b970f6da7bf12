// Fuzz entry of dekodiereJPEGLossless, two modes chosen by the first byte:
// - even: width (1 … 64) and height (1 … 64) from the next two bytes, the
//   stream after them is decoded;
// - odd: an encode/decode round trip through the test encoder: precision,
//   predictor, point transform, restart interval and size from the next
//   bytes, the samples from the rest; the decoded image must equal the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../tests/dicom/jpeg_kodierer.hpp"
#include "dicom/dekodierung.hpp"

namespace {

void rundreise(const uint8_t* daten, size_t groesse) {
    if (groesse < 6) return;
    kavoskop::test::JpegParameter p;
    p.praezision = 2 + daten[0] % 15;
    p.vorhersage = 1 + daten[1] % 7;
    p.punkt = daten[2] % p.praezision;
    const int breite = 1 + daten[3] % 32, hoehe = 1 + daten[4] % 32;
    p.intervall = (daten[5] % 4) * breite;
    daten += 6;
    groesse -= 6;
    const uint32_t maske = (1u << p.praezision) - 1;
    std::vector<uint16_t> bild(size_t(breite) * size_t(hoehe));
    for (size_t i = 0; i < bild.size(); ++i) {
        const size_t k = groesse ? (2 * i) % groesse : 0;
        const uint32_t wert = groesse ? daten[k] | uint32_t(k + 1 < groesse ? daten[k + 1] : 0) << 8 : uint32_t(i);
        bild[i] = uint16_t(wert & maske);
    }
    const auto strom = kavoskop::test::kodiereJPEGLossless(bild, breite, hoehe, p);
    const auto aus = kavoskop::dekodiereJPEGLossless(strom, breite, hoehe);
    if (!aus || aus->size() != bild.size() * 2) __builtin_trap();
    for (size_t i = 0; i < bild.size(); ++i) {
        const uint16_t erwartet = uint16_t((bild[i] >> p.punkt) << p.punkt);
        if (((*aus)[2 * i] | (*aus)[2 * i + 1] << 8) != erwartet) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse < 3) return 0;
    if (daten[0] & 1) {
        rundreise(daten + 1, groesse - 1);
        return 0;
    }
    const int64_t breite = 1 + daten[1] % 64;
    const int64_t hoehe = 1 + daten[2] % 64;
    const auto bild = kavoskop::dekodiereJPEGLossless({daten + 3, groesse - 3}, breite, hoehe);
    if (bild && bild->size() != size_t(breite * hoehe * 2)) __builtin_trap();
    return 0;
}
