#pragma once
// Decoders for the encapsulated pixel data of one frame. Both are pure
// functions: nothing is returned for any bad or unsupported input, never a
// partial image.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavoskop {

// RLE Lossless (DICOM PS3.5 annex G). `bytes` is 1 or 2 bytes per sample.
// Result: breite * hoehe * bytes bytes, samples little-endian, row after row.
std::optional<std::vector<uint8_t>> dekodiereRLE(std::span<const uint8_t> daten, int64_t breite,
                                                 int64_t hoehe, int bytes);

// JPEG Lossless, process 14 (ITU-T T.81), one component, Huffman coded.
// Result: breite * hoehe samples of 16 bits, little-endian, row after row.
std::optional<std::vector<uint8_t>> dekodiereJPEGLossless(std::span<const uint8_t> daten,
                                                          int64_t breite, int64_t hoehe);

}  // namespace kavoskop
