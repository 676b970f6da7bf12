// Model commands of the marking: growing a region from a seed voxel, the
// region query of 3-D picking, and writing the marked surface as STL.
#include "model/modell.hpp"
#include "model/im_hintergrund.hpp"
#include "model/mit_abschluss.hpp"

#include <stdexcept>

#include "render/grafik.hpp"
#include "surface/gebiet.hpp"
#include "surface/grauwertbereich.hpp"
#include "surface/oberflaeche.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {

namespace {

const char* const nichtImBereich =
    "Die angeklickte Stelle liegt nicht im markierten Grauwertbereich. Bitte den Bereich anpassen oder eine "
    "Stelle wählen, die orange markiert ist.";
const char* const zuWenigGrafikspeicher = "Für die Markierung reicht der Grafikspeicher nicht.";
const char* const leerOderZuGross =
    "Die Markierung ist leer oder zu groß für ein STL. Bitte den Bereich enger fassen oder ein Gebiet wählen.";

}  // namespace

void Modell::saeen(Punkt saat, Abschluss<std::shared_ptr<const Maske>> fertig) {
    if (!vol_ || !metal_ || !markieren_ || arbeit_) {
        setzeGebietWaehlen(false);
        return;
    }
    const GrauBereich bereich = grauBereich(segLo_, segHi_);
    setzeGebietWaehlen(false);

    Auftrag<std::optional<Wachstum>> a;
    a.text = arbeitsText::gebiet;
    a.art = Arbeitsart::gebiet;
    a.abbruch = std::make_shared<Abbruch>(false);
    a.arbeit = [v = vol_, saat, bereich, abbruch = a.abbruch](const Fortschritt&) {
        return wachse(*v, saat, bereich.lo, bereich.hi, abbruch.get());
    };
    using Aus = Ausgang<std::shared_ptr<const Maske>>;
    schliesseAn<std::optional<Wachstum>, std::shared_ptr<const Maske>>(
        *this, a, std::move(fertig), [this, v = vol_](std::optional<Wachstum> w) -> Aus {
            // A folder opened meanwhile: the region belongs to a volume that is gone.
            if (vol_ != v) return OhneErgebnis{};
            if (!w) return Fehlschlag{QString::fromUtf8(nichtImBereich)};
            auto neu = std::make_shared<const Maske>(std::move(w->maske));
            // The GPU keeps its previous mask, so the previous region stays valid.
            if (!grafik_ || !grafik_->setzeMaske(neu.get())) return Fehlschlag{QString::fromUtf8(zuWenigGrafikspeicher)};
            // The mask first: observers woken by `gebiet` find the new one.
            maske = neu;
            setzeMarkieren(true);
            setzeGebiet(true);
            return Aus(std::move(neu));
        });
    imHintergrund(std::move(a));
}

bool Modell::imGebiet(const glm::vec3& punktMM) const {
    if (!vol_ || !maske) return false;
    return kavoskop::imGebiet(*vol_, *maske, PunktMM{punktMM.x, punktMM.y, punktMM.z});
}

void Modell::stlExportieren(std::optional<std::filesystem::path> nach, Abschluss<STLBericht> fertig) {
    if (!vol_ || !markieren_ || arbeit_) return;
    if (!nach) {
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("STL exportieren"), QStringLiteral("DVT Markierung.stl"),
                      QStringLiteral("STL-Datei (*.stl)"), QStringLiteral("stl"), {}});
        if (!nach) return;
    }
    const GrauBereich bereich = grauBereich(segLo_, segHi_);

    Auftrag<STLBericht> a;
    a.text = arbeitsText::stl;
    a.art = Arbeitsart::stl;
    a.abbruch = std::make_shared<Abbruch>(false);
    // The job holds its own volume and mask: discarding the region or opening
    // another folder meanwhile does not free what it reads.
    a.arbeit = [v = vol_, m = gebiet_ ? maske : nullptr, bereich, ziel = *nach,
                abbruch = a.abbruch](const Fortschritt& fortschritt) {
        const Fortschritt teil = [&fortschritt](double p) { fortschritt(0.9 * p); };
        const auto netz =
            oberflaecheAngepasst(*v, bereich.lo, bereich.hi, m.get(), teil, maxOberflaeche, abbruch.get());
        if (!netz) throw std::runtime_error(leerOderZuGross);
        // The last look: once writing has begun, the file is finished.
        pruefeAbbruch(abbruch.get());
        schreibeSTL(*netz->netz, ziel);
        return STLBericht{static_cast<int64_t>(netz->netz->dreiecke()), netz->stufe};
    };
    schliesseAn<STLBericht, STLBericht>(*this, a, std::move(fertig), [this, ziel = *nach](STLBericht e) {
        meldeGespeichert(ziel);
        std::optional<QString> hinweis;
        if (e.stufe > 1)
            hinweis = QStringLiteral("Das Netz wäre in voller Auflösung zu groß geworden und wurde mit %1-fach "
                                     "gröberem Raster geschrieben (%2 Dreiecke). Für mehr Detail den Bereich "
                                     "enger fassen oder ein Gebiet wählen.")
                          .arg(e.stufe)
                          .arg(e.dreiecke);
        return Ausgang<STLBericht>(e, std::move(hinweis));
    });
    imHintergrund(std::move(a));
}

}  // namespace kavoskop
