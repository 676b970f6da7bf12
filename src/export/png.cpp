/*
 * Encodes an image as PNG in memory and then writes the finished bytes to disk in one atomic step.
 * Size, encoding, memory and file errors caught on the way become a BildFehler whose text can be
 * shown to the user. speicherePNG does the work, and schreibePNG wraps it for callers that need
 * just success or failure.
 */
#include "export/png.hpp"

#include <cerrno>
#include <cstddef>
#include <string>
#include <new>
#include <span>
#include <system_error>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include "base/atomar_schreiben.hpp"
#include "base/systemgrund.hpp"

namespace kavoskop {

BildFehler::BildFehler(const std::string& grund)
    : std::runtime_error(grund.empty() ? std::string("Das Bild konnte nicht gespeichert werden.")
                                       : "Das Bild konnte nicht gespeichert werden. " + grund) {}

void pruefeBildgroesse(int64_t w, int64_t h) {
    // Divides the limit instead of multiplying the sides, so 4 * w * h cannot overflow; testing w
    // first also rules out a division by zero.
    if (w > 0 && h > 0 && h <= groessteBildBytes / 4 / w) return;
    throw BildFehler("Das Bild wäre mit " + std::to_string(w) + " × " + std::to_string(h) + " Pixeln zu groß.");
}

void speicherePNG(const QImage& bild, const std::filesystem::path& ziel) {
    // Comes before the size check, which would report the 0 × 0 pixels of a null image as too
    // large.
    if (bild.isNull()) throw BildFehler("Es ist kein Bild entstanden.");
    pruefeBildgroesse(bild.width(), bild.height());
    QByteArray daten;
    try {
        // In memory: libpng's errors stay inside the writer (its text goes
        // to errorString, not to standard error) and the file is written by
        // the same path as every other output.
        QBuffer puffer(&daten);
        puffer.open(QIODevice::WriteOnly);
        QImageWriter schreiber(&puffer, "png");
        if (!schreiber.write(bild)) {
            if (schreiber.error() == QImageWriter::UnsupportedFormatError)
                throw BildFehler("Dieses Programm kann hier keine PNG-Dateien schreiben.");
            throw BildFehler("Die PNG-Kodierung ist gescheitert: " + schreiber.errorString().toStdString());
        }
    } catch (const std::bad_alloc&) {
        throw BildFehler(systemGrund(ENOMEM));
    }
    // Reached only with a complete PNG in daten, so an encoding failure never touches the target.
    // The span refers to daten without copying it.
    try {
        schreibeAtomar(ziel, std::as_bytes(std::span<const char>(daten.constData(), static_cast<std::size_t>(daten.size()))));
    } catch (const std::system_error& e) {
        throw BildFehler(systemGrund(e.code().value()));
    }
}

// Drops the reason for the failure; exceptions other than BildFehler still reach the caller.
bool schreibePNG(const QImage& bild, const std::filesystem::path& ziel) {
    try {
        speicherePNG(bild, ziel);
        return true;
    } catch (const BildFehler&) {
        return false;
    }
}

}  // namespace kavoskop
