// Model commands of the surface scan: loading and removing it, placing it by
// point pairs and by the fine fit, the one-step undo, hand adjustments, and
// writing the placed scan as STL.
#include "model/modell.hpp"
#include "model/im_hintergrund.hpp"
#include "model/mit_abschluss.hpp"

#include <algorithm>
#include <exception>

#include "render/grafik.hpp"
#include "scan/feinpassung.hpp"
#include "scan/netz_lesen.hpp"
#include "scan/punkt_passung.hpp"
#include "scan/scan_lage.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {

namespace {

const char* const zuWenigGrafikspeicher = "Für den Scan reicht der Grafikspeicher nicht.";

}  // namespace

// The completion stays at its default here, so the outcome is seen only through the model's state.
// A cancelled dialog gives no path and changes nothing.
void Modell::waehleScan() {
    Dateifrage f;
    f.art = Dateifrage::Art::oeffnen;
    f.titel = QStringLiteral("Oberflächenscan (STL oder PLY) auswählen");
    f.filter = QStringLiteral("Oberflächenscan (*.stl *.ply)");
    if (const auto pfad = frage(f)) ladeScan(*pfad);
}

// Only the file is read in the background job; the GPU upload and the model's state wait for the
// completion. Without a volume, or while another job runs, the call returns without invoking
// `fertig`.
void Modell::ladeScan(const std::filesystem::path& pfad, Abschluss<std::shared_ptr<const Netz>> fertig) {
    if (!vol_ || !metal_ || arbeit_) return;

    Auftrag<std::shared_ptr<const Netz>> a;
    a.text = arbeitsText::scan;
    a.art = Arbeitsart::scan;
    // The path is captured by value because the job can run after the caller's reference has
    // ended.
    a.arbeit = [pfad](const Fortschritt&) { return ladeNetz(pfad); };
    using Netzzeiger = std::shared_ptr<const Netz>;
    schliesseAn<Netzzeiger, Netzzeiger>(*this, a, std::move(fertig), [this, v = vol_](Netzzeiger neu) -> Ausgang<Netzzeiger> {
        // Only for the volume it was loaded onto.
        if (vol_ != v) return OhneErgebnis{};
        // The GPU keeps its previous buffers, so the previous scan stays valid.
        if (!grafik_ || !grafik_->setzeScan(neu)) return Fehlschlag{QString::fromUtf8(zuWenigGrafikspeicher)};
        // Reached only once the GPU has accepted the mesh, so model and GPU change to the new scan
        // together. A failure above leaves the old scan with its placement, points and undo slot.
        setzeScan(neu);
        setzeScanSichtbar(true);
        setzeEingepasst(false);
        // The new mesh starts in its own file coordinates. Placement and point pairs of the
        // previous scan say nothing about this one.
        setzeScanMatrix(glm::mat4(1.0f));
        setzePunkteScan({});
        setzePunkteDVT({});
        setzeAbweichung(std::nullopt);
        // The slot holds a matrix of the replaced scan; undoing to it would move the new mesh to a
        // foreign place. Slot and `setzeKannZurueck` change together wherever either is touched.
        vorherMatrix.reset();
        setzeKannZurueck(false);
        setzeGierScan(0);
        setzeNickScan(startNick);
        setzeZoomScan(startZoom);
        setzeAnsichtScan(true);
        setzePunkteSetzen(true);
        return Ausgang<Netzzeiger>(std::move(neu));
    });
    imHintergrund(std::move(a));
}

// Can be called with no scan loaded, and then just resets the state. The scan matrix keeps its
// last value: `ladeScan` resets it, and fits and export stop while there is no scan.
void Modell::scanEntfernen() {
    // Without a scan the GPU holds none either.
    if (scan_ && grafik_) grafik_->setzeScan(nullptr);
    // A fine fit still running compares `scan_` with the scan it began with, so from here on its
    // result is dropped.
    setzeScan(nullptr);
    setzeEingepasst(false);
    setzePunkteScan({});
    setzePunkteDVT({});
    setzeAbweichung(std::nullopt);
    setzePunkteSetzen(false);
    setzeNachjustieren(false);
    setzeAnsichtScan(false);
    vorherMatrix.reset();
    setzeKannZurueck(false);
}

// Both lists go together, since `einpassen` hands them over as pairs. The current placement stays.
void Modell::punkteLoeschen() {
    setzePunkteScan({});
    setzePunkteDVT({});
}

// Runs at once on the calling thread, without a job. Nothing in the model changes until the fit
// has succeeded, so a failed or empty fit leaves placement, points and undo slot as they were.
void Modell::einpassen(Abschluss<PunktPassung> fertig) {
    if (!scan_) return;
    std::optional<PunktPassung> passung;
    try {
        passung = passePunkte(punkteScan_, punkteDVT_);
    } catch (const PassungFehler& fehler) {
        schliesse(*this, fertig, Ausgang<PunktPassung>(Fehlschlag{QString::fromUtf8(fehler.what())}));
        return;
    }
    if (!passung) {
        schliesse(*this, fertig, Ausgang<PunktPassung>(OhneErgebnis{}));
        return;
    }
    // A refit keeps the placement it replaces; the first fit has none worth keeping.
    if (eingepasst_) {
        // One step deep: after fits A, B and C the slot holds B, and A is gone.
        vorherMatrix = scanMatrix_;
        setzeKannZurueck(true);
    }
    setzeScanMatrix(passung->matrix);
    setzeEingepasst(true);
    setzePunkteSetzen(false);
    setzeAnsichtScan(false);
    setzeScanSichtbar(true);
    setzeAbweichung(QString::fromStdString(passung->abweichung));
    std::optional<QString> warnung;
    // Copied out before the fit itself is moved into the result below.
    if (passung->warnung) warnung = QString::fromStdString(*passung->warnung);
    schliesse(*this, fertig, Ausgang<PunktPassung>(std::move(*passung), std::move(warnung)));
}

