#pragma once
// Small DICOM series for the tests of the program shell, written with the
// fixture writer: a volume given voxel by voxel in the volume frame (x toward
// the patient's left, y posterior, z superior), stored as the files of one
// acquisition in one of several layouts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dicom/volumen.hpp"


namespace kavoskop::test {

struct Serie {
    int64_t nx = 4, ny = 4, nz = 30;
    double dx = 0.5, dy = 0.25, dz = 0.75;  // exact in binary, so the report shows them plainly
    std::function<int16_t(int64_t x, int64_t y, int64_t z)> wert;
    // Row direction (-1, 0, 0): columns stored mirrored and the slice normal
    // pointing down, so the loader must mirror and reverse.
    bool gespiegelt = false;
    // Without (0020,0032): ordered by instance number.
    bool positionen = true;
    // A slice left out in the middle.
    std::optional<int64_t> fehlt;
    // All slices as frames of one file.
    bool mehrbild = false;
    std::string serie = "1.2.826.0.1.3680043.2.1125.7";
    std::string praefix = "bild";
};

// 16 x 12 x 8 voxels (default spacing) whose value 100 (x + y + z) rises
// along every axis: a small volume the GPU path takes.
Serie rampe16x12x8();

// 4 x 3 x 2 voxels of 0 (0.3 x 0.4 x 0.5 mm) carrying the given window
// values as if computed on loading: for the model's rules without a file.
std::shared_ptr<Volumen> nullVolumen(double autoLo, double autoHi, double wertMax = 3000);

// Writes the files into `ordner` (created if needed) under shuffled names,
// so the order of names is not the order of the slices.
void schreibeSerie(const Serie& s, const std::filesystem::path& ordner);

// Values of slice z as the volume holds them (x fastest).
std::vector<int16_t> schicht(const Serie& s, int64_t z);

}  // namespace kavoskop::test
