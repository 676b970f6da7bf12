// JPEG Lossless, process 14 of ITU-T T.81 (annex H), one component, Huffman
// coded. Marker segments (annex B) are walked until the first scan, which is
// decoded into 16-bit samples.
#include "dekodierung.hpp"

#include "base/byte_leser.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace kavoskop {

namespace {

// One DC table as a lookup on the next 16 bits of the stream:
// code length × 256 + category, 0 for a bit pattern that starts no code.
using HuffmanTabelle = std::array<uint16_t, 65536>;

struct Rahmen {
    int praezision = 0;  // P
    int64_t zeilen = 0;  // Y
    int64_t spalten = 0;  // X
};

// DHT segment body [pos, ende) (T.81 B.2.4.2). False for a malformed table.
bool liesHuffman(const ByteLeser& leser, size_t pos, size_t ende,
                 std::array<std::unique_ptr<HuffmanTabelle>, 4>& tabellen) {
    while (ende - pos >= 17) {
        const uint8_t tcth = leser.u8(pos);
        const int th = tcth & 0x0F;
        if (th > 3) return false;
        size_t summe = 0;
        for (int i = 0; i < 16; ++i) summe += leser.u8(pos + 1 + size_t(i));
        const size_t symbole = pos + 17;
        if (summe > ende - symbole) return false;
        if (tcth <= 15) {  // class 0: the DC tables lossless coding uses
            auto tabelle = std::make_unique<HuffmanTabelle>();  // value-initialised: all 0
            // Canonical codes (T.81 annex C): consecutive within a length,
            // doubled when the length grows.
            uint32_t code = 0;
            size_t k = symbole;
            for (int laenge = 1; laenge <= 16; ++laenge) {
                const int anzahl = leser.u8(pos + size_t(laenge));
                for (int i = 0; i < anzahl; ++i, ++k) {
                    const uint8_t symbol = leser.u8(k);
                    if (symbol > 16 || code >= (1u << laenge)) return false;
                    const uint32_t von = code << (16 - laenge);
                    const uint32_t bis = (code + 1) << (16 - laenge);
                    const uint16_t eintrag = uint16_t(laenge * 256 + symbol);
                    std::fill(tabelle->begin() + von, tabelle->begin() + bis, eintrag);
                    ++code;
                }
                code *= 2;
            }
            tabellen[size_t(th)] = std::move(tabelle);
        }
        pos = symbole + summe;
    }
    return true;
}

inline uint16_t lade16(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
inline void speichere16(uint8_t* p, uint32_t wert) {
    uint16_t w = uint16_t(wert);
    std::memcpy(p, &w, 2);
}

// Entropy-coded data (T.81 F.2.2.5 with the stuffing of B.1.1.5): a 64-bit
// buffer of pending bits, most significant first, filled a byte at a time.
// Past a marker or the end of the data it supplies zero bytes and counts them
// as filler, so a stream cut short is noticed by the filler bits it consumed.
struct BitLeser {
    const uint8_t* daten;
    size_t groesse;
    size_t pos;
    uint64_t bits = 0;
    int anzahl = 0;    // pending bits
    int64_t fuell = 0;  // filler bits supplied since the last restart

    void fuelle() {
        while (anzahl <= 48) {
            uint64_t b = 0;
            if (pos < groesse) {
                b = daten[pos];
                if (b != 0xFF) {
                    ++pos;
                } else if (pos + 1 < groesse && daten[pos + 1] == 0x00) {
                    pos += 2;  // stuffed FF
                } else {
                    b = 0;  // a marker: stop in front of it
                    fuell += 8;
                }
            } else {
                fuell += 8;
            }
            bits |= b << (56 - anzahl);
            anzahl += 8;
        }
    }
    uint32_t schaue16() const { return uint32_t(bits >> 48); }
    bool fuellerVerbraucht() const { return anzahl < fuell; }
};

// One difference (T.81 H.1.2.2 with the categories of F.1.2.1.1): a single
// table lookup on the next 16 bits, then the extra bits.
inline bool differenz(BitLeser& leser, const HuffmanTabelle& tabelle, int32_t& d) {
    leser.fuelle();
    const uint32_t eintrag = tabelle[leser.schaue16()];
    if (eintrag == 0) return false;
    const int laenge = int(eintrag >> 8);
    const int kategorie = int(eintrag & 0xFF);
    // Without branches on the data, whose signs a predictor cannot guess:
    // categories 1 … 15 take that many extra bits v, a v below 2^(c-1)
    // stands for v - 2^c + 1; category 16 is 32768 with no extra bits.
    const int extra = kategorie & 15;
    const uint64_t rest = leser.bits << laenge;
    const int32_t v = int32_t((rest >> 1) >> (63 - extra));
    leser.bits = rest << extra;
    leser.anzahl -= laenge + extra;
    const int32_t halb = (int32_t(1) << extra) >> 1;
    d = v - int32_t(v < halb) * ((int32_t(1) << extra) - 1) + ((kategorie >> 4) << 15);
    return true;
}

// A row below another of the same interval: Rb for the first column, then
// the predictor of table H.1 (the halvings are arithmetic shifts). The bit
// reader is copied into a local so that its state stays in registers: the
// byte stores into the image could otherwise alias it.
template <int Vorhersage>
bool dekodiereZeile(BitLeser& leserAussen, const HuffmanTabelle& tabelle, uint8_t* zeile, const uint8_t* oben,
                    size_t X) {
    BitLeser leser = leserAussen;
    int32_t d;
    if (!differenz(leser, tabelle, d)) return false;
    int32_t rc = lade16(oben);
    int32_t ra = (rc + d) & 0xFFFF;
    speichere16(zeile, uint32_t(ra));
    for (size_t x = 1; x < X; ++x) {
        const int32_t rb = lade16(oben + 2 * x);
        int32_t p;
        if constexpr (Vorhersage == 1) p = ra;
        else if constexpr (Vorhersage == 2) p = rb;
        else if constexpr (Vorhersage == 3) p = rc;
        else if constexpr (Vorhersage == 4) p = ra + rb - rc;
        else if constexpr (Vorhersage == 5) p = ra + ((rb - rc) >> 1);
        else if constexpr (Vorhersage == 6) p = rb + ((ra - rc) >> 1);
        else p = (ra + rb) >> 1;
        if (!differenz(leser, tabelle, d)) return false;
        ra = (p + d) & 0xFFFF;
        speichere16(zeile + 2 * x, uint32_t(ra));
        rc = rb;
    }
    leserAussen = leser;
    return true;
}

// The first row of the scan or of an interval: 2^(P-Pt-1), then Ra.
bool dekodiereErsteZeile(BitLeser& leserAussen, const HuffmanTabelle& tabelle, uint8_t* zeile, size_t X,
                         int32_t startwert) {
    BitLeser leser = leserAussen;
    int32_t ra = startwert;
    int32_t d;
    for (size_t x = 0; x < X; ++x) {
        if (!differenz(leser, tabelle, d)) return false;
        ra = (ra + d) & 0xFFFF;
        speichere16(zeile + 2 * x, uint32_t(ra));
    }
    leserAussen = leser;
    return true;
}

// Scan decoding (T.81 annex H) into `aus`, X × Y little-endian 16-bit samples.
bool dekodiereScan(std::span<const uint8_t> daten, size_t pos, const HuffmanTabelle& tabelle, int pred,
                   int praezision, int al, int64_t spalten, int64_t zeilen, int64_t intervall,
                   uint8_t* aus) {
    using Zeilendekoder = bool (*)(BitLeser&, const HuffmanTabelle&, uint8_t*, const uint8_t*, size_t);
    static constexpr Zeilendekoder dekoder[] = {dekodiereZeile<1>, dekodiereZeile<2>, dekodiereZeile<3>,
                                                dekodiereZeile<4>, dekodiereZeile<5>, dekodiereZeile<6>,
                                                dekodiereZeile<7>};
    const Zeilendekoder zeileDekodieren = dekoder[pred - 1];
    BitLeser leser{daten.data(), daten.size(), pos};
    const int32_t startwert = int32_t(1) << (praezision - al - 1);
    const size_t X = size_t(spalten);
    const int64_t zeilenProIntervall = intervall > 0 ? intervall / spalten : 0;
    int64_t seitRestart = 0;  // rows since the scan start or the last restart

    for (int64_t y = 0; y < zeilen; ++y) {
        if (zeilenProIntervall > 0 && y > 0 && y % zeilenProIntervall == 0) {
            // Restart (T.81 F.2.2.5 / H.2.1): the interval's data must not
            // have run out; resume behind the next RSTm marker.
            if (leser.fuellerVerbraucht()) return false;
            size_t p = leser.pos;
            while (p + 1 < daten.size() && !(daten[p] == 0xFF && (daten[p + 1] & 0xF8) == 0xD0)) ++p;
            leser.pos = p + 1 < daten.size() ? p + 2 : daten.size();
            leser.bits = 0;
            leser.anzahl = 0;
            leser.fuell = 0;
            seitRestart = 0;
        }
        uint8_t* zeile = aus + size_t(y) * X * 2;
        if (seitRestart == 0 ? !dekodiereErsteZeile(leser, tabelle, zeile, X, startwert)
                             : !zeileDekodieren(leser, tabelle, zeile, zeile - X * 2, X))
            return false;
        ++seitRestart;
    }

    // Accept only a scan that ended inside its own data: no filler consumed,
    // no more than the padding of the last byte left, and nothing but a
    // marker or a little padding behind it.
    if (leser.fuellerVerbraucht()) return false;
    if (leser.anzahl - leser.fuell > 15) return false;
    if (daten.size() - std::min(leser.pos, daten.size()) > 16) return false;

    if (al > 0) {
        const size_t n = X * size_t(zeilen);
        for (size_t i = 0; i < n; ++i) speichere16(aus + 2 * i, uint32_t(lade16(aus + 2 * i)) << al);
    }
    return true;
}

}  // namespace

namespace {

std::optional<BildBytes> dekodiere(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe) {
    const ByteLeser leser(daten);
    if (breite < 1 || hoehe < 1 || daten.size() <= 4) return std::nullopt;
    if (leser.u8(0) != 0xFF || leser.u8(1) != 0xD8) return std::nullopt;

    Rahmen rahmen;
    int64_t intervall = 0;
    std::array<std::unique_ptr<HuffmanTabelle>, 4> tabellen;
    size_t pos = 2;
    while (true) {
        if (leser.rest(pos) < 4) return std::nullopt;  // no scan found
        if (leser.u8(pos) != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = leser.u8(pos + 1);
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9) return std::nullopt;  // end of image before any scan

        const size_t laenge = leser.u16be(pos + 2);
        if (laenge < 2 || laenge > leser.rest(pos + 2)) return std::nullopt;
        const size_t ende = pos + 2 + laenge;
        switch (marker) {
            case 0xC3: {  // lossless frame header (B.2.2)
                if (laenge < 11 || leser.u8(pos + 9) != 1) return std::nullopt;
                rahmen.praezision = leser.u8(pos + 4);
                if (rahmen.praezision < 2 || rahmen.praezision > 16) return std::nullopt;
                rahmen.zeilen = leser.u16be(pos + 5);
                rahmen.spalten = leser.u16be(pos + 7);
                break;
            }
            case 0xC0: case 0xC1: case 0xC2: case 0xC5: case 0xC6: case 0xC7:
            case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            case 0xF7:  // other processes, arithmetic coding, JPEG-LS
                return std::nullopt;
            case 0xC4:
                if (!liesHuffman(leser, pos + 4, ende, tabellen)) return std::nullopt;
                break;
            case 0xDD:  // restart interval (B.2.4.4)
                if (laenge < 4) return std::nullopt;
                intervall = leser.u16be(pos + 4);
                break;
            case 0xDA: {  // scan header (B.2.3); the first scan is the image
                if (laenge <= 7 || leser.u8(pos + 4) != 1) return std::nullopt;
                const uint8_t tdta = leser.u8(pos + 6);
                const int ss = leser.u8(pos + 7);
                const int al = leser.u8(pos + 9) & 0x0F;
                if (tdta > 63) return std::nullopt;
                const HuffmanTabelle* tabelle = tabellen[tdta >> 4].get();
                if (rahmen.spalten != breite || rahmen.zeilen != hoehe || tabelle == nullptr) return std::nullopt;
                if (intervall % rahmen.spalten != 0) return std::nullopt;
                if (ss < 1 || ss > 7 || al >= rahmen.praezision) return std::nullopt;
                // Every sample takes at least one bit of real data (the scan
                // is refused once filler is consumed), so a stream this short
                // cannot hold the image: refuse before allocating for it.
                const uint64_t n = uint64_t(breite) * uint64_t(hoehe);
                if (n / 8 > daten.size()) return std::nullopt;
                // Not zero-filled: a successful scan writes every sample.
                BildBytes aus(size_t(n) * 2);
                if (!dekodiereScan(daten, ende, *tabelle, ss, rahmen.praezision, al, rahmen.spalten,
                                   rahmen.zeilen, intervall, aus.data()))
                    return std::nullopt;
                return aus;
            }
            default:  // APPn, COM, DQT, DNL and the like
                break;
        }
        pos = ende;
    }
}

}  // namespace

std::optional<BildBytes> dekodiereJPEGLossless(std::span<const uint8_t> daten, int64_t breite,
                                               int64_t hoehe) {
    try {
        return dekodiere(daten, breite, hoehe);
    } catch (const DatenEnde&) {
        return std::nullopt;  // a read past the end: a stream cut short
    }
}

}  // namespace kavoskop
