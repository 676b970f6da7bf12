#pragma once
// Allocator for large lists whose builders write every element (mesh lists).
//
// Like OhneNullen it leaves resized elements unset. Blocks of 4 MiB and more
// come from holeGrossenSpeicher: 2 MiB-aligned with the huge-page advice, so
// the kernel backs them with transparent huge pages from the first byte to
// the last. A plain allocation starts a few bytes past a page boundary, and
// its unaligned ends are faulted in 4 KiB at a time, which costs more than
// writing them.
#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "dicom/grosser_puffer.hpp"
#include "dicom/ohne_nullen.hpp"

namespace kavoskop {

template <typename T>
struct GrosserAllokator : OhneNullen<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = GrosserAllokator<U>;
    };
    GrosserAllokator() = default;
    template <typename U>
    GrosserAllokator(const GrosserAllokator<U>&) noexcept {}

    static constexpr std::size_t kGross = std::size_t{4} << 20;

    T* allocate(std::size_t anzahl) {
        if (anzahl > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (anzahl * sizeof(T) >= kGross) return static_cast<T*>(holeGrossenSpeicher(anzahl * sizeof(T)));
        return std::allocator<T>().allocate(anzahl);
    }
    void deallocate(T* p, std::size_t anzahl) noexcept {
        if (anzahl * sizeof(T) >= kGross)
            gibGrossenSpeicherFrei(p);
        else
            std::allocator<T>().deallocate(p, anzahl);
    }

    template <typename U>
    bool operator==(const GrosserAllokator<U>&) const noexcept {
        return true;
    }
};

}  // namespace kavoskop
