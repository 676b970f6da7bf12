/*
 * Turns a voxel function into DICOM files on disk and supplies the values a loaded volume should
 * hold. schreibeSerie joins the header from kopf with the pixels from gespeichert, as one file of
 * frames or one file per slice. schicht reads the same function without mirroring, so its result
 * is in the volume's own frame. Set wert first: calling an empty std::function throws.
 */
#include "serie.hpp"

#include <algorithm>
#include <numeric>
#include <random>

#include "dicom_schreiben.hpp"

namespace kavoskop::test {

std::vector<int16_t> schicht(const Serie& s, int64_t z) {
    std::vector<int16_t> werte;
    for (int64_t y = 0; y < s.ny; ++y)
        for (int64_t x = 0; x < s.nx; ++x) werte.push_back(s.wert(x, y, z));
    return werte;
}

namespace {

// The slice as stored in the file: mirrored columns when the row direction
// points to the patient's right.
std::vector<int16_t> gespeichert(const Serie& s, int64_t z) {
    // With gespiegelt and nx = 4, stored column 0 holds x = 3 and column 3 holds x = 0.
    std::vector<int16_t> werte;
    for (int64_t y = 0; y < s.ny; ++y)
        for (int64_t j = 0; j < s.nx; ++j) werte.push_back(s.wert(s.gespiegelt ? s.nx - 1 - j : j, y, z));
    return werte;
}

CTSchicht kopf(const Serie& s) {
    CTSchicht c;
    c.rows = s.ny;
    c.cols = s.nx;
    // DICOM gives the distance between rows first, so dy comes before dx.
    c.spacing = std::array<double, 2>{s.dy, s.dx};
    c.iop = s.gespiegelt ? std::array<double, 6>{-1, 0, 0, 0, 1, 0} : std::array<double, 6>{1, 0, 0, 0, 1, 0};
    c.dicke = s.dz;
    c.serie = s.serie;
    return c;
}

}  // namespace

void schreibeSerie(const Serie& s, const std::filesystem::path& ordner) {
    std::filesystem::create_directories(ordner);
    if (s.mehrbild) {
        // This layout consults neither fehlt nor positionen: each slice becomes a frame and no ipp
        // is set.
        CTSchicht c = kopf(s);
        c.frames = s.nz;
        c.instanz = 1;
        c.sopInstanz = s.serie + ".1";
        for (int64_t z = 0; z < s.nz; ++z) {
            const auto bytes = alsBytes(gespeichert(s, z));
            c.pixel.insert(c.pixel.end(), bytes.begin(), bytes.end());
        }
        schreibeDatei(ordner / (s.praefix + ".dcm"), ctSchicht(c));
        return;
    }
    std::vector<int64_t> namen(static_cast<std::size_t>(s.nz));
    std::iota(namen.begin(), namen.end(), 0);
    std::shuffle(namen.begin(), namen.end(), std::mt19937(7));
    for (int64_t z = 0; z < s.nz; ++z) {
        if (s.fehlt && *s.fehlt == z) continue;
        CTSchicht c = kopf(s);
        if (s.positionen) c.ipp = std::array<double, 3>{0, 0, static_cast<double>(z) * s.dz};
        // Counted by slice, not by file name, so a left-out slice leaves a gap: without z = 2 the
        // numbers run 1, 2, 4.
        c.instanz = z + 1;
        c.sopInstanz = s.serie + "." + std::to_string(z + 1);
        c.pixel = alsBytes(gespeichert(s, z));
        schreibeDatei(ordner / (s.praefix + std::to_string(namen[static_cast<std::size_t>(z)])), ctSchicht(c));
    }
}

Serie rampe16x12x8() {
    Serie s;
    s.nx = 16;
    s.ny = 12;
    s.nz = 8;
    s.wert = [](int64_t x, int64_t y, int64_t z) { return static_cast<int16_t>(100 * (x + y + z)); };
    return s;
}

std::shared_ptr<Volumen> nullVolumen(double autoLo, double autoHi, double wertMax) {
    auto v = std::make_shared<Volumen>(4, 3, 2, 0.3, 0.4, 0.5);
    std::fill(v->v, v->v + v->anzahl(), int16_t{0});
    v->autoLo = autoLo;
    v->autoHi = autoHi;
    v->wertMin = -1000;
    v->wertMax = wertMax;
    return v;
}

}  // namespace kavoskop::test
