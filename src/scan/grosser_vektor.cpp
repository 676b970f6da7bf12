/*
 * Rounds a memory range inward to whole 2 MiB pages before advising the kernel.
 */
#include "grosser_vektor.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace kavoskop {

void empfehleGrosseSeiten(const void* anfang, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t seite = std::uintptr_t{2} << 20;
    // From 4 MiB up, a range holds at least one whole aligned page wherever it starts.
    if (bytes < 2 * seite) return;
    const auto a = reinterpret_cast<std::uintptr_t>(anfang);
    const std::uintptr_t von = (a + seite - 1) & ~(seite - 1);
    const std::uintptr_t bis = (a + bytes) & ~(seite - 1);
    if (bis > von) ::madvise(reinterpret_cast<void*>(von), bis - von, MADV_HUGEPAGE);
#else
    (void)anfang;
    (void)bytes;
#endif
}

}  // namespace kavoskop
