// The parallel loop the loader reads and converts with: every iteration
// once, no more threads than allowed, and a step's exception arrives on the
// calling thread only after every thread has stopped.
#include "base/parallele_schleife.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kavoskop {
namespace {

TEST(ParallelFuer, JedeIterationEinmalHoechstensSovieleFaedenWieErlaubt) {
    struct Fall {
        int64_t anzahl, faeden;
    };
    for (const Fall f : {Fall{0, 4}, Fall{1, 4}, Fall{3, 8}, Fall{200, 3}, Fall{200, 1}}) {
        std::vector<std::atomic<int>> aufrufe(static_cast<std::size_t>(f.anzahl));
        std::mutex sperre;
        std::set<int64_t> nummern;
        std::set<std::thread::id> faeden;
        std::atomic<int> gleichzeitig{0}, hoechstens{0};
        parallelFuer(f.anzahl, f.faeden, [&](int64_t i, int64_t faden) {
            const int jetzt = ++gleichzeitig;
            for (int h = hoechstens.load(); jetzt > h && !hoechstens.compare_exchange_weak(h, jetzt);) {
            }
            ++aufrufe[static_cast<std::size_t>(i)];
            {
                std::lock_guard lock(sperre);
                nummern.insert(faden);
                faeden.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --gleichzeitig;
        });
        const std::size_t grenze = static_cast<std::size_t>(std::min(f.anzahl, f.faeden));
        for (const auto& a : aufrufe) EXPECT_EQ(a.load(), 1) << f.anzahl << " " << f.faeden;
        EXPECT_LE(faeden.size(), grenze);
        EXPECT_LE(static_cast<std::size_t>(hoechstens.load()), grenze);
        EXPECT_EQ(nummern.size(), faeden.size());  // one number per thread
        for (int64_t n : nummern) {
            EXPECT_GE(n, 0);
            EXPECT_LT(n, f.faeden);
        }
        if (f.faeden == 1 && f.anzahl > 0) {
            EXPECT_EQ(*faeden.begin(), std::this_thread::get_id());
        }
    }
}

TEST(ParallelFuer, AusnahmeKommtNachDemEndeAllerFaedenBeimAufruferAn) {
    // Iteration 0 fails at once; the others are slow, so without the stop
    // the loop would run for a good while.
    constexpr int64_t kAnzahl = 20000;
    std::atomic<int64_t> begonnen{0};
    std::atomic<int> laufend{0};
    int beimFangen = -1;
    try {
        parallelFuer(kAnzahl, 4, [&](int64_t i) {
            ++begonnen;
            ++laufend;
            if (i == 0) {
                --laufend;
                throw std::runtime_error("Schicht 0 kaputt");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            --laufend;
        });
        ADD_FAILURE() << "keine Ausnahme";
    } catch (const std::runtime_error& e) {
        beimFangen = laufend.load();
        EXPECT_STREQ(e.what(), "Schicht 0 kaputt");
    }
    EXPECT_EQ(beimFangen, 0);
    EXPECT_LT(begonnen.load(), kAnzahl);
}

}  // namespace
}  // namespace kavoskop
