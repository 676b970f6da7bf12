#pragma once
// Large mesh lists: fresh storage of hundreds of megabytes costs more in
// first-touch page faults than parsing the file, unless the kernel backs it
// with transparent huge pages (which it does here only on request).
#include <cstddef>
#include <vector>

namespace kavoskop {

// Asks for huge pages on the 2 MiB-aligned part of [anfang, anfang + bytes).
// Advice only: nothing happens for small ranges or when the kernel declines.
void empfehleGrosseSeiten(const void* anfang, std::size_t bytes) noexcept;

// Reserves room for `anzahl` elements before anything is written to them.
template <class T>
void reserviereGross(std::vector<T>& v, std::size_t anzahl) {
    v.reserve(anzahl);
    empfehleGrosseSeiten(v.data(), v.capacity() * sizeof(T));
}

}  // namespace kavoskop
