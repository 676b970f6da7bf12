#pragma once
// Data sets stored in the two transfer syntaxes that only change how the
// bytes are laid out, rewritten into Explicit VR Little Endian so that the
// reader needs one walk only.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavoskop {

// An explicit big-endian data set (1.2.840.10008.1.2.2) with every header
// and every binary value turned into little-endian order, by the value
// representation written in the file; sequences are followed into their
// items. Where the data ends inside an element, or a header cannot be
// followed, the result stops after the last whole element before it, and a
// value cut short is kept as far as it goes: the reader then sees the same
// cut-short file it sees for a little-endian one.
std::vector<uint8_t> kleinEndian(std::span<const uint8_t> datensatz);

// A deflated data set (1.2.840.10008.1.2.1.99): the raw deflate stream
// after the file meta group, inflated. A stream that ends early gives what
// it held so far; nothing when the stream is broken (not a deflate stream or
// an invalid code) or inflates to more than `hoechstens` bytes.
std::optional<std::vector<uint8_t>> entpackeDeflate(std::span<const uint8_t> strom, std::size_t hoechstens);

}  // namespace kavoskop
