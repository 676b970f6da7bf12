// Frame buffers cut from shared blocks: frames of every size class keep
// their own bytes while others are made and freed on several threads. The
// sanitizer build also reports a block that is never given back (a leak).
#include "dicom/dekodierung.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace kavoskop {
namespace {

TEST(BildSpeicher, FramesBehaltenIhreBytesUeberThreadsUndGroessen) {
    // Below the threshold (heap), block frames of several sizes (a block
    // holds 63 of 512 KiB), and one larger than a block.
    const std::size_t groessen[] = {1000, 256 << 10, 512 << 10, 3 << 20, (32 << 20) + 1};
    auto arbeite = [&](unsigned saat) {
        std::mt19937 zufall(saat);
        std::vector<BildBytes> lebend;
        for (int runde = 0; runde < 300; ++runde) {
            const std::size_t n = groessen[zufall() % std::size(groessen)];
            if (n > (8u << 20) && zufall() % 8 != 0) continue;  // few of the largest
            BildBytes b(n);
            const auto marke = static_cast<uint8_t>(zufall());
            b.front() = marke;
            b[n / 2] = marke;
            b.back() = marke;
            lebend.push_back(std::move(b));
            if (zufall() % 3 == 0) {
                // Free one at random; check every live frame's marks first.
                for (const BildBytes& l : lebend) {
                    ASSERT_EQ(l[l.size() / 2], l.front());
                    ASSERT_EQ(l.back(), l.front());
                }
                lebend.erase(lebend.begin() + static_cast<std::ptrdiff_t>(zufall() % lebend.size()));
            }
        }
        for (const BildBytes& l : lebend) {
            ASSERT_EQ(l[l.size() / 2], l.front());
            ASSERT_EQ(l.back(), l.front());
        }
    };
    std::vector<std::thread> faeden;
    for (unsigned t = 0; t < 4; ++t) faeden.emplace_back(arbeite, t + 1);
    for (std::thread& f : faeden) f.join();
}

TEST(BildSpeicher, FramesLiegenImBlockOhneUeberlappung) {
    std::vector<BildBytes> frames;
    for (int i = 0; i < 200; ++i) {  // spans several 32 MiB blocks
        frames.emplace_back(std::size_t{512} << 10);
        std::fill(frames.back().begin(), frames.back().end(), static_cast<uint8_t>(i));
    }
    for (int i = 0; i < 200; ++i) {
        const BildBytes& f = frames[static_cast<std::size_t>(i)];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.data()) % 64, 0u);
        EXPECT_TRUE(std::all_of(f.begin(), f.end(), [&](uint8_t b) { return b == static_cast<uint8_t>(i); })) << i;
    }
}

}  // namespace
}  // namespace kavoskop
