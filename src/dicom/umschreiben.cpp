#include "umschreiben.hpp"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "base/byte_leser.hpp"
#include "leser.hpp"

namespace kavoskop {

namespace {

constexpr uint32_t kUndefiniert = 0xFFFFFFFFu;

uint32_t be32(const ByteLeser& l, uint64_t pos) {
    return static_cast<uint32_t>(l.u16be(pos)) << 16 | l.u16be(pos + 2);
}

// Bytes per number of a value representation whose value is binary; 1 for
// texts and byte strings, which stay as they are.
unsigned einheit(std::string_view vr) {
    if (vr == "US" || vr == "SS" || vr == "OW" || vr == "AT") return 2;  // AT: two 16-bit numbers
    if (vr == "UL" || vr == "SL" || vr == "FL" || vr == "OF" || vr == "OL") return 4;
    if (vr == "FD" || vr == "OD" || vr == "SV" || vr == "UV" || vr == "OV") return 8;
    return 1;
}

struct Umschreiber {
    ByteLeser ein;
    std::vector<uint8_t>& aus;

    void u16(uint32_t w) {
        aus.push_back(static_cast<uint8_t>(w));
        aus.push_back(static_cast<uint8_t>(w >> 8));
    }
    void u32(uint32_t w) {
        u16(w & 0xFFFF);
        u16(w >> 16);
    }
    // The value bytes [pos, pos + n) with each number of `e` bytes reversed;
    // a rest shorter than a number is copied as it is.
    void wert(uint64_t pos, uint64_t n, unsigned e) {
        const uint8_t* p = ein.bereich(pos, n);
        const std::size_t anfang = aus.size();
        aus.insert(aus.end(), p, p + n);
        if (e > 1)
            for (std::size_t i = 0; i + e <= n; i += e)
                std::reverse(aus.begin() + static_cast<std::ptrdiff_t>(anfang + i),
                             aus.begin() + static_cast<std::ptrdiff_t>(anfang + i + e));
    }

    // Elements from `pos` to `ende`, or up to an item delimiter when `bisTrenner`.
    // False when the data ends early or cannot be followed.
    bool datensatz(uint64_t& pos, uint64_t ende, bool bisTrenner, int tiefe) {
        if (tiefe > 16) return false;
        for (;;) {
            if (!bisTrenner && pos == ende) return true;
            if (!ein.passt(pos, 8) || pos + 8 > ende) return false;
            const uint16_t gruppe = ein.u16be(pos), element = ein.u16be(pos + 2);
            if (gruppe == 0xFFFE) {
                // Only an item delimiter ends an item of undefined length.
                if (!bisTrenner || element != 0xE00D) return false;
                u16(gruppe), u16(element), u32(be32(ein, pos + 4));
                pos += 8;
                return true;
            }
            const std::string_view vr(reinterpret_cast<const char*>(ein.bereich(pos + 4, 2)), 2);
            uint32_t laenge;
            uint64_t kopf;
            if (istLangeVR(std::string(vr))) {
                if (!ein.passt(pos, 12)) return false;
                laenge = be32(ein, pos + 8);
                kopf = 12;
            } else {
                laenge = ein.u16be(pos + 6);
                kopf = 8;
            }
            if (pos + kopf > ende) return false;
            u16(gruppe), u16(element);
            aus.insert(aus.end(), vr.begin(), vr.end());
            if (kopf == 12) u16(0), u32(laenge);
            else u16(laenge);
            pos += kopf;
            if (laenge == kUndefiniert && kopf == 12) {
                // A sequence, or encapsulated pixel data whose items are bytes.
                const bool roh = vr != "SQ" && vr != "UN";
                if (!sequenz(pos, ende, true, roh, tiefe)) return false;
                continue;
            }
            const uint64_t da = std::min<uint64_t>(laenge, std::min(ende, ein.groesse()) - pos);
            if (vr == "SQ" && da == laenge) {
                uint64_t p = pos;
                if (!sequenz(p, pos + laenge, false, false, tiefe) || p != pos + laenge) return false;
            } else {
                wert(pos, da, einheit(vr));
            }
            if (da < laenge) return false;
            pos += laenge;
        }
    }

