#pragma once
// The one bounds-checked byte reader of the program's file formats (DICOM,
// the RLE and JPEG Lossless streams, binary STL, binary PLY). Every read
// states its offset and width and is checked against the end of the data
// before a byte is touched; a read past the end throws DatenEnde, which each
// reader catches at its boundary and turns into its own result ("no record",
// "nothing", its message). Offsets and sizes are 64-bit, so no sum of file
// values can wrap around.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace kavoskop {

// The readers, decoders and writers take little-endian file values as the
// host's own: the program builds for little-endian hosts only.
static_assert(std::endian::native == std::endian::little, "Kavoskop läuft nur auf Little-Endian-Rechnern");

// Thrown by ByteLeser when a read would leave the data; the readers turn it
// into "no mesh".
struct DatenEnde {};

class ByteLeser {
public:
    ByteLeser() = default;
    explicit ByteLeser(std::span<const uint8_t> daten) : daten_(daten) {}

    std::span<const uint8_t> daten() const { return daten_; }
    uint64_t groesse() const { return daten_.size(); }
    // Bytes from `offset` to the end; 0 beyond it.
    uint64_t rest(uint64_t offset) const { return offset < daten_.size() ? daten_.size() - offset : 0; }
    // True when `anzahl` bytes from `offset` lie inside the data.
    bool passt(uint64_t offset, uint64_t anzahl) const {
        return offset <= daten_.size() && anzahl <= daten_.size() - offset;
    }
    // The `anzahl` bytes at `offset`; throws DatenEnde when they leave the data.
    const uint8_t* bereich(uint64_t offset, uint64_t anzahl) const {
        if (!passt(offset, anzahl)) throw DatenEnde{};
        return daten_.data() + offset;
    }
    std::span<const uint8_t> teil(uint64_t offset, uint64_t anzahl) const {
        return {bereich(offset, anzahl), static_cast<std::size_t>(anzahl)};
    }
    // Unsigned little-endian integer of 1, 2, 4 or 8 bytes at `offset`.
    uint64_t ganzzahl(uint64_t offset, unsigned breite) const {
        const uint8_t* p = bereich(offset, breite);
        uint64_t wert = 0;
        for (unsigned i = breite; i-- > 0;) wert = (wert << 8) | p[i];
        return wert;
    }
    uint8_t u8(uint64_t offset) const { return *bereich(offset, 1); }
    uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(ganzzahl(offset, 2)); }
    uint32_t u32(uint64_t offset) const { return static_cast<uint32_t>(ganzzahl(offset, 4)); }
    // Big-endian 16-bit value (JPEG marker segments).
    uint16_t u16be(uint64_t offset) const {
        const uint8_t* p = bereich(offset, 2);
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    }
    float f32(uint64_t offset) const { return std::bit_cast<float>(u32(offset)); }
    double f64(uint64_t offset) const { return std::bit_cast<double>(ganzzahl(offset, 8)); }

private:
    std::span<const uint8_t> daten_;
};

// Little-endian float at `p`, for loops that checked their whole block once
// with ByteLeser::bereich.
inline float f32Bei(const uint8_t* p) {
    float wert;
    std::memcpy(&wert, p, 4);
    return wert;
}
inline double f64Bei(const uint8_t* p) {
    double wert;
    std::memcpy(&wert, p, 8);
    return wert;
}

}  // namespace kavoskop
