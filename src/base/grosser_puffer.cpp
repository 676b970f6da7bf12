#include "base/grosser_puffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace kavoskop {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* holeGrossenSpeicher(std::size_t bytes, std::size_t ausrichtung) {
    if (bytes == 0) bytes = 1;
    ausrichtung = std::max(ausrichtung, kHugePage);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t gerundet = (bytes + ausrichtung - 1) / ausrichtung * ausrichtung;
    if (gerundet < bytes) throw std::bad_alloc();
    void* zeiger = std::aligned_alloc(ausrichtung, gerundet);
    if (!zeiger) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(zeiger, gerundet, MADV_HUGEPAGE);  // advice only; failure is harmless
#endif
    return zeiger;
}

void gibGrossenSpeicherFrei(void* zeiger) noexcept { std::free(zeiger); }

}  // namespace kavoskop
