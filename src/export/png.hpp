#pragma once
// Writing an image as a PNG file.
#include <filesystem>

#include <QImage>

namespace kavoskop {

// Writes `bild` as one PNG file at `ziel`, atomically: the file appears
// complete or not at all, and an existing file stays untouched when writing
// fails. False when the image is empty or the file cannot be written.
bool schreibePNG(const QImage& bild, const std::filesystem::path& ziel);

}  // namespace kavoskop
