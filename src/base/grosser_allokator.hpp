#pragma once
// Allocator for large lists whose builders write every element (mesh lists,
// decoded frames).
//
// Value-initialised elements (vector(n), resize) are left unset: zero-filling
// them first would only cost an extra pass over fresh pages. Blocks of Quelle::kAb
// bytes and more come from Quelle::hole and go back through Quelle::gib;
// smaller ones from the heap. GrosseSeiten is the source of the mesh lists:
// 2 MiB-aligned memory with the huge-page advice, so the kernel backs it
// with transparent huge pages from the first byte to the last. A plain
// allocation starts a few bytes past a page boundary, and its unaligned ends
// are faulted in 4 KiB at a time, which costs more than writing them.
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "base/grosser_puffer.hpp"

namespace kavoskop {

template <typename T, typename Quelle>
struct GrosserAllokator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = GrosserAllokator<U, Quelle>;
    };
    GrosserAllokator() = default;
    template <typename U>
    GrosserAllokator(const GrosserAllokator<U, Quelle>&) noexcept {}

    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    T* allocate(std::size_t anzahl) {
        if (anzahl > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (anzahl * sizeof(T) >= Quelle::kAb) return static_cast<T*>(Quelle::hole(anzahl * sizeof(T)));
        return std::allocator<T>().allocate(anzahl);
    }
    void deallocate(T* p, std::size_t anzahl) noexcept {
        if (anzahl * sizeof(T) >= Quelle::kAb)
            Quelle::gib(p, anzahl * sizeof(T));
        else
            std::allocator<T>().deallocate(p, anzahl);
    }

    template <typename U>
    bool operator==(const GrosserAllokator<U, Quelle>&) const noexcept {
        return true;
    }
};

struct GrosseSeiten {
    static constexpr std::size_t kAb = std::size_t{4} << 20;
    static void* hole(std::size_t bytes) { return holeGrossenSpeicher(bytes); }
    static void gib(void* p, std::size_t) noexcept { gibGrossenSpeicherFrei(p); }
};

}  // namespace kavoskop
