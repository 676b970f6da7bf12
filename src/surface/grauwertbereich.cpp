/*
 * Turns two floating-point range ends, in either order, into int16_t bounds.
 */
#include "grauwertbereich.hpp"

#include <algorithm>
#include <cmath>

namespace kavoskop {

namespace {
int16_t rundeKlemme(double wert) {
    return static_cast<int16_t>(std::clamp(std::round(wert), -32768.0, 32767.0));
}
}  // namespace

GrauBereich grauBereich(double segLo, double segHi) {
    // Tested first because a NaN could pass through the clamp into an undefined cast.
    if (std::isnan(segLo) || std::isnan(segHi)) return {32767, -32768};
    return {rundeKlemme(std::min(segLo, segHi)), rundeKlemme(std::max(segLo, segHi))};
}

}  // namespace kavoskop
