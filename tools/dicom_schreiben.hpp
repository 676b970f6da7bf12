#pragma once
// A small DICOM writer for test fixtures and the sample data: data sets of
// elements in explicit or implicit VR little endian, with or without the
// preamble and file meta group, sequences and items of undefined length, and
// encapsulated pixel data from given fragments.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavoskop {

namespace ts {
inline constexpr const char* implizit = "1.2.840.10008.1.2";
inline constexpr const char* explizit = "1.2.840.10008.1.2.1";
inline constexpr const char* rle = "1.2.840.10008.1.2.5";
inline constexpr const char* jpegLossless = "1.2.840.10008.1.2.4.70";
inline constexpr const char* jpegLossless57 = "1.2.840.10008.1.2.4.57";
}  // namespace ts

// Builds the bytes of a data set element by element, in call order (the
// caller keeps tags ascending where a reader cares).
class DicomSchreiber {
public:
    explicit DicomSchreiber(bool explizit = true) : explizit_(explizit) {}

    // An element with the given value bytes; odd lengths are padded with
    // `fuell` (the standard's space for texts, NUL for UIDs and binary data).
    DicomSchreiber& element(uint16_t gruppe, uint16_t element, std::string_view vr,
                            std::span<const uint8_t> wert, uint8_t fuell = 0);
    // A text value (AE, CS, DA, DS, IS, LO, SH, UI, ...): UIs padded with NUL,
    // everything else with a space.
    DicomSchreiber& text(uint16_t gruppe, uint16_t element, std::string_view vr, std::string_view wert);
    // Numbers as a DS or IS text, joined by backslashes.
    DicomSchreiber& zahlen(uint16_t gruppe, uint16_t element, std::string_view vr,
                           std::span<const double> werte);
    DicomSchreiber& us(uint16_t gruppe, uint16_t element, uint16_t wert);
    DicomSchreiber& ul(uint16_t gruppe, uint16_t element, uint32_t wert);

    // A raw element header with an explicit 32-bit length (FFFFFFFF for
    // undefined), for sequences, items and broken test data.
    DicomSchreiber& kopf(uint16_t gruppe, uint16_t element, std::string_view vr, uint32_t laenge);
    DicomSchreiber& sequenzAnfang(uint16_t gruppe, uint16_t element);  // SQ, undefined length
    DicomSchreiber& itemAnfang();                                      // item, undefined length
    DicomSchreiber& itemEnde();                                        // (FFFE,E00D)
    DicomSchreiber& sequenzEnde();                                     // (FFFE,E0DD)

    // (7FE0,0010) of undefined length: an item with the offset table (may be
    // empty), one item per fragment, the sequence delimiter.
    DicomSchreiber& gekapselt(const std::vector<std::vector<uint8_t>>& fragmente,
                              std::span<const uint8_t> offsetTabelle = {});
    // Bytes appended as they are.
    DicomSchreiber& roh(std::span<const uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return daten_; }

private:
    void u16(uint16_t w);
    void u32(uint32_t w);
    bool explizit_;
    std::vector<uint8_t> daten_;
};

// Prepends the 128-byte preamble, "DICM" and a file meta group naming the
// transfer syntax (and the SOP class and instance of the data set).
std::vector<uint8_t> mitMeta(std::span<const uint8_t> datensatz, std::string_view transferSyntax,
                             std::string_view sopKlasse = "1.2.840.10008.5.1.4.1.1.2",
                             std::string_view sopInstanz = "1.2.826.0.1.3680043.2.1125.1");

// A CT slice as the reader's tests and the sample data need it. Absent
// optionals are left out of the file.
struct CTSchicht {
    int64_t rows = 0, cols = 0;
    int bits = 16;                 // bits allocated, 8 or 16
    std::optional<int> gespeichert;  // bits stored; default: bits
    bool vorzeichen = true;
    std::optional<double> slope, inter;
    std::optional<std::array<double, 3>> ipp;
    std::optional<std::array<double, 6>> iop = std::array<double, 6>{1, 0, 0, 0, 1, 0};
    std::optional<std::array<double, 2>> spacing;  // row spacing, column spacing
    std::optional<double> dicke;
    std::optional<double> abstand;
    std::optional<int64_t> instanz;
    std::optional<int64_t> frames;  // (0028,0008) written when present
    std::string serie = "1.2.826.0.1.3680043.2.1125.7";
    std::string sopInstanz = "1.2.826.0.1.3680043.2.1125.7.1";
    std::vector<uint8_t> pixel;     // little-endian samples, as they go into the file
    bool explizit = true;
    bool meta = true;                            // preamble and meta group
    std::string transferSyntax;                  // default: implicit or explicit by `explizit`
    std::vector<std::vector<uint8_t>> fragmente;  // when set: encapsulated pixel data
    std::vector<uint8_t> offsetTabelle;           // its basic offset table (may be empty)
};

std::vector<uint8_t> ctSchicht(const CTSchicht& s);

// 16-bit samples as little-endian bytes.
std::vector<uint8_t> alsBytes(std::span<const int16_t> werte);
std::vector<uint8_t> alsBytes(std::span<const uint16_t> werte);

// Writes the bytes to `pfad` (creating or replacing it); throws
// std::runtime_error when that fails.
void schreibeDatei(const std::filesystem::path& pfad, std::span<const uint8_t> bytes);

}  // namespace kavoskop
