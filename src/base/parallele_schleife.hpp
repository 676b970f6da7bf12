#pragma once
// A parallel loop over independent iterations on a few std::threads.
#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kavoskop {

// Threads a loop uses unless its caller says otherwise: one per core, at
// most 16.
inline int64_t standardFaeden() {
    return std::clamp<int64_t>(static_cast<int64_t>(std::thread::hardware_concurrency()), 1, 16);
}

// Calls schritt(i) once for every i in [0, anzahl), spread over up to
// `faeden` threads (the calling thread is one of them); returns when all are
// done. Iterations must be independent. A step that also takes a second
// argument gets the number of the thread running it, in [0, faeden), for
// state a thread keeps across its iterations.
//
// When a step throws, no further iterations start; the ones running finish,
// and the first exception is rethrown on the calling thread once all threads
// have stopped.
template <class Schritt>
void parallelFuer(int64_t anzahl, int64_t faeden, const Schritt& schritt) {
    if (anzahl <= 0) return;
    std::atomic<int64_t> naechster{0};
    std::mutex fehlerSperre;
    std::exception_ptr fehler;
    auto arbeite = [&](int64_t faden) noexcept {
        for (int64_t i = naechster.fetch_add(1); i < anzahl; i = naechster.fetch_add(1)) {
            try {
                if constexpr (std::invocable<const Schritt&, int64_t, int64_t>)
                    schritt(i, faden);
                else
                    schritt(i);
            } catch (...) {
                std::lock_guard sperre(fehlerSperre);
                if (!fehler) fehler = std::current_exception();
                naechster.store(anzahl);
                return;
            }
        }
    };
    const int64_t helfer = std::max<int64_t>(1, std::min(faeden, anzahl)) - 1;
    std::vector<std::thread> arbeiter;
    arbeiter.reserve(static_cast<std::size_t>(helfer));
    for (int64_t t = 1; t <= helfer; ++t) {
        try {
            arbeiter.emplace_back(arbeite, t);
        } catch (const std::system_error&) {
            break;  // fewer threads: the remaining ones take over the work
        }
    }
    arbeite(0);
    for (std::thread& f : arbeiter) f.join();
    if (fehler) std::rethrow_exception(fehler);
}

// The same over standardFaeden() threads.
template <class Schritt>
void parallelFuer(int64_t anzahl, const Schritt& schritt) {
    parallelFuer(anzahl, standardFaeden(), schritt);
}

}  // namespace kavoskop
