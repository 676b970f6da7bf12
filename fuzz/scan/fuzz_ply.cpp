// Random bytes through lesePLY: it must give a well-formed mesh or nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pruefe_netz.hpp"
#include "scan/netz_lesen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    kavoskop::pruefeNetz(kavoskop::lesePLY(std::span<const uint8_t>(daten, groesse)));
    return 0;
}
