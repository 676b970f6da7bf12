// Image export of the model: the plane row or the 3-D view as a PNG file.
#include <cerrno>
#include <new>

#include "model/modell.hpp"
#include "model/mit_abschluss.hpp"
#include "export/bild_export.hpp"
#include "render/grafik.hpp"
#include "base/systemgrund.hpp"

namespace kavoskop {

void Modell::bildExportieren(bool dreiD, std::optional<std::filesystem::path> nach,
                             Abschluss<std::filesystem::path> fertig) {
    if (!vol_) return;
    if (!nach) {
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("Bild exportieren"), dreiD ? QStringLiteral("DVT 3D.png") : QStringLiteral("DVT drei Ebenen.png"),
                      QStringLiteral("PNG-Bild (*.png)"), QStringLiteral("png"), {}});
        if (!nach) return;
    }
    // Without the GPU path the plane row comes from the CPU and there is no 3-D image.
    Grafik* gpu = gpuMitVolumen();
    using Aus = Ausgang<std::filesystem::path>;
    try {
        exportiereBild(dreiD, gpu, *vol_, zustand(), *nach);
        meldeGespeichert(*nach);
    } catch (const BildFehler& fehler) {
        schliesse(*this, fertig, Aus(Fehlschlag{QString::fromUtf8(fehler.what())}));
        return;
    } catch (const std::bad_alloc&) {
        schliesse(*this, fertig, Aus(Fehlschlag{QString::fromUtf8(BildFehler(systemGrund(ENOMEM)).what())}));
        return;
    }
    schliesse(*this, fertig, Aus(*nach));
}

}  // namespace kavoskop
