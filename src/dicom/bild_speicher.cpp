#include "bild_speicher.hpp"

#include <cstdint>
#include <mutex>

#include "base/grosser_puffer.hpp"

namespace kavoskop {

namespace {

// Blocks are aligned to their size, so a frame finds its block's header by
// rounding its address down.
constexpr std::size_t kBlock = std::size_t{32} << 20;
constexpr std::size_t kKopf = 64;  // header room; frames start 64-byte aligned
constexpr std::size_t kGroesstImBlock = kBlock - kKopf;

struct Block {
    std::size_t belegt;  // bytes handed out, header included
    std::size_t lebend;  // frames not yet freed
};

std::mutex gSperre;
Block* gAktuell = nullptr;  // the block new frames are cut from

Block* blockVon(void* zeiger) {
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(zeiger) & ~(kBlock - 1));
}

std::size_t gerundet(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace

void* holeBildSpeicher(std::size_t bytes) {
    if (bytes > kGroesstImBlock) return holeGrossenSpeicher(bytes);
    const std::size_t noetig = gerundet(bytes);
    std::lock_guard sperre(gSperre);
    if (!gAktuell || gAktuell->belegt + noetig > kBlock) {
        // The full block stays until its last frame is freed.
        gAktuell = static_cast<Block*>(holeGrossenSpeicher(kBlock, kBlock));
        gAktuell->belegt = kKopf;
        gAktuell->lebend = 0;
    }
    void* frame = reinterpret_cast<uint8_t*>(gAktuell) + gAktuell->belegt;
    gAktuell->belegt += noetig;
    ++gAktuell->lebend;
    return frame;
}

void gibBildSpeicherFrei(void* zeiger, std::size_t bytes) noexcept {
    if (!zeiger) return;
    if (bytes > kGroesstImBlock) {
        gibGrossenSpeicherFrei(zeiger);
        return;
    }
    std::lock_guard sperre(gSperre);
    Block* block = blockVon(zeiger);
    if (--block->lebend > 0) return;
    if (block == gAktuell) gAktuell = nullptr;
    gibGrossenSpeicherFrei(block);
}

}  // namespace kavoskop