// `verschiebeScan` and `dreheScan` store nothing themselves. One call here before a run of them
// lets `rueckgaengig` take back the whole run.
void Modell::merkeScanLage() {
    vorherMatrix = scanMatrix_;
    setzeKannZurueck(true);
}

void Modell::rueckgaengig() {
    if (!vorherMatrix) return;
    // The exchange empties the slot while reading it, so a second call returns at the guard and
    // there is no redo.
    setzeScanMatrix(*std::exchange(vorherMatrix, std::nullopt));
    setzeKannZurueck(false);
    // The deviation text described the placement just left.
    setzeAbweichung(std::nullopt);
}

void Modell::feinEinpassen(Abschluss<Feinpassung> fertig) {
    if (!vol_ || !scan_ || !eingepasst_ || arbeit_) return;
    // The two bounds may come in either order: 1800 and 900 give 900. With marking off, the
    // separate threshold counts.
    const double schwelle = markieren_ ? std::min(segLo_, segHi_) : schwelle_;
    // The job fits from this copy, and the completion compares against it to notice a hand
    // movement meanwhile.
    const glm::mat4 start = scanMatrix_;

    Auftrag<std::optional<Feinpassung>> a;
    a.text = arbeitsText::fein;
    a.art = Arbeitsart::fein;
    a.abbruch = std::make_shared<Abbruch>(false);
    a.arbeit = [v = vol_, s = scan_, start, schwelle, abbruch = a.abbruch](const Fortschritt& fortschritt) {
        return feinpassung(*s, start, *v, static_cast<float>(schwelle), fortschritt, abbruch.get());
    };
    schliesseAn<std::optional<Feinpassung>, Feinpassung>(
        *this, a, std::move(fertig),
        [this, v = vol_, s = scan_, start](std::optional<Feinpassung> f) -> Ausgang<Feinpassung> {
            // Another volume or scan meanwhile: the result belongs to neither.
            if (vol_ != v || scan_ != s) return OhneErgebnis{};
            // Has to come before the checks below, which read the fit's fields.
            if (!f) return Fehlschlag{QString::fromUtf8(kFeinZuWeit)};
            // A fit that reached no trustworthy place changes nothing, not even
            // the undo slot.
            if (!f->sicher) return Fehlschlag{QString::fromUtf8(kFeinUnsicher)};
            // A placement moved by hand during the run is not overwritten.
            if (!(f->vorher > f->nachher) || scanMatrix_ != start) return Fehlschlag{QString::fromUtf8(kFeinNichtBesser)};
            // Here `vorher` is strictly greater than `nachher`; equal values and NaN were turned
            // away by the negated comparison. The matrix still equals `start`, so undo returns to
            // where the fit began.
            vorherMatrix = scanMatrix_;
            setzeKannZurueck(true);
            setzeScanMatrix(f->matrix);
            setzeAbweichung(QString::fromStdString(feinAbweichung(*f)));
            return Ausgang<Feinpassung>(std::move(*f));
        });
    imHintergrund(std::move(a));
}

void Modell::verschiebeScan(const glm::vec3& versatz) {
    setzeScanMatrix(verschobeneLage(scanMatrix_, versatz));
    // A measured deviation no longer holds once the scan is moved by hand. The scan still counts
    // as placed.
    setzeAbweichung(std::nullopt);
}

void Modell::dreheScan(const glm::vec3& achse, float winkel, const glm::vec3& um) {
    setzeScanMatrix(gedrehteLage(scanMatrix_, achse, winkel, um));
    setzeAbweichung(std::nullopt);
}

// Writes on the calling thread, so the call returns after the file is done. A cancelled dialog
// returns without invoking `fertig`.
void Modell::scanExportieren(std::optional<std::filesystem::path> nach, Abschluss<std::filesystem::path> fertig) {
    if (!scan_ || !eingepasst_) return;
    if (!nach) {
        nach = frage({Dateifrage::Art::speichern, QStringLiteral("Scan exportieren"), QStringLiteral("Scan im DVT.stl"),
                      QStringLiteral("STL-Datei (*.stl)"), QStringLiteral("stl"), {}});
        if (!nach) return;
    }
    using Aus = Ausgang<std::filesystem::path>;
    try {
        // The placement is handed to the writer; the mesh in memory keeps its own coordinates.
        schreibeSTL(*scan_, *nach, scanMatrix_);
        meldeGespeichert(*nach);
    } catch (const std::bad_alloc&) {
        // `std::bad_alloc` derives from `std::exception`, so its handler must stand first or this
        // message would never appear.
        schliesse(*this, fertig, Aus(Fehlschlag{QStringLiteral("Für diese Arbeit reicht der Arbeitsspeicher nicht.")}));
        return;
    } catch (const std::exception& fehler) {
        schliesse(*this, fertig, Aus(Fehlschlag{QString::fromUtf8(fehler.what())}));
        return;
    }
    schliesse(*this, fertig, Aus(*nach));
}

}  // namespace kavoskop
