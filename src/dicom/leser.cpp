/*
 * Decodes DICOM element headers and turns element values into text and numbers. `kopf` reads the
 * header at `pos` and leaves `pos` on the first byte of the value; the caller then has to move
 * past the content, with `ueberspringe` when the length is -1. `text`, `zahlen` and `u16` take
 * absolute offsets and leave `pos` alone. Numbers pass through `text`, which trims and cleans the
 * bytes, before `zahlenAusText` splits and parses them.
 */
#include "leser.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "base/byte_leser.hpp"

namespace kavoskop {

bool istLangeVR(const std::string& vr) {
    static constexpr std::array<std::string_view, 13> lang = {
        "OB", "OW", "OF", "SQ", "UT", "UN", "OD", "OL", "UC", "UR", "OV", "SV", "UV"};
    for (auto l : lang)
        if (vr == l) return true;
    return false;
}

uint16_t Leser::u16(std::size_t offset) const { return ByteLeser(daten).u16(offset); }

namespace {

// Appends the bytes as UTF-8, replacing each invalid sequence by U+FFFD.
void alsUtf8(std::span<const uint8_t> b, std::string& aus) {
    static constexpr char ersatz[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < b.size()) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            aus.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t n = 0;
        uint32_t min = 0;
        // `min` is the smallest code point that needs this length and exposes overlong forms: E0
        // 80 80 decodes to 0, below 0x800.
        if (c >= 0xC2 && c <= 0xDF) n = 1, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, min = 0x10000;
        else {
            aus += ersatz;
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for n = 1, 2 or
        // 3.
        uint32_t cp = c & (0x3F >> n);
        std::size_t k = 1;
        for (; k <= n && i + k < b.size(); ++k) {
            if ((b[i + k] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        if (k <= n || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // A maximal invalid prefix counts as one sequence.
            aus += ersatz;
            // `k` counts the lead byte and the continuation bytes accepted, so the byte that broke
            // the sequence is examined again: E2 41 gives U+FFFD, then "A".
            i += k;
            continue;
        }
        aus.append(reinterpret_cast<const char*>(&b[i]), n + 1);
        i += n + 1;
    }
}

}  // namespace

std::string Leser::text(std::size_t offset, std::size_t laenge) const {
    const ByteLeser leser(daten);
    if (laenge == 0 || !leser.passt(offset, laenge)) return {};
    auto b = leser.teil(offset, laenge);
    std::size_t a = 0, e = b.size();
    while (a < e && (b[a] == ' ' || b[a] == 0)) ++a;
    while (e > a && (b[e - 1] == ' ' || b[e - 1] == 0)) --e;
    std::string aus;
    aus.reserve(e - a);
    alsUtf8(b.subspan(a, e - a), aus);
    return aus;
}

std::vector<double> zahlenAusText(const std::string& text) {
    std::vector<double> aus;
    std::size_t a = 0;
    // `a` may equal the size after a trailing backslash; that last piece is empty and adds
    // nothing.
    while (a <= text.size()) {
        std::size_t e = text.find('\\', a);
        if (e == std::string::npos) e = text.size();
        std::string_view stueck(text.data() + a, e - a);
        auto weiss = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!stueck.empty() && weiss(stueck.front())) stueck.remove_prefix(1);
        while (!stueck.empty() && weiss(stueck.back())) stueck.remove_suffix(1);
        // from_chars takes no leading '+'.
        if (stueck.size() > 1 && stueck.front() == '+' && stueck[1] != '-' && stueck[1] != '+')
            stueck.remove_prefix(1);
        if (!stueck.empty()) {
            double wert = 0;
            auto [ende, fehler] = std::from_chars(stueck.data(), stueck.data() + stueck.size(), wert);
            // Dropped pieces leave no gap: "1\x\3" yields two numbers, so an index need not match
            // the position in the text.
            if (fehler == std::errc() && ende == stueck.data() + stueck.size()) aus.push_back(wert);
        }
        a = e + 1;
    }
    return aus;
}

std::vector<double> Leser::zahlen(std::size_t offset, std::size_t laenge) const {
    return zahlenAusText(text(offset, laenge));
}

std::optional<ElementKopf> Leser::kopf() {
    if (rest() < 8) return std::nullopt;
    ElementKopf k;
    k.gruppe = u16(pos);
    k.element = u16(pos + 2);
    uint32_t laenge = 0;
    bool vierBytes = true;
    // Elements of group FFFE (items and delimiters) carry no VR even in explicit encoding.
    if (k.gruppe != 0xFFFE && explizit) {
        const std::string vr = text(pos + 4, 2);
        if (!istLangeVR(vr)) {
            laenge = u16(pos + 6);
            vierBytes = false;
            pos += 8;
        } else {
            // `pos` has not moved yet, so a header cut short leaves it at the element's start.
            if (rest() < 12) return std::nullopt;
            laenge = u16(pos + 8) + 65536u * u16(pos + 10);
            pos += 12;
        }
    } else {
        laenge = u16(pos + 4) + 65536u * u16(pos + 6);
        pos += 8;
    }
    k.laenge = (vierBytes && laenge == 0xFFFFFFFFu) ? -1 : static_cast<int64_t>(laenge);
    return k;
}

bool Leser::ueberspringe(int tiefe) {
    if (tiefe > 15) return false;
    for (;;) {
        auto k = kopf();
        if (!k) return false;
        // Either delimiter ends the current level, whichever kind opened it.
        if (k->gruppe == 0xFFFE && (k->element == 0xE00D || k->element == 0xE0DD)) return true;
        if (k->laenge >= 0) {
            // Checked before the addition, so `pos` cannot run past the end of `daten`.
            if (static_cast<uint64_t>(k->laenge) > rest()) return false;
            pos += static_cast<std::size_t>(k->laenge);
        } else if (!ueberspringe(tiefe + 1)) {
            return false;
        }
    }
}

}  // namespace kavoskop
