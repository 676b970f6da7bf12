#pragma once
// What every mesh a reader gives must satisfy; a violation stops the fuzzer.
#include <cstdlib>
#include <optional>

#include "scan/netz.hpp"

namespace kavoskop {

inline void pruefeNetz(const std::optional<Netz>& netz) {
    if (!netz) return;
    if (netz->index.size() < 3 || netz->index.size() % 3 != 0) std::abort();
    if (netz->normalen.size() != netz->punkte.size()) std::abort();
    for (const uint32_t i : netz->index)
        if (i >= netz->punkte.size()) std::abort();
}

}  // namespace kavoskop
