#pragma once
// A parallel loop over independent iterations on a few std::threads.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace kavoskop {

// Calls schritt(i) once for every i in [0, anzahl), spread over up to
// hardware_concurrency threads (the calling thread is one of them); returns
// when all are done. Iterations must be independent and must not throw.
template <class Schritt>
void parallelFuer(int64_t anzahl, const Schritt& schritt) {
    if (anzahl <= 0) return;
    std::atomic<int64_t> naechster{0};
    auto arbeite = [&]() noexcept {
        for (int64_t i = naechster.fetch_add(1); i < anzahl; i = naechster.fetch_add(1)) schritt(i);
    };
    const int64_t kerne = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const int64_t helfer = std::min<int64_t>({kerne, anzahl, 16}) - 1;
    std::vector<std::thread> faeden;
    faeden.reserve(static_cast<std::size_t>(helfer));
    for (int64_t t = 0; t < helfer; ++t) {
        try {
            faeden.emplace_back(arbeite);
        } catch (const std::system_error&) {
            break;  // fewer threads: the remaining ones take over the work
        }
    }
    arbeite();
    for (std::thread& f : faeden) f.join();
}

}  // namespace kavoskop
