#pragma once
// Synthetic sample data: a dental cone-beam CT (air, soft tissue, upper and
// lower jaw with cortical and cancellous bone, two rows of 14 teeth with
// enamel, dentine and pulp, blur and noise) and a matching intraoral scan of
// the upper crowns, placed by a known rigid transform.
//
// The anatomy is defined in millimetres for a field of 80 x 80 x 60 mm and
// scaled uniformly with the physical field size (voxel count times voxel
// size), so a coarse and a fine grid of the same extent show the same jaw.
// Everything is deterministic for a given seed, independent of the number
// of threads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "dicom/volumen.hpp"
#include "scan/netz.hpp"

namespace kavoskop {

struct BeispielOptionen {
    int64_t nx = 320, ny = 320, nz = 240;
    double voxel = 0.25;  // mm, the same along all three axes
    uint64_t seed = 1;
    bool scan = true;     // also make the intraoral scan
    double scanRaster = 0.2;  // grid of the scan mesh (mm): about its edge length
};

// The small set for tests: 96 x 96 x 72 voxels of 0.8 mm, same anatomy, and
// a scan meshed at 0.3 mm.
BeispielOptionen kleineBeispielOptionen();

// Hounsfield-like values of the tissues before blur and noise.
namespace beispielwert {
inline constexpr int luft = -1000;
inline constexpr int weichteil = 40;
inline constexpr int zahnfleisch = 60;
inline constexpr int spongiosa = 450;  // mean; varies by about +-120
inline constexpr int kortikalis = 1500;
inline constexpr int dentin = 1800;
inline constexpr int schmelz = 2800;
inline constexpr int pulpa = 40;
}  // namespace beispielwert

// The volume in signed values (Hounsfield-like, never below -1024 because
// the files store value + 1024 unsigned), laid out like a loaded volume and
// in its frame: exactly what loading the written series gives. The window
// fields keep their defaults: callers that need them call berechneFenster().
std::shared_ptr<Volumen> erzeugeBeispielVolumen(const BeispielOptionen& o);

// A landmark: the same anatomical spot on the scan and in the volume.
struct BeispielLandmarke {
    std::string name;      // e.g. "11_Schneidekante" (FDI tooth number)
    glm::vec3 scan{0.0f};     // in the scan's own coordinates (mm)
    glm::vec3 volumen{0.0f};  // in the volume frame (mm)
};

struct BeispielScan {
    // The outer surface of the upper crowns from the cusp tips up to the
    // gum line, open at the gum, in the scan's own coordinates.
    std::shared_ptr<const Netz> netz;
    // Scan to volume: p_volumen = scanZuVolumen * (p_scan, 1) (GLM, column-major).
    glm::mat4 scanZuVolumen{1.0f};
    float winkelGrad = 0.0f;   // the turn of scanZuVolumen, in degrees
    glm::vec3 achse{0.0f, 0.0f, 1.0f};
    glm::vec3 verschiebung{0.0f};
    std::vector<BeispielLandmarke> landmarken;  // five, on different teeth
};

BeispielScan erzeugeBeispielScan(const BeispielOptionen& o);

// Signed distance-like field of the upper teeth in the volume frame (mm):
// negative inside, zero on the crown surface the scan shows.
float beispielKronenFeld(const BeispielOptionen& o, glm::vec3 pVolumen);

// What schreibeBeispiel wrote.
struct BeispielErgebnis {
    std::filesystem::path ordner;  // ZIEL/dvt
    int64_t dateien = 0;
    uint64_t bytesDVT = 0;
    uint64_t bytesScan = 0;
    std::size_t scanDreiecke = 0;
};

// Writes ZIEL/dvt/ (one DICOM file per slice, Explicit VR Little Endian,
// unsigned 16-bit samples with Rescale Intercept -1024 and Slope 1, file
// names not in slice order) and, unless o.scan is off, ZIEL/scan.stl and
// ZIEL/scan_wahr.txt. An existing ZIEL/dvt that holds only files of an
// earlier run is emptied first; one with other files is refused with a
// std::runtime_error, so no stale or foreign slice ends up in the series.
BeispielErgebnis schreibeBeispiel(const std::filesystem::path& ziel, const BeispielOptionen& o);

// Name of slice k's file (a permutation of the slice numbers by the seed).
std::string beispielDateiname(const BeispielOptionen& o, int64_t k);

// ZIEL/scan_wahr.txt read back: the matrix rows and the landmark lines;
// comment lines are skipped.
struct BeispielWahrheit {
    glm::mat4 scanZuVolumen{1.0f};
    int matrixZeilen = 0;  // "matrix:" lines read; 4 in a complete file
    std::vector<BeispielLandmarke> landmarken;
    // Per landmark its six numbers (scan x y z, volume x y z) as the file writes them.
    std::vector<std::array<std::string, 6>> landmarkenText;
};

// Reads a file written by schreibeBeispiel; a missing file gives an empty
// result, a number that does not parse a std::invalid_argument.
BeispielWahrheit liesBeispielWahrheit(const std::filesystem::path& datei);

}  // namespace kavoskop
