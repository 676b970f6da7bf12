/*
 * Makes the inputs of the decoder tests and runs external programs on them. ctPixel computes the
 * samples, schreibeQuelle puts them into an uncompressed slice file and hands the same bytes back
 * for comparison, and the command functions all end in std::system. Paths and words go into single
 * quotes for the shell, so they must not contain one themselves.
 */
#include "dekoder_hilfe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "dicom_schreiben.hpp"

namespace kavoskop::test {

std::vector<uint8_t> liesDatei(const std::filesystem::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    if (!datei) throw std::runtime_error("nicht lesbar: " + pfad.string());
    return {std::istreambuf_iterator<char>(datei), {}};
}

bool fuehreAus(const std::string& befehl) { return std::system(befehl.c_str()) == 0; }

bool fuehreAus(const std::vector<std::string>& befehle, const std::filesystem::path& ordner) {
    const auto liste = ordner / "befehle.txt";
    {
        // The inner block closes the list, and so flushes it, before xargs reads it.
        std::ofstream datei(liste);
        for (const auto& b : befehle) datei << b << '\n';
    }
    // With -d each line is one argument and its quotes reach sh untouched; xargs returns a nonzero
    // status if one of the commands failed.
    return fuehreAus("xargs -d '\\n' -P 2 -I{} sh -c {} < '" + liste.string() + "'");
}

bool fixtures(const std::vector<std::vector<std::string>>& jobs) {
    std::string befehl = std::string("'") + KAVOSKOP_PYTHON + "' '" + KAVOSKOP_QUELLE +
                         "/tests/dicom/dekoder_fixtures.py'";
    for (const auto& job : jobs) {
        for (const auto& wort : job) befehl += " '" + wort + "'";
        befehl += " ';'";
    }
    return fuehreAus(befehl);
}

std::vector<uint8_t> ctPixel(int bits, int gespeichert, bool vorzeichen, int breite, int hoehe, unsigned saat) {
    std::mt19937 zufall(saat);
    std::normal_distribution<double> rauschen(0.0, 0.04);
    std::uniform_real_distribution<double> gleich(0.0, 1.0);
    // 12 stored bits give -2048..2047 when signed and 0..4095 when unsigned.
    const int64_t lo = vorzeichen ? -(int64_t(1) << (gespeichert - 1)) : 0;
    const int64_t hi = vorzeichen ? (int64_t(1) << (gespeichert - 1)) - 1 : (int64_t(1) << gespeichert) - 1;
    std::vector<uint8_t> aus;
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x) {
            const double r = std::hypot((x - breite / 2.0) / (breite / 2.0), (y - hoehe / 2.0) / (hoehe / 2.0));
            double wert = (r < 0.8 ? 0.45 : 0.05) + (r > 0.55 && r < 0.7 ? 0.35 : 0.0) + 0.03 * x / breite +
                          rauschen(zufall);
            if (y == 0 || y == hoehe - 1) wert = gleich(zufall);
            // The noise can push a value past either end, so it is clamped before it is narrowed.
            int64_t w = std::clamp(int64_t(std::lround(double(lo) + wert * double(hi - lo))), lo, hi);
            // With 12 signed bits this row alternates between -2048 and 0, the next one between
            // 2047 and -2048.
            if (y == 1) w = x % 2 ? lo + (int64_t(1) << (gespeichert - 1)) : lo;
            if (y == 2) w = x % 2 ? lo : hi;
            aus.push_back(uint8_t(w));
            if (bits == 16) aus.push_back(uint8_t(uint16_t(w) >> 8));
        }
    return aus;
}

std::vector<uint8_t> schreibeQuelle(const std::filesystem::path& pfad, int bits, int gespeichert, bool vorzeichen,
                                    int breite, int hoehe, unsigned saat) {
    CTSchicht s;
    s.rows = hoehe;
    s.cols = breite;
    s.bits = bits;
    s.gespeichert = gespeichert;
    s.vorzeichen = vorzeichen;
    s.spacing = std::array<double, 2>{0.25, 0.25};
    s.ipp = std::array<double, 3>{0, 0, 0};
    s.instanz = 1;
    s.pixel = ctPixel(bits, gespeichert, vorzeichen, breite, hoehe, saat);
    schreibeDatei(pfad, ctSchicht(s));
    return s.pixel;
}

std::vector<uint16_t> alsSamples(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> samples(bytes.size() / 2);
    // The shift binds tighter than the or: bytes 34 12 (hex) give 0x1234. An odd last byte is
    // dropped.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

}  // namespace kavoskop::test
