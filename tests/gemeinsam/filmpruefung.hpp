#pragma once
// Films read back with FFmpeg's own tools from Debian: the stream's facts as
// ffprobe reports them, every frame's key-frame flag, and the decoded frames
// as BGRA bytes from the ffmpeg command line, to compare with images drawn
// in process.
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kavoskop::test {

// Standard output of a shell command (binary-safe).
inline std::string ausgabeVon(const std::string& befehl) {
    std::string aus;
    FILE* rohr = ::popen(befehl.c_str(), "r");
    if (rohr == nullptr) return aus;
    char puffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, rohr)) > 0) aus.append(puffer, n);
    ::pclose(rohr);
    return aus;
}

inline std::string inHochkommas(const std::filesystem::path& pfad) { return "'" + pfad.string() + "'"; }

struct FilmDaten {
    std::string codec, profil, pixelformat, bildrate;  // e.g. "h264", "High", "yuv420p", "25/1"
    int breite = 0, hoehe = 0;
    int64_t bilder = -1;           // frames decoded by ffprobe (-count_frames)
    int64_t schluesselbilder = -1; // frames flagged key_frame=1 by -show_frames
    int64_t alleBilder = -1;       // frames listed by -show_frames
};

// What ffprobe finds in the first video stream of `film`; empty fields when
// it cannot read the file.
inline FilmDaten liesFilm(const std::filesystem::path& film) {
    std::map<std::string, std::string> werte;
    std::istringstream zeilen(ausgabeVon(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,nb_read_frames "
        "-of default=noprint_wrappers=1 " + inHochkommas(film) + " 2>/dev/null"));
    for (std::string zeile; std::getline(zeilen, zeile);) {
        const auto gleich = zeile.find('=');
        if (gleich != std::string::npos) werte[zeile.substr(0, gleich)] = zeile.substr(gleich + 1);
    }
    FilmDaten d;
    d.codec = werte["codec_name"];
    d.profil = werte["profile"];
    d.pixelformat = werte["pix_fmt"];
    d.bildrate = werte["r_frame_rate"];
    const auto zahl = [&](const char* name) -> int64_t {
        try {
            return std::stoll(werte.at(name));
        } catch (...) {
            return -1;
        }
    };
    d.breite = static_cast<int>(zahl("width"));
    d.hoehe = static_cast<int>(zahl("height"));
    d.bilder = zahl("nb_read_frames");

    std::istringstream bilder(ausgabeVon("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame "
                                         "-of csv=p=0 " + inHochkommas(film) + " 2>/dev/null"));
    int64_t alle = 0, schluessel = 0;
    for (std::string zeile; std::getline(bilder, zeile);) {
        if (zeile.empty()) continue;
        ++alle;
        if (zeile.starts_with("1")) ++schluessel;
    }
    d.alleBilder = alle;
    d.schluesselbilder = schluessel;
    return d;
}

// The film is H.264 High in 4:2:0 of w x h with `bilder` frames, each a key
// frame, at `rate` ("25/1").
inline void erwarteFilm(const std::filesystem::path& film, int w, int h, int64_t bilder, const std::string& rate) {
    SCOPED_TRACE(film.filename().string());
    const FilmDaten d = liesFilm(film);
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.profil, "High");
    EXPECT_EQ(d.pixelformat, "yuv420p");
    EXPECT_EQ(d.breite, w);
    EXPECT_EQ(d.hoehe, h);
    EXPECT_EQ(d.bilder, bilder);
    EXPECT_EQ(d.schluesselbilder, bilder);
    EXPECT_EQ(d.bildrate, rate);
}

// Every frame of `film` decoded by the ffmpeg command line to w x h BGRA
// pixels, frame after frame.
inline std::vector<std::vector<uint8_t>> entpackeFilm(const std::filesystem::path& film, int w, int h) {
    const std::string roh = ausgabeVon("ffmpeg -v error -i " + inHochkommas(film) +
                                       " -f rawvideo -pix_fmt bgra - 2>/dev/null");
    const auto groesse = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    std::vector<std::vector<uint8_t>> bilder;
    for (std::size_t i = 0; groesse > 0 && i + groesse <= roh.size(); i += groesse)
        bilder.emplace_back(roh.begin() + static_cast<std::ptrdiff_t>(i),
                            roh.begin() + static_cast<std::ptrdiff_t>(i + groesse));
    return bilder;
}

// BGRA bytes of an image (blue, green, red, 255 per pixel, rows top first).
inline std::vector<uint8_t> bgraVon(const QImage& bild) {
    const QImage b = bild.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(b.width()) * static_cast<std::size_t>(b.height()) * 4);
    for (int y = 0; y < b.height(); ++y) {
        const auto* zeile = b.constScanLine(y);
        bytes.insert(bytes.end(), zeile, zeile + static_cast<std::ptrdiff_t>(b.width()) * 4);
    }
    return bytes;
}

// Peak signal-to-noise ratio in dB over the blue, green and red bytes of two
// BGRA images of equal size; infinity when they are equal.
inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double summe = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        summe += d * d;
        ++n;
    }
    if (summe == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (summe / static_cast<double>(n)));
}

}  // namespace kavoskop::test
