#pragma once
// Values as the command-line report prints them, and the printing itself.
// Every line of the report goes through `zeile`.
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "base/punkt.hpp"

namespace kavoskop {

// Shortest text that reads back to the same value, always with a fractional
// part: 450.0, 0.3, -5.0 (1e-05 and inf stay as they are).
std::string zahlText(double wert);
std::string zahlText(float wert);
std::string zahlText(int64_t wert);
std::string zahlText(int wert);
std::string wahrText(bool wert);                 // true / false
std::string punktText(const Punkt& p);           // Punkt(x: 1, y: 2, z: 3)
std::string vektorText(const glm::vec3& v);      // SIMD3<Float>(12.5, 40.0, -3.25)

// printf-style fixed decimals with a decimal comma, as the panel and some
// report lines show lengths: kommaText(12.345, 1) = "12,3".
std::string kommaText(double wert, int nachkommastellen);

// Writes one line (a line feed is added) to standard output and flushes it,
// so the report is complete however the process ends.
void zeile(std::string_view text);

}  // namespace kavoskop
