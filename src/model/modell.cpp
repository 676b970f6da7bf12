/*
 * Keeps the state shown in the window and carries out the commands that change it, on the main
 * thread. fenster, punktMM and zustand only read that state and work out what is to be drawn.
 * Loading runs in the thread pool: oeffnen hands a job to imHintergrund, whose completion comes
 * back to the main thread and calls nimmVolumen, which resets what belonged to the old volume.
 * While laedt_ or arbeit_ is set, oeffnen starts nothing. A grown region belongs to the marked
 * range and is dropped when one of its limits changes.
 */
#include "model/modell.hpp"
#include "model/im_hintergrund.hpp"
#include "model/mit_abschluss.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "dicom/laden.hpp"
#include "dicom/volumen.hpp"
#include "render/grafik.hpp"
#include "render/pfad.hpp"
#include "render/zeichner.hpp"
#include "surface/grauwertbereich.hpp"

namespace kavoskop {

namespace {

// Read at the start and written on confirmation; another key would show the notice again to
// everyone who has confirmed it.
const char* const hinweisSchluessel = "hinweisBestaetigt-1";

}  // namespace

bool hinweisAnfangsOffen(const Befehlszeile& argumente) {
    QSettings einstellungen("Kavoskop", "Kavoskop");
    if (einstellungen.value(hinweisSchluessel, false).toBool()) return false;
    return !argumente.hat("--beenden");
}

// argumente_ must be declared before hinweisOffen_ in the class: the notice is decided from the
// member, because the parameter has been moved from by then.
Modell::Modell(Befehlszeile argumente, QObject* eltern)
    : QObject(eltern), argumente_(std::move(argumente)), hinweisOffen_(hinweisAnfangsOffen(argumente_)) {}

Modell::~Modell() = default;

Zeichner* Modell::zeichner() const { return dynamic_cast<Zeichner*>(grafik_); }

Grafik* Modell::gpuMitVolumen() const {
    return metal_ && vol_ && grafik_ != nullptr && grafik_->haelt(*vol_) ? grafik_ : nullptr;
}

// A QObject belongs to the thread that creates it, so the first call has to come from the main
// thread.
Modell& Modell::shared() {
    // Lives until the program ends; never destroyed, so late queued
    // completions never see a dead model.
    static Modell* modell = new Modell(Befehlszeile::ausProzess());
    return *modell;
}

// The job's completion arrives as an event on the main thread, so waiting has to keep the event
// loop running there; merely blocking would never end. Other events are handled meanwhile too.
void Modell::arbeitAbwarten() {
    while (arbeit_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Only raises the flag: the job ends when its work notices it, and arbeit_ stays set until then.
// Without a stoppable job, or on a second call, nothing happens.
void Modell::abbrechen() {
    if (!abbruch_ || abbruch_->load()) return;
    abbruch_->store(true);
    emit geaendert();
}

// ---- Setters ------------------------------------------------------------

void Modell::setzeVol(std::shared_ptr<const Volumen> w) { setze(vol_, std::move(w)); }
void Modell::setzeHinweisOffen(bool w) { setze(hinweisOffen_, w); }
void Modell::setzeMetal(bool w) { setze(metal_, w); }
void Modell::setzePunkt(const Punkt& w) { setze(punkt_, w); }
void Modell::setzeHelligkeit(double w) { setze(helligkeit_, w); }
void Modell::setzeKontrast(double w) { setze(kontrast_, w); }
void Modell::setzeKreuz(bool w) { setze(kreuz_, w); }
void Modell::setzeProjektion(bool w) { setze(projektion_, w); }
void Modell::setzeSchwelle(double w) { setze(schwelle_, w); }
void Modell::setzeGier(double w) { setze(gier_, w); }
void Modell::setzeNick(double w) { setze(nick_, w); }
void Modell::setzeZoom(double w) { setze(zoom_, w); }
void Modell::setzeGebiet(bool w) { setze(gebiet_, w); }
void Modell::setzeMessung(std::optional<Messung> w) { setze(messung_, std::move(w)); }
void Modell::setzeScan(std::shared_ptr<const Netz> w) { setze(scan_, std::move(w)); }
void Modell::setzeScanSichtbar(bool w) { setze(scanSichtbar_, w); }
void Modell::setzeEingepasst(bool w) { setze(eingepasst_, w); }
void Modell::setzeScanMatrix(const glm::mat4& w) { setze(scanMatrix_, w); }
void Modell::setzePunkteScan(std::vector<glm::vec3> w) { setze(punkteScan_, std::move(w)); }
void Modell::setzePunkteDVT(std::vector<glm::vec3> w) { setze(punkteDVT_, std::move(w)); }
void Modell::setzeAnsichtScan(bool w) { setze(ansichtScan_, w); }
void Modell::setzeAbweichung(std::optional<QString> w) { setze(abweichung_, std::move(w)); }
void Modell::setzeGierScan(double w) { setze(gierScan_, w); }
void Modell::setzeNickScan(double w) { setze(nickScan_, w); }
void Modell::setzeZoomScan(double w) { setze(zoomScan_, w); }
void Modell::setzeKannZurueck(bool w) { setze(kannZurueck_, w); }
void Modell::setzeLaedt(bool w) { setze(laedt_, w); }
void Modell::setzeFortschritt(double w) { setze(fortschritt_, w); }
void Modell::setzeArbeit(std::optional<QString> w, Arbeitsart art) {
    // Stored first, so that whoever reacts to the new arbeit_ already finds the matching kind.
    arbeitsart_ = art;
    setze(arbeit_, std::move(w));
}
void Modell::setzeMeldung(std::optional<QString> w) { setze(meldung_, std::move(w)); }

void Modell::setzeWerkzeug(Werkzeug w) { setze(werkzeug_, w); }

// Switching "Messen" off keeps the measurement on screen: the next one
// made replaces it, a new volume removes it.
void Modell::schalte(Werkzeug werkzeug, bool an) {
    if (an)
        setzeWerkzeug(werkzeug);
    else
        setzeWerkzeug(werkzeug_ == werkzeug ? Werkzeug::keins : werkzeug_);
}

void Modell::setzeMarkieren(bool w) {
    setze(markieren_, w);
    if (!w) setzeGebietWaehlen(false);
}

// A region was grown within the old limits, so a real change drops it. The comparison has to come
// before setze overwrites the old value.
void Modell::setzeSegLo(double w) {
    const bool anders = !(w == segLo_);  // also when either is NaN
    setze(segLo_, w);
    if (anders) verwerfeGebiet();
}

void Modell::setzeSegHi(double w) {
    const bool anders = !(w == segHi_);
    setze(segHi_, w);
    if (anders) verwerfeGebiet();
}

// ---- Computed values -----------------------------------------------------

std::pair<double, double> Modell::fenster() const {
    if (!vol_) return {0.0, 1.0};
    const double r = vol_->autoHi - vol_->autoLo;
    // Each 0.5 of contrast halves the width, and brightness moves the centre down. With autoLo 0
    // and autoHi 1000, contrast 0.5 gives 250 to 750; brightness 0.5 alone gives -250 to 750.
    const double breite = std::exp2(-2.0 * kontrast_) * r;
    const double mitte = (vol_->autoLo + vol_->autoHi) / 2 - r * helligkeit_ / 2;
    return {mitte - breite / 2, mitte + breite / 2};
}

glm::vec3 Modell::punktMM() const {
    if (!vol_) return glm::vec3(0.0f);
    return {(static_cast<float>(punkt_.x) + 0.5f) * static_cast<float>(vol_->dx),
            (static_cast<float>(punkt_.y) + 0.5f) * static_cast<float>(vol_->dy),
            (static_cast<float>(punkt_.z) + 0.5f) * static_cast<float>(vol_->dz)};
}

Zustand Modell::zustand() const {
    Zustand z;
    const auto [lo, hi] = fenster();
    z.punkt = punkt_;
    z.lo = lo;
    z.hi = hi;
    z.kreuz = kreuz_;
    z.markieren = markieren_;
    // The same integer range that region growing and the STL export use.
    const GrauBereich bereich = grauBereich(segLo_, segHi_);
    z.segLo = bereich.lo;
    z.segHi = bereich.hi;
    z.maske = gebiet_;
    z.projektion = projektion_;
    z.schwelle = schwelle_;
    // Carries wertMax along the straight line that takes autoLo to lo and autoHi to hi: with 0 and
    // 1000, a maximum of 3000 and a window of 250 to 750 it is 1750. The lower bound of 1 avoids
    // dividing by zero for a uniform volume.
    if (vol_) z.mipHi = lo + (vol_->wertMax - vol_->autoLo) * (hi - lo) / std::max(1.0, vol_->autoHi - vol_->autoLo);
    z.gier = gier_;
    z.nick = nick_;
    z.zoom = zoom_;
    z.messung = messung_;
    if (scan_) {
        ScanZustand s;
        s.sichtbar = scanSichtbar_;
        s.eingepasst = eingepasst_;
        s.matrix = scanMatrix_;
        s.punkteScan = punkteScan_;
        s.punkteDVT = punkteDVT_;
        s.nurScan = ansichtScan_;
        s.gier = gierScan_;
        s.nick = nickScan_;
        s.zoom = zoomScan_;
        z.scan = std::move(s);
    }
    return z;
}

// ---- Commands --------------------------------------------------------------

Fortschritt Modell::fortschrittMelder() {
    struct Stand {
        std::mutex sperre;
        double zuletzt = 0;
    };
    auto stand = std::make_shared<Stand>();
    QPointer<Modell> selbst(this);
    return [stand, selbst](double p) {
        std::lock_guard sperre(stand->sperre);
        // Small steps are dropped to spare the event queue, while 1 and above pass. Written as a
        // negation so that NaN is dropped too.
        if (!(p >= 1 || p - stand->zuletzt > 0.004)) return;
        stand->zuletzt = p;
        // Posted under the lock, so the values arrive in the order they were kept.
        aufHauptthread([selbst, p] {
            if (selbst) selbst->setzeFortschritt(p);
        });
    };
}

void Modell::oeffnen(const std::filesystem::path& pfad, Abschluss<std::shared_ptr<const Volumen>> fertig) {
    // The call is then dropped without running fertig.
    if (laedt_ || arbeit_) return;
    // A completion left for the next load serves once, and only for a caller that brings none.
    if (fertig.leer() && naechsteLadung_) fertig = *std::exchange(naechsteLadung_, std::nullopt);
    setzeLaedt(true);
    // The worker prepares the GPU copy too, so the completion only swaps it in.
    Grafik* gpu = argumente_.hat("--ohne-metal") ? nullptr : grafik_;
    Auftrag<std::shared_ptr<Volumen>> a;
    a.text = arbeitsText::laden;
    a.art = Arbeitsart::laden;
    a.arbeit = [pfad, gpu](const Fortschritt& fortschritt) {
        if (!gpu) return ladeVolumen(pfad, fortschritt);
        // Reading takes most of the time; the smoothed level and the upload the rest.
        std::shared_ptr<Volumen> vol = ladeVolumen(pfad, [&](double p) { fortschritt(0.9 * p); });
        // Loading fills 0 to 0.9 and this step the rest: half way through it the value is 0.95.
        gpu->bereiteVor(vol, [&](double p) { fortschritt(0.9 + 0.1 * p); });
        fortschritt(1.0);
        return vol;
    };
    // Runs before the outcome is handed over, also after a failure or a stop, so fertig may
    // already open the next volume.
    a.beimEnde = [this] { setzeLaedt(false); };
    using Volumenzeiger = std::shared_ptr<const Volumen>;
    schliesseAn<std::shared_ptr<Volumen>, Volumenzeiger>(
        *this, a, std::move(fertig), [this, pfad](std::shared_ptr<Volumen> neu) -> Ausgang<Volumenzeiger> {
            // The DVT's folder: the one opened, or the folder of the one file opened.
            std::error_code fehler;
            // Made absolute because the parent of a bare file name would be empty; the error code
            // keeps file system errors from throwing.
            const std::filesystem::path absolut = std::filesystem::absolute(pfad, fehler);
            dvtOrdner = std::filesystem::is_directory(absolut, fehler) ? absolut : absolut.parent_path();
            std::optional<QString> hinweis = nimmVolumen(neu);
            return Ausgang<Volumenzeiger>(std::move(neu), std::move(hinweis));
        });
    imHintergrund(std::move(a));
}

// Takes over a loaded volume, which must not be null, and sets what depended on the old one back
// to its start. The scan and its own points stay, but its fit is lost. Returns the notes for the
// user, joined by blank lines, or nullopt.
std::optional<QString> Modell::nimmVolumen(std::shared_ptr<const Volumen> neu) {
    setzeGebiet(false);
    setzeGebietWaehlen(false);
    setzeMarkieren(false);
    maske.reset();
    setzeMessen(false);
    setzeMessung(std::nullopt);

    // The GPU copy before the volume: the image view follows `metal`, and a
    // volume shown for a moment without it would swap the GPU view for the
    // CPU planes and back.
    setzeMetal(!argumente_.hat("--ohne-metal") && grafik_ != nullptr && grafik_->lade(neu));
    setzeVol(std::move(neu));
    const Volumen& v = *vol_;

    setzePunkt({v.nx / 2, v.ny / 2, v.nz / 2});
    setzeHelligkeit(0);
    setzeKontrast(0);
    setzeProjektion(false);
    setzeSchwelle(v.schwelleAuto);
    setzeSegLo(v.schwelleAuto);
    setzeSegHi(v.wertMax);
    setzeGier(0);
    setzeNick(startNick);
    setzeZoom(startZoom);

    setzeEingepasst(false);
    setzePunkteDVT({});
    setzeScanMatrix(glm::mat4(1.0f));
    setzeAbweichung(std::nullopt);
    vorherMatrix.reset();
    setzeKannZurueck(false);
    setzeNachjustieren(false);
    if (scan_) setzeAnsichtScan(true);

    std::vector<std::string> hinweise = v.hinweise;
    // Who chose the CPU view ("--ohne-metal") needs no word about the graphics card.
    if (!metal_ && !argumente_.hat("--ohne-metal")) hinweise.push_back(gpuHinweis);
    if (hinweise.empty()) return std::nullopt;
    QString text;
    for (std::size_t i = 0; i < hinweise.size(); ++i) {
        if (i > 0) text += QStringLiteral("\n\n");
        text += QString::fromStdString(hinweise[i]);
    }
    return text;
}

void Modell::hinweisBestaetigen() {
    QSettings einstellungen("Kavoskop", "Kavoskop");
    einstellungen.setValue(hinweisSchluessel, true);
    einstellungen.sync();
    setzeHinweisOffen(false);
}

void Modell::kaffee() { QDesktopServices::openUrl(QUrl(QStringLiteral(KAVOSKOP_KAFFEE_ADRESSE))); }

// Gives nullopt if nobody is set to ask or the user cancels. Only saving gets a start folder and
// remembers the chosen one, so opening a file does not change where the next save begins.
std::optional<std::filesystem::path> Modell::frage(const Dateifrage& frage) {
    if (!dateiwahl_) return std::nullopt;
    if (frage.art != Dateifrage::Art::speichern) return dateiwahl_(frage);
    Dateifrage mitOrdner = frage;
    if (mitOrdner.ordner.empty()) mitOrdner.ordner = speicherOrdner();
    auto antwort = dateiwahl_(mitOrdner);
    if (antwort && antwort->has_parent_path()) letzterSpeicherOrdner = antwort->parent_path();
    return antwort;
}

std::filesystem::path Modell::speicherOrdner() const {
    if (!letzterSpeicherOrdner.empty()) return letzterSpeicherOrdner;
    // A DVT in "/daten/dvt" gives "/daten". Before the first load both are empty, which leaves the
    // choice to the dialog.
    return dvtOrdner.parent_path();
}

void Modell::meldeGespeichert(const std::filesystem::path& pfad) { emit gespeichert(pfadText(pfad)); }

void Modell::waehleOrdner() {
    Dateifrage f;
    f.art = Dateifrage::Art::dvtOeffnen;
    f.titel = QStringLiteral("Ordner mit den DICOM-Dateien des DVT auswählen");
    if (const auto pfad = frage(f)) oeffnen(*pfad);
}

void Modell::markierungLoeschen() {
    verwerfeGebiet();
    setzeGebietWaehlen(false);
}

// The flag, the mask and the graphics card's copy of it have to go together, or a view would still
// show a region that the model no longer has. Without a region nothing is touched.
void Modell::verwerfeGebiet() {
    if (!gebiet_) return;
    setzeGebiet(false);
    maske.reset();
    if (grafik_ != nullptr) grafik_->setzeMaske(nullptr);
}

}  // namespace kavoskop
