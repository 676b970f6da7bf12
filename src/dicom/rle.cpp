// RLE Lossless (DICOM PS3.5 annex G): a 64-byte header of sixteen 32-bit
// little-endian numbers (segment count, then up to 15 segment offsets), then
// one PackBits segment per byte plane, most significant plane first.
#include "dekodierung.hpp"

#include <cstring>
#include <limits>

#include "base/byte_leser.hpp"

namespace kavoskop {

namespace {

// PackBits segment [anfang, ende) into every `schritt`-th byte of `ziel`,
// exactly `n` bytes. Filler after the n-th byte is ignored (encoders pad
// segments to an even length).
bool packBits(std::span<const uint8_t> segment, uint8_t* ziel, size_t schritt, size_t n) {
    const uint8_t* p = segment.data();
    const uint8_t* const ende = p + segment.size();
    size_t fertig = 0;
    while (fertig < n) {
        if (p == ende) return false;  // segment ended short of n bytes
        const int c = int8_t(*p++);
        if (c >= 0) {
            const size_t laenge = size_t(c) + 1;
            if (size_t(ende - p) < laenge || laenge > n - fertig) return false;
            if (schritt == 1) {
                std::memcpy(ziel + fertig, p, laenge);
            } else {
                uint8_t* z = ziel + fertig * schritt;
                for (size_t i = 0; i < laenge; ++i) z[i * schritt] = p[i];
            }
            p += laenge;
            fertig += laenge;
        } else if (c != -128) {  // -128 is a no-op
            const size_t laenge = size_t(1 - c);
            if (p == ende || laenge > n - fertig) return false;
            const uint8_t wert = *p++;
            if (schritt == 1) {
                std::memset(ziel + fertig, wert, laenge);
            } else {
                uint8_t* z = ziel + fertig * schritt;
                for (size_t i = 0; i < laenge; ++i) z[i * schritt] = wert;
            }
            fertig += laenge;
        }
    }
    return true;
}

}  // namespace

namespace {

std::optional<BildBytes> dekodiere(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe, int bytes) {
    if (breite < 1 || hoehe < 1 || (bytes != 1 && bytes != 2) || daten.size() < 64) return std::nullopt;
    if (breite > std::numeric_limits<int64_t>::max() / hoehe) return std::nullopt;
    const uint64_t n = uint64_t(breite) * uint64_t(hoehe);
    // Two bytes of a replicate run give at most 128 output bytes, so a segment
    // inside `daten` can never fill more than 64 bytes per input byte: refuse
    // before allocating for a size the stream cannot back.
    if (n / 64 > daten.size()) return std::nullopt;

    const ByteLeser leser(daten);
    if (leser.u32(0) != uint32_t(bytes)) return std::nullopt;

    // Not zero-filled: every segment must yield exactly n bytes, so a
    // successful decode writes every byte of every plane.
    BildBytes aus(size_t(n) * size_t(bytes));
    for (int s = 0; s < bytes; ++s) {
        const uint64_t anfang = leser.u32(4 + 4 * size_t(s));
        const uint64_t ende = s + 1 < bytes ? uint64_t(leser.u32(8 + 4 * size_t(s))) : daten.size();
        if (anfang < 64 || ende < anfang || ende > daten.size()) return std::nullopt;
        // Segment 0 holds the most significant bytes: position bytes-1-s of
        // each little-endian sample.
        if (!packBits(daten.subspan(size_t(anfang), size_t(ende - anfang)), aus.data() + (bytes - 1 - s),
                      size_t(bytes), size_t(n)))
            return std::nullopt;
    }
    return aus;
}

}  // namespace

std::optional<BildBytes> dekodiereRLE(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe,
                                      int bytes) {
    try {
        return dekodiere(daten, breite, hoehe, bytes);
    } catch (const DatenEnde&) {
        return std::nullopt;  // a read past the end: a stream cut short
    }
}

}  // namespace kavoskop
