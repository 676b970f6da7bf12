// Model commands of the marking: growing a region from a seed voxel, the
// region query of 3-D picking, and writing the marked surface as STL.
#include "model/modell.hpp"
#include "model/im_hintergrund.hpp"

#include <stdexcept>

#include "render/zeichner.hpp"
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

struct STLErgebnis {
    int64_t dreiecke = 0;
    int stufe = 1;
};

}  // namespace

void Modell::saeen(Punkt saat, std::function<void()> danach) {
    if (!vol_ || !metal_ || !markieren_ || arbeit_) {
        setzeGebietWaehlen(false);
        return;
    }
    const GrauBereich bereich = grauBereich(segLo_, segHi_);
    setzeGebietWaehlen(false);

    Auftrag<std::optional<Wachstum>> a;
    a.text = arbeitsText::gebiet;
    a.abbruch = std::make_shared<Abbruch>(false);
    a.arbeit = [v = vol_, saat, bereich, abbruch = a.abbruch](const Fortschritt&) {
        return wachse(*v, saat, bereich.lo, bereich.hi, abbruch.get());
    };
    a.anwenden = [this, v = vol_](std::optional<Wachstum> w) {
        // A folder opened meanwhile: the region belongs to a volume that is gone.
        if (vol_ != v) return;
        if (!w) {
            setzeMeldung(QString::fromUtf8(nichtImBereich));
            return;
        }
        auto neu = std::make_shared<const Maske>(std::move(w->maske));
        Zeichner* zeichner = Zeichner::shared();
        if (!zeichner || !zeichner->setzeMaske(neu.get())) {
            // The renderer keeps its previous mask, so the previous region stays valid.
            setzeMeldung(QString::fromUtf8(zuWenigGrafikspeicher));
            return;
        }
        // The mask first: observers woken by `gebiet` find the new one.
        maske = std::move(neu);
        setzeMarkieren(true);
        setzeGebiet(true);
    };
    a.danach = std::move(danach);
    imHintergrund(std::move(a));
}

bool Modell::imGebiet(const glm::vec3& punktMM) const {
    if (!vol_ || !maske) return false;
    return kavoskop::imGebiet(*vol_, *maske, PunktMM{punktMM.x, punktMM.y, punktMM.z});
}

void Modell::stlExportieren(std::optional<std::filesystem::path> nach, std::function<void()> danach) {
    if (!vol_ || !markieren_ || arbeit_) return;
    if (!nach) {
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("STL exportieren"), QStringLiteral("DVT Markierung.stl"),
                      QStringLiteral("STL-Datei (*.stl)"), QStringLiteral("stl"), {}});
        if (!nach) return;
    }
    const GrauBereich bereich = grauBereich(segLo_, segHi_);

    Auftrag<STLErgebnis> a;
    a.text = arbeitsText::stl;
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
        return STLErgebnis{static_cast<int64_t>(netz->netz->dreiecke()), netz->stufe};
    };
    a.anwenden = [this, ziel = *nach](STLErgebnis e) {
        letztesSTL = e.dreiecke;
        meldeGespeichert(ziel);
        if (e.stufe > 1)
            setzeMeldung(QStringLiteral("Das Netz wäre in voller Auflösung zu groß geworden und wurde mit %1-fach "
                                        "gröberem Raster geschrieben (%2 Dreiecke). Für mehr Detail den Bereich "
                                        "enger fassen oder ein Gebiet wählen.")
                             .arg(e.stufe)
                             .arg(e.dreiecke));
    };
    a.danach = std::move(danach);
    imHintergrund(std::move(a));
}

}  // namespace kavoskop
