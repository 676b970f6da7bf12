/*
 * Turns an errno value, such as code().value() of the std::system_error from schreibeAtomar, into
 * a German sentence to show the user.
 */
#include "base/systemgrund.hpp"

#include <cerrno>
#include <system_error>

namespace kavoskop {

std::string systemGrund(int fehler) {
    switch (fehler) {
    case ENOSPC: return "Auf dem Datenträger ist kein Platz mehr frei.";
    case EDQUOT: return "Das Speicherkontingent auf diesem Datenträger ist aufgebraucht.";
    case EROFS: return "Der Datenträger ist nur zum Lesen eingebunden.";
    case EACCES:
    case EPERM: return "Keine Berechtigung für diesen Ort.";
    case EISDIR: return "Das Ziel ist ein Ordner.";
    case ENOENT: return "Der Ordner oder die Datei existiert nicht.";
    case ENOTDIR: return "Ein Teil des Pfads ist kein Ordner.";
    case ENOMEM: return "Der Arbeitsspeicher reicht nicht.";
    case EFBIG: return "Die Datei wäre zu groß für diesen Datenträger.";
    // Codes without a sentence above, such as the EIO schreibeAtomar throws when write returns 0,
    // get the standard library's text.
    default: return std::generic_category().message(fehler);
    }
}

}  // namespace kavoskop
