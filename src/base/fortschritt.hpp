#pragma once
// Progress of a long computation, reported as a fraction in [0, 1].
#include <functional>

namespace kavoskop {

// Receives the fraction done; each computation says from which threads.
using Fortschritt = std::function<void(double)>;

}  // namespace kavoskop
