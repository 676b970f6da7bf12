#pragma once
// One DICOM image file as the volume assembly needs it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/abbildung.hpp"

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

    // All frames' samples, little-endian, row after row, frame after frame:
    // for native files a view into the file's mapping, for compressed files
    // the decoded bytes. While `verfahren` names a compression, the
    // encapsulated fragments instead (see dekodiere and dekodiereFrame).
    // Releasing it (gibFrei) lets the file go once its slice is in the volume.
    GehalteneBytes pixel;
    enum class Verfahren { keins, rle, jpegLossless, jpeg2000, jpegLS };
    Verfahren verfahren = Verfahren::keins;
    // While compressed: the fragments' places in `pixel`, in file order, and
    // for each frame k the index of its first fragment (frameAnfang[k]; the
    // last entry is the number of fragments). A frame's stream is its
    // fragments joined.
    struct Fragment {
        std::size_t anfang = 0, laenge = 0;
    };
    std::vector<Fragment> fragmente;
    std::vector<std::size_t> frameAnfang;
    // Stored with lossy compression (JPEG 2000 with the irreversible
    // wavelet or marked lossy, JPEG-LS near-lossless).
    bool verlustbehaftet = false;
    // The file's header was read, its pixel data was not (the file ends
    // early): no image, but a file the user would miss in the volume.
    bool unvollstaendig = false;
};

}  // namespace kavoskop
