#pragma once
// The input the fuzzers of the sample-size-aware codestream decoders share:
// width (1 … 64), height (1 … 64) and bytes per sample (1 or 2) from the
// first three bytes, the codestream after them. The lossy-flag reader only
// has to return; a decoded image has exactly the expected size.
#include <cstddef>
#include <cstdint>
#include <span>

template <class Verlustbehaftet, class Dekodiere>
int pruefeBildDekoder(const uint8_t* daten, size_t groesse, Verlustbehaftet verlustbehaftet,
                      Dekodiere dekodiere) {
    if (groesse < 3) return 0;
    const int64_t breite = 1 + daten[0] % 64;
    const int64_t hoehe = 1 + daten[1] % 64;
    const int bytes = 1 + (daten[2] & 1);
    const std::span<const uint8_t> strom(daten + 3, groesse - 3);
    (void)verlustbehaftet(strom);
    const auto bild = dekodiere(strom, breite, hoehe, bytes);
    if (bild && bild->size() != size_t(breite * hoehe * bytes)) __builtin_trap();
    return 0;
}