    // Items from `pos` to `ende`, or up to the sequence delimiter when
    // `bisTrenner`; `roh`: the items are byte strings (fragments), not data sets.
    bool sequenz(uint64_t& pos, uint64_t ende, bool bisTrenner, bool roh, int tiefe) {
        for (;;) {
            if (!bisTrenner && pos == ende) return true;
            if (!ein.passt(pos, 8) || pos + 8 > ende) return false;
            const uint16_t gruppe = ein.u16be(pos), element = ein.u16be(pos + 2);
            const uint32_t laenge = be32(ein, pos + 4);
            if (gruppe != 0xFFFE || (element != 0xE000 && element != 0xE0DD)) return false;
            u16(gruppe), u16(element), u32(laenge);
            pos += 8;
            if (element == 0xE0DD) return bisTrenner;
            if (laenge == kUndefiniert) {
                if (roh || !datensatz(pos, ende, true, tiefe + 1)) return false;
                continue;
            }
            if (!ein.passt(pos, laenge) || pos + laenge > ende) {
                if (roh) wert(pos, std::min<uint64_t>(laenge, ein.rest(pos)), 1);
                return false;
            }
            if (roh) {
                wert(pos, laenge, 1);
                pos += laenge;
            } else {
                uint64_t p = pos;
                if (!datensatz(p, pos + laenge, false, tiefe + 1)) return false;
                pos += laenge;
            }
        }
    }
};

}  // namespace

std::vector<uint8_t> kleinEndian(std::span<const uint8_t> datensatz) {
    std::vector<uint8_t> aus;
    aus.reserve(datensatz.size());
    Umschreiber u{ByteLeser(datensatz), aus};
    uint64_t pos = 0;
    try {
        u.datensatz(pos, datensatz.size(), false, 0);
    } catch (const DatenEnde&) {
        // every read is checked before; this is the last guard
    }
    return aus;
}

std::optional<std::vector<uint8_t>> entpackeDeflate(std::span<const uint8_t> strom, std::size_t hoechstens) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;  // raw deflate, no zlib header
    std::vector<uint8_t> aus;
    std::size_t gelesen = 0;
    int ergebnis = Z_OK;
    while (ergebnis == Z_OK) {
        if (z.avail_in == 0 && gelesen < strom.size()) {
            const std::size_t n = std::min<std::size_t>(strom.size() - gelesen, std::size_t{1} << 30);
            z.next_in = const_cast<Bytef*>(strom.data() + gelesen);
            z.avail_in = static_cast<uInt>(n);
            gelesen += n;
        }
        if (aus.size() >= hoechstens) {
            ergebnis = Z_MEM_ERROR;
            break;
        }
        const std::size_t alt = aus.size();
        const std::size_t stueck =
            std::min<std::size_t>(hoechstens - alt, std::clamp<std::size_t>(alt, std::size_t{1} << 16, std::size_t{1} << 30));
        aus.resize(alt + stueck);
        z.next_out = aus.data() + alt;
        z.avail_out = static_cast<uInt>(stueck);
        ergebnis = inflate(&z, Z_NO_FLUSH);
        aus.resize(alt + stueck - z.avail_out);
        // No progress with all input given: the stream ends early.
        if (ergebnis == Z_BUF_ERROR && z.avail_in == 0 && gelesen == strom.size()) break;
        if (ergebnis == Z_BUF_ERROR) ergebnis = Z_OK;
    }
    inflateEnd(&z);
    if (ergebnis != Z_STREAM_END && ergebnis != Z_BUF_ERROR && ergebnis != Z_OK) return std::nullopt;
    return aus;
}

}  // namespace kavoskop
