#pragma once
// Writing an image as a PNG file.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QImage>

namespace kavoskop {

// An image that could not be made or written. what() is the message for the
// user: "Das Bild konnte nicht gespeichert werden." followed, after a space,
// by the reason when one is known.
class BildFehler : public std::runtime_error {
public:
    explicit BildFehler(const std::string& grund = {});
};

// Images of more than this many bytes (4 per pixel) are refused before they
// are made: memory for the image and its encoding would run short long before
// the PNG format's own limits.
inline constexpr int64_t groessteBildBytes = int64_t{1} << 30;
// Throws BildFehler "… Das Bild wäre mit {w} × {h} Pixeln zu groß." when a
// w x h image would pass that bound.
void pruefeBildgroesse(int64_t w, int64_t h);

// Encodes `bild` as PNG in memory and writes it to `ziel` through the atomic
// byte-path writer (schreibeAtomar): the path is taken byte for byte (a
// folder or name that is not UTF-8 works), the file appears complete or not
// at all, an existing file stays untouched when writing fails, and a symbolic
// link at `ziel` is replaced by the file. Throws BildFehler with the reason
// (an empty image, an image too large for PNG, the system's reason in
// German).
void speicherePNG(const QImage& bild, const std::filesystem::path& ziel);

// The same for callers that need no reason: false on failure.
bool schreibePNG(const QImage& bild, const std::filesystem::path& ziel);

}  // namespace kavoskop
