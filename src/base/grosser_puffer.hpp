#pragma once
// A large, move-only buffer of plain values for voxel grids and masks.
//
// A fresh multi-hundred-megabyte buffer costs more in first-touch page faults
// than reading the DICOM files themselves; 2 MiB alignment plus
// MADV_HUGEPAGE lets the kernel back it with transparent huge pages, which
// cuts that cost several times over.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace kavoskop {

// At least `ausrichtung`-aligned (a power of two, at least 2 MiB); throws
// std::bad_alloc.
void* holeGrossenSpeicher(std::size_t bytes, std::size_t ausrichtung = std::size_t{2} << 20);
void gibGrossenSpeicherFrei(void* zeiger) noexcept;

template <class T>
class GrosserPuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrosserPuffer() = default;
    // Uninitialised storage for `anzahl` values.
    explicit GrosserPuffer(std::size_t anzahl)
        : daten_(static_cast<T*>(holeGrossenSpeicher(anzahl * sizeof(T)))), anzahl_(anzahl) {}
    GrosserPuffer(GrosserPuffer&& o) noexcept
        : daten_(std::exchange(o.daten_, nullptr)), anzahl_(std::exchange(o.anzahl_, 0)) {}
    GrosserPuffer& operator=(GrosserPuffer&& o) noexcept {
        if (this != &o) {
            gibGrossenSpeicherFrei(daten_);
            daten_ = std::exchange(o.daten_, nullptr);
            anzahl_ = std::exchange(o.anzahl_, 0);
        }
        return *this;
    }
    GrosserPuffer(const GrosserPuffer&) = delete;
    GrosserPuffer& operator=(const GrosserPuffer&) = delete;
    ~GrosserPuffer() { gibGrossenSpeicherFrei(daten_); }

    T* daten() noexcept { return daten_; }
    const T* daten() const noexcept { return daten_; }
    std::size_t anzahl() const noexcept { return anzahl_; }
    T& operator[](std::size_t i) noexcept { return daten_[i]; }
    const T& operator[](std::size_t i) const noexcept { return daten_[i]; }

private:
    T* daten_ = nullptr;
    std::size_t anzahl_ = 0;
};

}  // namespace kavoskop
