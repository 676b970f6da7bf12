// Film export of the model: a run through the slices of one plane and a turn
// of the 3-D view, written on the background job.
#include "model/modell.hpp"
#include "model/im_hintergrund.hpp"
#include "model/mit_abschluss.hpp"

#include "export/film.hpp"
#include "render/grafik.hpp"

namespace kavoskop {

void Modell::filmExportieren(Ebene ebene, std::optional<std::filesystem::path> nach,
                             Abschluss<std::filesystem::path> fertig) {
    if (!vol_ || arbeit_) return;
    if (!nach) {
        const QString vorschlag = QStringLiteral("DVT Fahrt %1.mp4").arg(QString::fromUtf8(name(ebene)).toLower());
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("Film exportieren"), vorschlag,
                      QStringLiteral("MP4-Film (*.mp4)"), QStringLiteral("mp4"), {}});
        if (!nach) return;
    }
    // Without the GPU path the frames come from the CPU planes.
    Grafik* gpu = gpuMitVolumen();
    Auftrag<bool> a;
    a.text = arbeitsText::film;
    a.art = Arbeitsart::film;
    a.abbruch = std::make_shared<Abbruch>(false);
    a.arbeit = [gpu, v = vol_, ebene, z = zustand(), ziel = *nach,
                abbruch = a.abbruch](const Fortschritt& fortschritt) {
        schreibeFilm(gpu, *v, ebene, z, ziel, fahrtSekunden, fahrtBreite, fortschritt, abbruch.get());
        return true;
    };
    schliesseAn<bool, std::filesystem::path>(*this, a, std::move(fertig), [this, ziel = *nach](bool) {
        meldeGespeichert(ziel);
        return Ausgang<std::filesystem::path>(ziel);
    });
    imHintergrund(std::move(a));
}

void Modell::drehfilmExportieren(std::optional<std::filesystem::path> nach, Abschluss<std::filesystem::path> fertig) {
    if (!vol_ || !metal_ || arbeit_) return;
    if (!nach) {
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("Film exportieren"), QStringLiteral("DVT Drehung 3D.mp4"),
                      QStringLiteral("MP4-Film (*.mp4)"), QStringLiteral("mp4"), {}});
        if (!nach) return;
    }
    Zustand z = zustand();
    // The turn shows the volume, also while the window shows the scan alone.
    if (z.scan) z.scan->nurScan = false;
    Auftrag<bool> a;
    a.text = arbeitsText::film;
    a.art = Arbeitsart::film;
    a.abbruch = std::make_shared<Abbruch>(false);
    // The job holds the volume the renderer draws from.
    a.arbeit = [gpu = gpuMitVolumen(), v = vol_, z = std::move(z), ziel = *nach,
                abbruch = a.abbruch](const Fortschritt& fortschritt) {
        schreibeDrehfilm(gpu, z, ziel, drehSekunden, drehKante, fortschritt, abbruch.get());
        return true;
    };
    schliesseAn<bool, std::filesystem::path>(*this, a, std::move(fertig), [this, ziel = *nach](bool) {
        meldeGespeichert(ziel);
        return Ausgang<std::filesystem::path>(ziel);
    });
    imHintergrund(std::move(a));
}

}  // namespace kavoskop
