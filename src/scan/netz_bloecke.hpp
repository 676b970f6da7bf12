#pragma once
// Work over the elements of a large mesh in blocks spread over the cores;
// each block gathers the bounds of the points it handled.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallele_schleife.hpp"
#include "scan/netz.hpp"

namespace kavoskop {

// Calls block(anfang, ende) for consecutive ranges covering [0, anzahl); each
// call returns the bounds of its range (kept in a local Quader, which the
// compiler need not reload after every store to the mesh lists). Returns the
// merged bounds. The calls run in parallel and must not throw.
template <class Block>
Quader inBloecken(std::size_t anzahl, const Block& block) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const std::size_t bloecke = (anzahl + kBlock - 1) / kBlock;
    std::vector<Quader> quader(bloecke);
    parallelFuer(static_cast<int64_t>(bloecke), [&](int64_t b) {
        const auto anfang = static_cast<std::size_t>(b) * kBlock;
        quader[static_cast<std::size_t>(b)] = block(anfang, std::min(anzahl, anfang + kBlock));
    });
    Quader gesamt;
    for (const Quader& r : quader) gesamt.nimm(r);
    return gesamt;
}

}  // namespace kavoskop
