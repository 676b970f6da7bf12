// Fuzz entry of the two rewriters of whole data sets, chosen by the first
// byte: even, kleinEndian on the rest (its result is never longer than its
// input, as it only reorders bytes); odd, entpackeDeflate with a bound of
// 1 MiB, which the result must keep.
#include <cstddef>
#include <cstdint>

#include "dicom/umschreiben.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse < 1) return 0;
    const std::span<const uint8_t> rest(daten + 1, groesse - 1);
    if (daten[0] % 2 == 0) {
        if (kavoskop::kleinEndian(rest).size() > rest.size()) __builtin_trap();
    } else {
        const auto entpackt = kavoskop::entpackeDeflate(rest, std::size_t{1} << 20);
        if (entpackt && entpackt->size() > (std::size_t{1} << 20)) __builtin_trap();
    }
    return 0;
}
