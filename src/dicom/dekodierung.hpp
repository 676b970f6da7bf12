#pragma once
// Decoders for the encapsulated pixel data of one frame. All are pure
// functions: nothing is returned for any bad or unsupported input, never a
// partial image. The JPEG 2000 and JPEG-LS decoders wrap OpenJPEG and
// CharLS; they accept only a stream of exactly the expected size with one
// component, so a damaged header cannot make the library allocate more.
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

// JPEG 2000 (ITU-T T.800) codestream, or a JP2 file as some writers embed
// it, one component of at most `bytes` * 8 bits. `bytes` is 1 or 2.
// Result: breite * hoehe * bytes bytes, samples little-endian (signed ones in
// two's complement), row after row.
std::optional<BildBytes> dekodiereJPEG2000(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                           int bytes);

// JPEG-LS (ITU-T T.87), one component of at most `bytes` * 8 bits, lossless
// or near-lossless. Result as for dekodiereJPEG2000.
std::optional<BildBytes> dekodiereJPEGLS(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                         int bytes);

// Whether a stream's header announces lossy coding: the irreversible 9/7
// wavelet for JPEG 2000, a NEAR value above 0 for JPEG-LS. False for a
// header that cannot be read (its decoding then fails anyway).
bool jpeg2000Verlustbehaftet(std::span<const uint8_t> daten);
bool jpegLSVerlustbehaftet(std::span<const uint8_t> daten);

}  // namespace kavoskop
