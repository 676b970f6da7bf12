#pragma once
// Pieces shared by the film tests: a small volume whose slices differ along
// every axis, a cheap frame filler, file bytes and folder listings.
#include <cmath>
#include <exception>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export/video.hpp"
#include "filmpruefung.hpp"
#include "gpu_hilfe.hpp"

namespace kavoskop::test {

// 48 x 40 x 30 voxels of 0.5 x 0.6 x 0.7 mm; smooth waves along x and y and
// a ramp along z, so any two slices of any plane look different.
inline std::shared_ptr<Volumen> wellen() {
    return volumen(48, 40, 30, 0.5, 0.6, 0.7, [](int64_t x, int64_t y, int64_t z) {
        const double w = 500 * std::sin(static_cast<double>(x) / 4.0) + 400 * std::cos(static_cast<double>(y) / 3.0) +
                         45.0 * static_cast<double>(z);
        return static_cast<int16_t>(std::lround(w));
    });
}

// A frame that changes from frame to frame: a diagonal gradient moved by i.
inline void verlauf(int64_t i, const Bildpuffer& p) {
    for (int y = 0; y < p.h; ++y) {
        uint8_t* zeile = p.daten + static_cast<std::ptrdiff_t>(y) * p.zeilenBytes;
        for (int x = 0; x < p.w; ++x) {
            const auto g = static_cast<uint8_t>((x + y + 8 * i) & 0xff);
            zeile[4 * x] = g;
            zeile[4 * x + 1] = static_cast<uint8_t>(255 - g);
            zeile[4 * x + 2] = static_cast<uint8_t>(y * 4);
            zeile[4 * x + 3] = 255;
        }
    }
}

// The text of the FilmFehler `fehler` holds, or a description of what else it is.
inline std::string filmFehlerText(const std::exception_ptr& fehler) {
    if (!fehler) return "(kein Fehler)";
    try {
        std::rethrow_exception(fehler);
    } catch (const FilmFehler& f) {
        return f.text();
    } catch (const std::exception& e) {
        return std::string("anderer Fehler: ") + e.what();
    }
}

// The FilmFehler text of what `arbeit` throws.
inline std::string filmFehlerText(const std::function<void()>& arbeit) {
    try {
        arbeit();
    } catch (...) {
        return filmFehlerText(std::current_exception());
    }
    return filmFehlerText(std::exception_ptr());
}

inline std::string dateiInhalt(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

inline void schreibeText(const std::filesystem::path& pfad, const std::string& text) {
    std::ofstream(pfad, std::ios::binary) << text;
}

inline std::set<std::string> namenIn(const std::filesystem::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) namen.insert(e.path().filename().string());
    return namen;
}

}  // namespace kavoskop::test
