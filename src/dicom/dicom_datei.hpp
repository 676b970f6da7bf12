#pragma once
// Reading one DICOM file into a Schicht.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "dekodierung.hpp"
#include "schicht.hpp"

namespace kavoskop {

// Reads the file at `pfad`. No record when the file cannot be read, is no
// DICOM image, is cut short (outside compressed pixel data) or has a form the
// volume cannot use. Throws DicomFehler for storage forms the program does
// not read, broken encapsulated data, undecodable compressed slices and a
// file cut short while it was read. The returned record's native pixel bytes
// are a view into the file's mapping, which the record keeps alive.
std::optional<Schicht> liesDicom(const std::filesystem::path& pfad);

// The same on bytes already in memory; `name` is the file name used in
// messages. The record's `pixel` may point into `daten` (without an owner):
// the caller keeps `daten` alive as long as it uses the record.
std::optional<Schicht> liesDicom(std::span<const uint8_t> daten, std::string_view name);

// What the volume assembly reads first: the record as liesDicom gives it,
// but with compressed pixel data not yet decoded (Schicht::verfahren), and,
// for a file whose pixel data is cut short after its geometry was read
// (rows, columns, bits and samples usable), a record marked
// `unvollstaendig` without pixels instead of no record.
std::optional<Schicht> liesDicomKopf(const std::filesystem::path& pfad);
std::optional<Schicht> liesDicomKopf(std::span<const uint8_t> daten, std::string_view name);

// Decodes the compressed pixel data of a record from liesDicomKopf in place,
// all its frames (nothing to do for native data). Throws DicomFehler with the
// damaged-slice message when a stream cannot be decoded, or the
// incomplete-file message when its file was cut short while mapped.
void dekodiere(Schicht& s);

// Frame `frame` of a compressed record from liesDicomKopf, decoded, without
// changing the record (several threads may decode frames of one record at
// once). Throws like dekodiere.
BildBytes dekodiereFrame(const Schicht& s, int64_t frame);

}  // namespace kavoskop
