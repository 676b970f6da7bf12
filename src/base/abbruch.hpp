#pragma once
// Stopping a long computation on request: the one who started it owns a flag
// and sets it from another thread; the computation looks at it between steps
// that leave nothing half done and then throws `Abgebrochen`, which unwinds
// through its clean-up (a temporary file is removed, an earlier file stays).
#include <atomic>
#include <stdexcept>

namespace kavoskop {

// Set to true to ask the computation that reads it to stop.
using Abbruch = std::atomic<bool>;

// Thrown by a computation that stopped because its flag was set. Not an
// error to show: who set the flag asked for it.
class Abgebrochen : public std::runtime_error {
public:
    Abgebrochen() : std::runtime_error("Die Arbeit wurde abgebrochen.") {}
};

// Throws Abgebrochen when `abbruch` is given and set. A relaxed read: the flag
// carries no data, and a stop seen one step later is still in time.
inline void pruefeAbbruch(const Abbruch* abbruch) {
    if (abbruch != nullptr && abbruch->load(std::memory_order_relaxed)) throw Abgebrochen();
}

}  // namespace kavoskop
