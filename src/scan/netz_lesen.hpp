#pragma once
// Reading surface scans: binary and text STL, text and binary little-endian
// PLY. The readers take the whole file's bytes and give a complete mesh or
// nothing, never a partial one; every count is checked against the size of
// the data before anything is allocated.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "scan/netz.hpp"

namespace kavoskop {

// The user-visible messages of a failed load.
inline constexpr const char* kNetzZuGross = "Die Datei ist zu groß (über 800 MB).";
inline constexpr const char* kNetzNichtLesbar = "Die Datei ließ sich nicht lesen.";
inline constexpr const char* kNetzKeinFormat = "Das ist keine lesbare STL- oder PLY-Datei mit Dreiecken.";
inline constexpr const char* kNetzKoordinaten = "Die Datei enthält ungültige Koordinaten.";

// Loads the scan file at `pfad` (memory-mapped where the system allows).
// Throws NetzFehler with one of the messages above.
std::shared_ptr<const Netz> ladeNetz(const std::filesystem::path& pfad);

// Steps of ladeNetz after the file is in memory: picks the reader by the
// first bytes ("ply" → PLY, else binary STL, then text STL) and checks the
// result. Throws NetzFehler(kNetzKeinFormat or kNetzKoordinaten).
Netz leseNetz(std::span<const uint8_t> daten);

// Binary STL: count at byte 80 (1 … 12,000,000), 84 + 50 n bytes plus at most
// 1023 trailing bytes; three new points per triangle.
std::optional<Netz> leseSTLBinaer(std::span<const uint8_t> daten);
// Text STL: every line beginning with "vertex" must have numbers as its 2nd to
// 4th space-separated words and gives a point, and every facet ("facet" …
// "endfacet") must hold exactly three; otherwise nothing. Other lines are
// ignored. Needs a multiple of 3 points, at least 3 and at most 36,000,000;
// files of 600,000,000 bytes or more give nothing.
std::optional<Netz> leseSTLText(std::span<const uint8_t> daten);
// PLY in text or binary little-endian form: the vertex element's x, y, z and
// the face element's corner list, polygons of 3 … 64 corners split as fans.
std::optional<Netz> lesePLY(std::span<const uint8_t> daten);

}  // namespace kavoskop
