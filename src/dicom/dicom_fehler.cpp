/*
 * Each factory pairs an error kind with a finished German message for the user, so throwing code
 * supplies only the detail that varies.
 */
#include "dicom_fehler.hpp"

namespace kavoskop {

// `name` lands in parentheses mid-sentence, so callers pass a short phrase such as "MPEG-Video".
DicomFehler DicomFehler::komprimiert(const std::string& name) {
    return DicomFehler(Art::komprimiert,
                       "Dieses DVT ist in einem Format gespeichert, das der Viewer nicht liest (" + name +
                           "). Bitte in der Röntgensoftware als unkomprimiertes DICOM exportieren.");
}

// The text is passed on unchanged, so `meldung` must already be a complete message.
DicomFehler DicomFehler::format(const std::string& meldung) { return DicomFehler(Art::format, meldung); }

DicomFehler DicomFehler::unvollstaendig(const std::string& datei) {
    // Going through format() gives this error Art::format; only its text sets it apart from a
    // damaged slice.
    return format("Eine Datei ist unvollständig (" + datei +
                  "). Vielleicht wurde sie nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.");
}

DicomFehler DicomFehler::keineBilder() {
    return DicomFehler(Art::keineBilder, "In diesem Ordner wurden keine DICOM-Schichten gefunden.");
}

}  // namespace kavoskop
