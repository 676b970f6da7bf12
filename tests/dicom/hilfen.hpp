#pragma once
// Helpers of the DICOM tests: small CT slices (the temporary folder is shared).
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/abbildung.hpp"
#include "dicom_schreiben.hpp"
#include "testhilfen.hpp"

namespace kavoskop::test {

// A copy of held bytes (a record's pixels), read through their check.
inline std::vector<uint8_t> kopieVon(const GehalteneBytes& b) {
    return b.lies([](std::span<const uint8_t> s) { return std::vector<uint8_t>(s.begin(), s.end()); });
}

// A signed 16-bit slice of rows x cols whose value at (row i, column j) is
// `basis + 100 * i + j`.
inline CTSchicht kleineSchicht(int64_t rows, int64_t cols, int16_t basis = 0) {
    CTSchicht s;
    s.rows = rows;
    s.cols = cols;
    std::vector<int16_t> w(static_cast<std::size_t>(rows * cols));
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j) w[static_cast<std::size_t>(i * cols + j)] = static_cast<int16_t>(basis + 100 * i + j);
    s.pixel = alsBytes(w);
    s.spacing = std::array<double, 2>{0.5, 0.25};
    return s;
}

// Writes `anzahl` axial slices of one series at z = 2 * k (k = 0 ...);
// slice k holds kleineSchicht values with basis 1000 * k.
inline void schreibeSerie(const std::filesystem::path& ordner, int anzahl, int64_t rows = 4, int64_t cols = 3,
                          const std::string& serie = "1.2.3.4", const std::string& praefix = "s") {
    std::filesystem::create_directories(ordner);
    for (int k = 0; k < anzahl; ++k) {
        CTSchicht s = kleineSchicht(rows, cols, static_cast<int16_t>(1000 * k));
        s.serie = serie;
        s.ipp = std::array<double, 3>{0, 0, 2.0 * k};
        s.instanz = k + 1;
        s.dicke = 2.0;
        schreibeDatei(ordner / (praefix + std::to_string(k) + ".dcm"), ctSchicht(s));
    }
}

}  // namespace kavoskop::test
