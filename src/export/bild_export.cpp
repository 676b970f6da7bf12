/*
 * Renders either the row of planes or the 3-D view off screen and passes the image on to the PNG
 * writer. The two image functions report failure as an empty optional, and exportiereBild turns
 * that into a BildFehler with a matching text.
 */
#include "export/bild_export.hpp"

#include <climits>

#include "export/png.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"

namespace kavoskop {

std::optional<QImage> bildDreiD(Grafik* zeichner, const Zustand& zustand) {
    if (zeichner == nullptr) return std::nullopt;
    const std::vector<Feld> felder{Feld{Feldmodus::volumen, {0, 0, dreiDSeite, dreiDSeite}, 1}};
    return zeichner->bild(dreiDSeite, dreiDSeite, felder, zustand);
}

std::optional<QImage> bildEbenen(Grafik* zeichner, const Volumen& vol, const Zustand& zustand) {
    if (zeichner != nullptr) {
        // The row's size is 64-bit but the renderer takes int; a size that does not fit goes to
        // the CPU path below instead of being cut.
        const FelderReihe reihe = felderReihe(vol, ebenenBreite);
        if (reihe.w > 0 && reihe.h > 0 && reihe.w <= INT_MAX && reihe.h <= INT_MAX) {
            if (auto bild = zeichner->bild(static_cast<int>(reihe.w), static_cast<int>(reihe.h), reihe.felder, zustand))
                return bild;
        }
    }
    return dreiEbenen(vol, zustand.punkt, zustand.lo, zustand.hi, zustand.kreuz, ebenenBreite);
}

void exportiereBild(bool dreiD, Grafik* zeichner, const Volumen& vol, const Zustand& zustand,
                    const std::filesystem::path& ziel) {
    if (!dreiD) {
        const FelderReihe reihe = felderReihe(vol, ebenenBreite);
        // Checked before rendering so that an oversized row is refused before its pixels are made.
        // The 3-D view has a fixed size.
        pruefeBildgroesse(reihe.w, reihe.h);
    }
    const std::optional<QImage> bild = dreiD ? bildDreiD(zeichner, zustand) : bildEbenen(zeichner, vol, zustand);
    if (!bild)
        throw BildFehler(!dreiD              ? "Es ist kein Bild entstanden."
                         : zeichner == nullptr ? "Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung."
                                               : "Die Grafikkarte hat kein Bild geliefert.");
    speicherePNG(*bild, ziel);
}

}  // namespace kavoskop
