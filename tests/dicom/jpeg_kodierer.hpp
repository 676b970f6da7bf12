#pragma once
// A small JPEG Lossless encoder (ITU-T T.81 process 14, one component) for
// the tests and the fuzz round trip. It writes what DCMTK's command line does
// not (restart intervals, chosen code lengths) and streams to damage on
// purpose. Header-only so the fuzz target can use it too.
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kavoskop::test {

struct JpegParameter {
    int praezision = 16;  // P
    int vorhersage = 1;   // Ss, 1 … 7
    int punkt = 0;        // Al: the samples are shifted right by it
    int intervall = 0;    // restart interval in samples, 0 for none
    // Code length of each category 0 … 16 (0: the category has no code).
    std::array<uint8_t, 17> laengen{2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12};
};

class BitSchreiber {
public:
    explicit BitSchreiber(std::vector<uint8_t>& aus) : aus_(aus) {}
    void schreibe(uint32_t wert, int n) {
        for (int i = n - 1; i >= 0; --i) {
            akku_ = uint8_t(static_cast<uint32_t>(akku_ << 1) | ((wert >> i) & 1));
            if (++anzahl_ == 8) leere();
        }
    }
    // Pads the last byte with 1-bits (T.81 F.1.2.3).
    void fuelleAuf() {
        while (anzahl_ != 0) schreibe(1, 1);
    }

private:
    void leere() {
        aus_.push_back(akku_);
        if (akku_ == 0xFF) aus_.push_back(0x00);  // byte stuffing
        akku_ = 0;
        anzahl_ = 0;
    }
    std::vector<uint8_t>& aus_;
    uint8_t akku_ = 0;
    int anzahl_ = 0;
};

// `samples`: X × Y values below 2^P, row after row.
inline std::vector<uint8_t> kodiereJPEGLossless(std::span<const uint16_t> samples, int X, int Y,
                                                const JpegParameter& p = {}) {
    // Canonical codes from the code lengths (T.81 annex C).
    std::array<uint32_t, 17> codes{};
    std::array<uint8_t, 16> anzahl{};
    std::vector<uint8_t> symbole;
    uint32_t code = 0;
    for (int laenge = 1; laenge <= 16; ++laenge) {
        for (int s = 0; s <= 16; ++s) {
            if (p.laengen[size_t(s)] != laenge) continue;
            codes[size_t(s)] = code++;
            ++anzahl[size_t(laenge - 1)];
            symbole.push_back(uint8_t(s));
        }
        code <<= 1;
    }

    std::vector<uint8_t> aus{0xFF, 0xD8};
    auto u16 = [&](int wert) {
        aus.push_back(uint8_t(wert >> 8));
        aus.push_back(uint8_t(wert));
    };
    u16(0xFFC3);
    u16(11);
    aus.insert(aus.end(), {uint8_t(p.praezision)});
    u16(Y);
    u16(X);
    aus.insert(aus.end(), {1, 1, 0x11, 0});
    u16(0xFFC4);
    u16(int(2 + 17 + symbole.size()));
    aus.push_back(0x00);
    aus.insert(aus.end(), anzahl.begin(), anzahl.end());
    aus.insert(aus.end(), symbole.begin(), symbole.end());
    if (p.intervall > 0) {
        u16(0xFFDD);
        u16(4);
        u16(p.intervall);
    }
    u16(0xFFDA);
    u16(8);
    aus.insert(aus.end(), {1, 1, 0x00, uint8_t(p.vorhersage), 0, uint8_t(p.punkt)});

    BitSchreiber bits(aus);
    const size_t n = size_t(X) * size_t(Y);
    std::vector<int32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = samples[i] >> p.punkt;
    int64_t ersteZeile = 0;  // first row of the current restart interval
    int restart = 0;
    for (int64_t y = 0; y < Y; ++y) {
        if (p.intervall > 0 && y > 0 && (y * X) % p.intervall == 0) {
            bits.fuelleAuf();
            u16(0xFFD0 + (restart++ & 7));
            ersteZeile = y;
        }
        for (int64_t x = 0; x < X; ++x) {
            const size_t i = size_t(y * X + x);
            int32_t vorhersage;
            if (y == ersteZeile) {
                vorhersage = x == 0 ? 1 << (p.praezision - p.punkt - 1) : v[i - 1];
            } else if (x == 0) {
                vorhersage = v[i - size_t(X)];
            } else {
                const int32_t ra = v[i - 1], rb = v[i - size_t(X)], rc = v[i - size_t(X) - 1];
                switch (p.vorhersage) {
                    case 1: vorhersage = ra; break;
                    case 2: vorhersage = rb; break;
                    case 3: vorhersage = rc; break;
                    case 4: vorhersage = ra + rb - rc; break;
                    case 5: vorhersage = ra + ((rb - rc) >> 1); break;
                    case 6: vorhersage = rb + ((ra - rc) >> 1); break;
                    default: vorhersage = (ra + rb) >> 1; break;
                }
            }
            int32_t d = (v[i] - vorhersage) & 0xFFFF;
            if (d >= 32768) d -= 65536;
            const int kategorie = d == -32768 ? 16 : int(std::bit_width(uint32_t(d < 0 ? -d : d)));
            if (p.laengen[size_t(kategorie)] == 0) throw std::invalid_argument("Kategorie ohne Code");
            bits.schreibe(codes[size_t(kategorie)], p.laengen[size_t(kategorie)]);
            if (kategorie > 0 && kategorie < 16)
                bits.schreibe(uint32_t(d < 0 ? d + (1 << kategorie) - 1 : d), kategorie);
        }
    }
    bits.fuelleAuf();
    u16(0xFFD9);
    return aus;
}

}  // namespace kavoskop::test
