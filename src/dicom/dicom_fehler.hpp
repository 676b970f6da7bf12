#pragma once
// The errors of reading DICOM files and assembling a volume. what() is the
// complete German message shown to the user.
#include <stdexcept>
#include <string>

namespace kavoskop {

class DicomFehler : public std::runtime_error {
public:
    enum class Art {
        komprimiert,  // stored in a form the program does not read
        format,       // the payload is the complete message
        keineBilder,  // no DICOM slices in the folder
    };

    // `name` names the storage form, e.g. "JPEG 2000".
    static DicomFehler komprimiert(const std::string& name);
    static DicomFehler format(const std::string& meldung);
    // A file that ends before its data does (a format error); `datei` is its name.
    static DicomFehler unvollstaendig(const std::string& datei);
    static DicomFehler keineBilder();

    Art art() const noexcept { return art_; }

private:
    DicomFehler(Art art, const std::string& meldung) : std::runtime_error(meldung), art_(art) {}
    Art art_;
};

}  // namespace kavoskop
