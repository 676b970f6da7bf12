#pragma once
// One DICOM image file as the volume assembly needs it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kavoskop {

// Plain value record; every field keeps its default when the file lacks the
// element.
struct Schicht {
    int64_t rows = 0;         // (0028,0010)
    int64_t cols = 0;         // (0028,0011)
    int64_t bits = 16;        // (0028,0100) bits allocated, 8 or 16
    int64_t gespeichert = 0;  // (0028,0101) bits stored
    int64_t samples = 1;      // (0028,0002)
    int64_t frames = 1;       // (0028,0008), at least 1
    int64_t instanz = 0;      // (0020,0013)
    bool vorzeichen = false;  // (0028,0103) == 1
    bool hatInstanz = false;  // (0020,0013) present
    double slope = 1.0;       // (0028,1053), 0 replaced by 1
    double inter = 0.0;       // (0028,1052)
    double dicke = 0.0;       // (0018,0050)
    double abstand = 0.0;     // (0018,0088)
    std::vector<double> spacing;  // (0028,0030) row spacing, column spacing
    std::vector<double> ipp;      // (0020,0032)
    std::vector<double> iop;      // (0020,0037) row cosines, column cosines
    std::string serie;            // (0020,000E)
    std::string datei;            // file name, for messages

    // All frames' samples, little-endian, row after row, frame after frame.
    // For native files a view into the file's mapping, for compressed files
    // the decoded bytes; `speicher` keeps whichever alive. Dropping `speicher`
    // (and the view) releases the file once its slice is in the volume.
    std::span<const uint8_t> pixel;
    std::shared_ptr<const void> speicher;

    void gibPixelFrei() {
        pixel = {};
        speicher.reset();
    }
};

}  // namespace kavoskop
