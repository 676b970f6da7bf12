#pragma once
// The element reader of the DICOM reader, on the program's one bounds-checked
// byte reader: a read past the end of `daten` throws DatenEnde, which
// liesDicom turns into "no record".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavoskop {

struct ElementKopf {
    uint16_t gruppe = 0;
    uint16_t element = 0;
    int64_t laenge = 0;  // -1: undefined length (FFFFFFFF)
};

// True for the value representations whose explicit header has two reserved
// bytes and a 4-byte length (PS3.5 7.1.2).
bool istLangeVR(const std::string& vr);

struct Leser {
    std::span<const uint8_t> daten;
    std::size_t pos = 0;
    bool explizit = true;

    std::size_t rest() const { return pos < daten.size() ? daten.size() - pos : 0; }
    // Unsigned 16-bit little-endian value at `offset`; throws DatenEnde beyond the end.
    uint16_t u16(std::size_t offset) const;
    // The bytes as UTF-8 (invalid sequences become U+FFFD), with spaces and
    // NULs cut from both ends; empty when the range leaves the file.
    std::string text(std::size_t offset, std::size_t laenge) const;
    // The numbers of a backslash-separated decimal value; pieces that do not
    // parse are dropped.
    std::vector<double> zahlen(std::size_t offset, std::size_t laenge) const;
    // Element header at `pos`; advances past it. Nothing if it is cut short.
    std::optional<ElementKopf> kopf();
    // Skips the content of an element of undefined length up to its
    // delimiter; false when the data ends first or nesting is deeper than 16.
    bool ueberspringe(int tiefe);
};

// Splits a decoded text value at backslashes and parses each piece.
std::vector<double> zahlenAusText(const std::string& text);

}  // namespace kavoskop
