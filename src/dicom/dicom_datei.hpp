#pragma once
// Reading one DICOM file into a Schicht.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "schicht.hpp"

namespace kavoskop {

// Reads the file at `pfad`. No record when the file cannot be read, is no
// DICOM image, is cut short (outside compressed pixel data) or has a form the
// volume cannot use. Throws DicomFehler for storage forms the program does
// not read, broken encapsulated data and undecodable compressed slices.
// The returned record's native pixel bytes are a view into the file's
// mapping, which the record keeps alive.
std::optional<Schicht> liesDicom(const std::filesystem::path& pfad);

// The same on bytes already in memory; `name` is the file name used in
// messages. The record's `pixel` may point into `daten` (`speicher` is then
// empty): the caller keeps `daten` alive as long as it uses the record.
std::optional<Schicht> liesDicom(std::span<const uint8_t> daten, std::string_view name);

}  // namespace kavoskop
