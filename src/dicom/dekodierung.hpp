#pragma once
// Decoders for the encapsulated pixel data of one frame. Both are pure
// functions: nothing is returned for any bad or unsupported input, never a
// partial image.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dicom/bild_speicher.hpp"
#include "base/grosser_allokator.hpp"

namespace kavoskop {

// A decoded frame's bytes.
using BildBytes = std::vector<uint8_t, GrosserAllokator<uint8_t, BildBloecke>>;

// RLE Lossless (DICOM PS3.5 annex G). `bytes` is 1 or 2 bytes per sample.
// Result: breite * hoehe * bytes bytes, samples little-endian, row after row.
std::optional<BildBytes> dekodiereRLE(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                      int bytes);

// JPEG Lossless, process 14 (ITU-T T.81), one component, Huffman coded.
// Result: breite * hoehe samples of 16 bits, little-endian, row after row.
std::optional<BildBytes> dekodiereJPEGLossless(std::span<const uint8_t> daten, int64_t breite,
                                               int64_t hoehe);

}  // namespace kavoskop
