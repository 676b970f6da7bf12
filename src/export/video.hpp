#pragma once
// The H.264 writer behind both films: frames pulled one at a time from a
// filler, converted from BGRA to YUV 4:2:0 and encoded as H.264 High profile
// in an MP4 file. This file and video.cpp are the program's only contact
// with FFmpeg.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace kavoskop {

// A film that could not be written. what() is the message for the user:
// "Der Film konnte nicht geschrieben werden. " followed by text() (which may
// be empty).
class FilmFehler : public std::runtime_error {
public:
    explicit FilmFehler(const std::string& text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Texts of FilmFehler raised by the writer and the films.
namespace filmText {
inline const char* const keineMP4 = "Das Ziel ist keine MP4-Datei.";
inline const char* const keinBild = "Die Grafikkarte hat kein Bild geliefert.";
inline const char* const kein3D = "Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung.";
}  // namespace filmText

// The frame the filler draws into: w x h pixels of 8-bit blue, green, red and
// an ignored fourth byte, top row first, `zeilenBytes` (at least 4 * w)
// between the starts of two rows.
struct Bildpuffer {
    std::uint8_t* daten = nullptr;
    std::ptrdiff_t zeilenBytes = 0;
    int w = 0, h = 0;
};

// Draws frame i (0 .. bilder - 1) into the buffer; fails by throwing.
using Bildfueller = std::function<void(int64_t i, const Bildpuffer& puffer)>;

// Writes `bilder` frames of w x h pixels at `fps` frames per second to the
// MP4 file `nach`: H.264 High profile, automatic level, 16 Mbit/s on
// average, every frame a key frame, frame i shown at i / fps (time base
// 1 / fps), BT.709 limited range. After frame i is encoded, `fortschritt`
// (if set) gets (i + 1) / bilder. The filler and `fortschritt` run on the
// calling thread, the filler one frame ahead: it draws frame i + 1 while
// frame i is converted and encoded on a thread of the writer's own.
//
// Destination: if something exists at `nach` it must be a regular file whose
// extension is mp4 in any case, else FilmFehler "Das Ziel ist keine
// MP4-Datei." before anything is written. A path that does not exist is
// taken whatever its extension. The film is written to a temporary file in
// the target's folder and renamed over the target only when complete, so
// after any failure (the filler's, the encoder's, a full disk) no new file
// is left and an earlier file at `nach` is unchanged; a replaced file's
// permission bits carry over.
//
// Failures: the filler's own exception propagates unchanged; everything else
// is FilmFehler with FFmpeg's description of the error or the system's reason
// in German (systemGrund); w and h must be even and positive and at most
// `groessteFilmseite`, bilder and fps at least 1.
void schreibeVideo(int w, int h, int64_t bilder, int32_t fps, const std::filesystem::path& nach,
                   const std::function<void(double)>& fortschritt, const Bildfueller& fuelle);

// Frames larger than this on either side are refused before anything is
// written: H.264 levels end far below it, and the encoder's own refusal would
// only say "Invalid argument".
inline constexpr int64_t groessteFilmseite = 16384;
// Throws FilmFehler "… Der Film wäre mit {w} × {h} Pixeln zu groß; möglich
// sind höchstens 16384 Pixel je Seite." for a larger frame.
void pruefeFilmgroesse(int64_t w, int64_t h);

// Copies tightly packed BGRA rows (4 * w bytes each, top row first) into the
// buffer, honouring its own row length. `bgra` must hold 4 * w * h bytes and
// the buffer be at least w x h.
void fuelle(std::span<const std::uint8_t> bgra, const Bildpuffer& puffer, int w, int h);

}  // namespace kavoskop
