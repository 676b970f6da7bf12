#pragma once
// Storage for decoded frames.
//
// A compressed series decodes hundreds of frames of about half a megabyte,
// all alive until the volume is built. Taken from the heap, each is fresh
// memory faulted in 4 KiB at a time, which costs as much as decoding it.
// Frames of 256 KiB and more are cut from shared 32 MiB blocks on
// transparent huge pages instead; a block goes back to the system when its
// last frame is freed. Thread-safe.
#include <cstddef>

namespace kavoskop {

void* holeBildSpeicher(std::size_t bytes);                    // throws std::bad_alloc
void gibBildSpeicherFrei(void* zeiger, std::size_t bytes) noexcept;  // the same `bytes`

// Source of GrosserAllokator for the frame buffers.
struct BildBloecke {
    static constexpr std::size_t kAb = std::size_t{256} << 10;
    static void* hole(std::size_t bytes) { return holeBildSpeicher(bytes); }
    static void gib(void* p, std::size_t bytes) noexcept { gibBildSpeicherFrei(p, bytes); }
};

}  // namespace kavoskop
