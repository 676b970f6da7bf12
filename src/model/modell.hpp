#pragma once
// The application model: the one place where the program's state lives.
//
// Exactly one instance runs the program (`Modell::shared()`); tests may build
// their own. Main thread only. Every setter of a published property emits
// `geaendert()` on every assignment, also of an equal value, and then runs the
// property's change rule, if any:
//   - `werkzeug` is the one working tool of the views, or none; the bool
//     properties `messen`, `punkteSetzen`, `nachjustieren`, `gebietWaehlen`
//     say whether it is that tool: setting one to true selects that tool (the
//     others are off), setting it to false leaves no tool if it was that one;
//     either way once notified;
//   - `markieren` = false sets `gebietWaehlen` = false;
//   - `segLo`/`segHi` set to a different value (or NaN) discard the region.
// Fields marked "not published" below are plain stores without notification.
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "base/abbruch.hpp"
#include "base/fortschritt.hpp"
#include "model/ausgang.hpp"
#include "model/befehlszeile.hpp"
#include "model/dateiwahl.hpp"
#include "base/punkt.hpp"
#include "render/konstanten.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

class Grafik;
class Maske;
class Netz;
class Volumen;
class Zeichner;
struct Feinpassung;
struct PunktPassung;

// The working tools of the views; at most one is on at a time.
enum class Werkzeug {
    keins,
    gebietWaehlen,  // a click in a plane grows a region from there
    punkteSetzen,   // clicks set point pairs on the scan and in the volume
    nachjustieren,  // drags move and turn the placed scan
    messen,         // two clicks in a plane measure a distance
};

// The kinds of long work; the window shows a turning wheel instead of a
// progress bar while a region grows.
enum class Arbeitsart { andere, laden, gebiet, scan, fein, film, stl };

// Texts the running jobs put into `arbeit`.
namespace arbeitsText {
inline const char* const laden = "DVT wird geladen";
inline const char* const gebiet = "Gebiet wird markiert";
inline const char* const scan = "Scan wird geladen";
inline const char* const fein = "Scan wird fein eingepasst";
inline const char* const film = "Film wird geschrieben";
inline const char* const stl = "STL wird geschrieben";
}  // namespace arbeitsText

// The notice appended after a load the GPU did not take.
inline const char* const gpuHinweis =
    "Die Grafikkarte kann dieses Volumen nicht aufnehmen. Die 3D-Ansicht und das Markieren stehen deshalb "
    "nicht zur Verfügung.";

class Modell : public QObject {
    Q_OBJECT

public:
    // `argumente`: the command line ("--beenden" keeps the usage notice closed,
    // "--ohne-metal" keeps volumes off the GPU).
    explicit Modell(Befehlszeile argumente, QObject* eltern = nullptr);
    ~Modell() override;

    // The program's model, created on first use from the process's arguments.
    static Modell& shared();

    const Befehlszeile& argumente() const { return argumente_; }

    // The GPU the commands use: the application hands in its renderer
    // (none with "--ohne-metal" or without a usable display, and then the
    // CPU paths run; "--ohne-metal" keeps volumes off a handed-in one too).
    // Set before the first load; it must outlive the model's use of it.
    void setzeGrafik(Grafik* grafik) { grafik_ = grafik; }
    Grafik* grafik() const { return grafik_; }
    // The handed-in GPU when it is the OpenGL renderer, which the GPU views
    // draw with; null otherwise.
    Zeichner* zeichner() const;

    // ---- Long work -------------------------------------------------------
    //
    // Every long command (loading a volume, growing a region, loading a scan,
    // the fine fit, STL export, films) runs through `imHintergrund`:
    //   1. refuses (returns false, calls nothing) while `arbeit` is present;
    //   2. sets `arbeit` = `text` (of kind `art`) and `fortschritt` = 0;
    //   3. runs `arbeit(fortschritt)` on a worker thread. The progress callback
    //      may be called from any thread, also from several at once; values
    //      are thinned (kept only if p >= 1 or p exceeds the last kept value by
    //      more than 0.004) and reach `fortschritt` on the main thread in order.
    //      The job must not touch the model; it takes copies or shared_ptrs of
    //      what it needs. Errors are thrown; what() is the German message;
    //   4. back on the main thread: `beimEnde` (if set), then `arbeit` = absent,
    //      then `anwenden(ergebnis)` on success or, on failure, `scheitern(what())`
    //      (if set, else `meldung` = what()), then `danach` (if set) in both cases.
    // A job with `abbruch` can be stopped: `abbrechen` sets that flag, the job
    // (which captured it) looks at it and throws Abgebrochen; it then ends
    // like a failure but without a message, since the user asked for it.
    // `Ergebnis` is any movable type (a job without a result returns a bool).
    // Commands check their own inputs before calling it. A completion that must
    // only apply to the same volume/scan compares them inside `anwenden`.
    //
    // Example (region growing):
    //   Auftrag<std::optional<Wuchs>> a;
    //   a.text = arbeitsText::gebiet;
    //   a.arbeit = [v = vol(), saat, lo, hi](const Fortschritt&) { return wachse(*v, saat, lo, hi); };
    //   a.anwenden = [this, v = vol()](std::optional<Wuchs> w) { if (vol() != v) return; ... };
    //   a.danach = danach;
    //   imHintergrund(std::move(a));
    template <class Ergebnis>
    struct Auftrag {
        QString text;
        Arbeitsart art = Arbeitsart::andere;
        std::function<Ergebnis(const Fortschritt&)> arbeit;
        std::function<void(Ergebnis)> anwenden;
        std::function<void()> danach;
        std::function<void()> beimEnde;
        std::function<void(QString)> scheitern;
        std::shared_ptr<Abbruch> abbruch;  // present: the job can be stopped
    };
    // Defined in model/im_hintergrund.hpp, which only the files that start
    // jobs include.
    template <class Ergebnis>
    bool imHintergrund(Auftrag<Ergebnis> auftrag);
    // Runs the event loop until no job runs. For the program's end: the
    // application waits for the thread pool when it is destroyed, and a job
    // may need this thread (a film's GPU frames are rendered here), so the
    // loop must serve it until it ends.
    void arbeitAbwarten();
    // The running job can be stopped (films, STL export, region growing, the
    // fine fit); loading a volume or a scan cannot.
    bool abbrechbar() const { return abbruch_ != nullptr; }
    // `abbrechen` was called for the running job, which has not ended yet.
    bool abbruchVerlangt() const { return abbruch_ && abbruch_->load(); }
    // Asks the running job to stop; it ends within a moment without a result,
    // a message or a new file, and `danach` runs as after a failure. Notifies
    // the observers; does nothing when no job or one that cannot be stopped runs.
    void abbrechen();

    // ---- Commands of the model itself -------------------------------------

    // Loads a folder of DICOM files (or the series of one file) in the
    // background; refuses silently while a load or another job runs. Its
    // outcome is the new volume, with the volume's notices and the GPU
    // notice (`gpuHinweis`, when the GPU did not take it) joined by a blank
    // line as its notice; or the loader's message, and the earlier volume
    // stays. A load given no completion reports to the one `beimNaechstenLaden`
    // left, if any.
    void oeffnen(const std::filesystem::path& pfad, Abschluss<std::shared_ptr<const Volumen>> fertig = {});
    // The completion of the next load started without one of its own (the
    // window's ways of opening); used once. The automated run waits so for
    // the folder given on the command line or chosen by the user.
    void beimNaechstenLaden(Abschluss<std::shared_ptr<const Volumen>> fertig) {
        naechsteLadung_ = std::move(fertig);
    }
    // Stores the confirmation of the usage notice and closes it.
    void hinweisBestaetigen();
    // Opens the donation page in the browser; failures are not reported.
    void kaffee();
    // Asks for a folder or file of a DVT; a chosen path goes to `oeffnen`.
    void waehleOrdner();
    // Who answers the commands' file questions (the window's dialogs, or a
    // test); without one, commands that would ask do nothing.
    void setzeDateiwahl(Dateiwahl wahl) { dateiwahl_ = std::move(wahl); }
    // The answer to `frage`; absent when cancelled or nobody answers. A save
    // question without a start folder gets `speicherOrdner()`; its answer's
    // folder becomes the start of the next one.
    std::optional<std::filesystem::path> frage(const Dateifrage& frage);
    // Where saving starts: the folder of the last save in this run, else the
    // parent of the loaded DVT's folder; empty before either exists.
    std::filesystem::path speicherOrdner() const;
    // Discards the region and leaves region-picking mode.
    void markierungLoeschen();
    // If a region exists: `gebiet` = false, `maske` = absent, renderer mask cleared.
    void verwerfeGebiet();

    // ---- Commands implemented in the feature files ----------------------
    //
    // Each command that can fail or has a result ends by calling its
    // completion `fertig` once with its outcome (model/ausgang.hpp); one that
    // refuses to start (missing inputs, a job running, a cancelled file
    // question) calls nothing. Without a receiver of the outcome (the
    // window's form) a failure or a notice goes to `meldung`.

    // The surface export's outcome: triangles written, and the grid step
    // used (1: full resolution).
    struct STLBericht {
        int64_t dreiecke = 0;
        int stufe = 1;
    };
    // modell_gebiet.cpp
    void saeen(Punkt saat, Abschluss<std::shared_ptr<const Maske>> fertig = {});
    bool imGebiet(const glm::vec3& punktMM) const;
    void stlExportieren(std::optional<std::filesystem::path> nach, Abschluss<STLBericht> fertig = {});
    // modell_scan.cpp
    void waehleScan();
    void ladeScan(const std::filesystem::path& pfad, Abschluss<std::shared_ptr<const Netz>> fertig = {});
    void scanEntfernen();
    void punkteLoeschen();
    void einpassen(Abschluss<PunktPassung> fertig = {});
    void merkeScanLage();
    void rueckgaengig();
    void feinEinpassen(Abschluss<Feinpassung> fertig = {});
    void verschiebeScan(const glm::vec3& versatz);
    void dreheScan(const glm::vec3& achse, float winkel, const glm::vec3& um);
    void scanExportieren(std::optional<std::filesystem::path> nach, Abschluss<std::filesystem::path> fertig = {});
    // modell_bild.cpp
    void bildExportieren(bool dreiD, std::optional<std::filesystem::path> nach,
                         Abschluss<std::filesystem::path> fertig = {});
    // modell_film.cpp
    void filmExportieren(Ebene ebene, std::optional<std::filesystem::path> nach,
                         Abschluss<std::filesystem::path> fertig = {});
    void drehfilmExportieren(std::optional<std::filesystem::path> nach, Abschluss<std::filesystem::path> fertig = {});

    // ---- Computed values ---------------------------------------------------

    // Gray window (lo, hi) from the automatic window, `helligkeit` and
    // `kontrast`; (0, 1) without a volume.
    std::pair<double, double> fenster() const;
    // Centre of the crosshair voxel in mm (single precision); 0 without a volume.
    glm::vec3 punktMM() const;
    // The render snapshot of the current state.
    Zustand zustand() const;

    // ---- Published properties ----------------------------------------------

    const std::shared_ptr<const Volumen>& vol() const { return vol_; }
    void setzeVol(std::shared_ptr<const Volumen> w);
    bool hinweisOffen() const { return hinweisOffen_; }
    void setzeHinweisOffen(bool w);
    bool metal() const { return metal_; }
    void setzeMetal(bool w);
    const Punkt& punkt() const { return punkt_; }
    void setzePunkt(const Punkt& w);
    double helligkeit() const { return helligkeit_; }
    void setzeHelligkeit(double w);
    double kontrast() const { return kontrast_; }
    void setzeKontrast(double w);
    bool kreuz() const { return kreuz_; }
    void setzeKreuz(bool w);
    bool projektion() const { return projektion_; }
    void setzeProjektion(bool w);
    double schwelle() const { return schwelle_; }
    void setzeSchwelle(double w);
    double gier() const { return gier_; }
    void setzeGier(double w);
    double nick() const { return nick_; }
    void setzeNick(double w);
    double zoom() const { return zoom_; }
    void setzeZoom(double w);
    bool markieren() const { return markieren_; }
    void setzeMarkieren(bool w);
    double segLo() const { return segLo_; }
    void setzeSegLo(double w);
    double segHi() const { return segHi_; }
    void setzeSegHi(double w);
    Werkzeug werkzeug() const { return werkzeug_; }
    void setzeWerkzeug(Werkzeug w);
    bool gebietWaehlen() const { return werkzeug_ == Werkzeug::gebietWaehlen; }
    void setzeGebietWaehlen(bool w) { schalte(Werkzeug::gebietWaehlen, w); }
    bool gebiet() const { return gebiet_; }
    void setzeGebiet(bool w);
    bool messen() const { return werkzeug_ == Werkzeug::messen; }
    void setzeMessen(bool w) { schalte(Werkzeug::messen, w); }
    const std::optional<Messung>& messung() const { return messung_; }
    void setzeMessung(std::optional<Messung> w);
    const std::shared_ptr<const Netz>& scan() const { return scan_; }
    void setzeScan(std::shared_ptr<const Netz> w);
    bool scanSichtbar() const { return scanSichtbar_; }
    void setzeScanSichtbar(bool w);
    bool eingepasst() const { return eingepasst_; }
    void setzeEingepasst(bool w);
    const glm::mat4& scanMatrix() const { return scanMatrix_; }
    void setzeScanMatrix(const glm::mat4& w);
    const std::vector<glm::vec3>& punkteScan() const { return punkteScan_; }
    void setzePunkteScan(std::vector<glm::vec3> w);
    const std::vector<glm::vec3>& punkteDVT() const { return punkteDVT_; }
    void setzePunkteDVT(std::vector<glm::vec3> w);
    bool punkteSetzen() const { return werkzeug_ == Werkzeug::punkteSetzen; }
    void setzePunkteSetzen(bool w) { schalte(Werkzeug::punkteSetzen, w); }
    bool ansichtScan() const { return ansichtScan_; }
    void setzeAnsichtScan(bool w);
    bool nachjustieren() const { return werkzeug_ == Werkzeug::nachjustieren; }
    void setzeNachjustieren(bool w) { schalte(Werkzeug::nachjustieren, w); }
    const std::optional<QString>& abweichung() const { return abweichung_; }
    void setzeAbweichung(std::optional<QString> w);
    double gierScan() const { return gierScan_; }
    void setzeGierScan(double w);
    double nickScan() const { return nickScan_; }
    void setzeNickScan(double w);
    double zoomScan() const { return zoomScan_; }
    void setzeZoomScan(double w);
    bool kannZurueck() const { return kannZurueck_; }
    void setzeKannZurueck(bool w);
    bool laedt() const { return laedt_; }
    void setzeLaedt(bool w);
    double fortschritt() const { return fortschritt_; }
    void setzeFortschritt(double w);
    const std::optional<QString>& arbeit() const { return arbeit_; }
    // The kind of the running work (`andere` without any).
    Arbeitsart arbeitsart() const { return arbeitsart_; }
    void setzeArbeit(std::optional<QString> w, Arbeitsart art = Arbeitsart::andere);
    const std::optional<QString>& meldung() const { return meldung_; }
    void setzeMeldung(std::optional<QString> w);

    // ---- Not published -----------------------------------------------------

    std::optional<glm::mat4> vorherMatrix;         // placement to restore
    std::shared_ptr<const Maske> maske;            // the grown region
    std::filesystem::path dvtOrdner;               // folder of the loaded DVT (absolute)
    std::filesystem::path letzterSpeicherOrdner;   // folder of the last file saved

signals:
    // After every assignment to a published property.
    void geaendert();
    // After a command has written the file `pfad` (image, STL, film).
    void gespeichert(const QString& pfad);

private:
    template <class T>
    void setze(T& feld, T wert) {
        feld = std::move(wert);
        emit geaendert();
    }
    // `an`: selects `werkzeug`; otherwise no tool if it was the one on.
    void schalte(Werkzeug werkzeug, bool an);
    // Tells the window that `pfad` was written.
    void meldeGespeichert(const std::filesystem::path& pfad);
    // A thread-safe, thinned progress callback that posts to `fortschritt`.
    Fortschritt fortschrittMelder();
    // The completion of a successful load; gives the notice for the user
    // (the volume's notices, and the GPU notice when it did not take the
    // volume), if any.
    std::optional<QString> nimmVolumen(std::shared_ptr<const Volumen> neu);
    // The GPU to draw the current volume with: the handed-in one while
    // `metal` and it holds `vol` itself; null otherwise (the CPU paths run).
    // Asked on this thread before a job starts, since a load here may
    // replace the GPU's volume while the job runs.
    Grafik* gpuMitVolumen() const;

    Befehlszeile argumente_;
    Dateiwahl dateiwahl_;
    Grafik* grafik_ = nullptr;
    std::optional<Abschluss<std::shared_ptr<const Volumen>>> naechsteLadung_;

    std::shared_ptr<const Volumen> vol_;
    bool hinweisOffen_ = true;
    bool metal_ = false;
    Punkt punkt_;
    double helligkeit_ = 0;
    double kontrast_ = 0;
    bool kreuz_ = true;
    bool projektion_ = false;
    double schwelle_ = 0;
    double gier_ = 0;
    double nick_ = 0;
    double zoom_ = 1;
    bool markieren_ = false;
    double segLo_ = 0;
    double segHi_ = 1;
    Werkzeug werkzeug_ = Werkzeug::keins;
    bool gebiet_ = false;
    std::optional<Messung> messung_;
    std::shared_ptr<const Netz> scan_;
    bool scanSichtbar_ = true;
    bool eingepasst_ = false;
    glm::mat4 scanMatrix_{1.0f};
    std::vector<glm::vec3> punkteScan_;
    std::vector<glm::vec3> punkteDVT_;
    bool ansichtScan_ = false;
    std::optional<QString> abweichung_;
    double gierScan_ = 0;
    double nickScan_ = startNick;
    double zoomScan_ = startZoom;
    bool kannZurueck_ = false;
    bool laedt_ = false;
    double fortschritt_ = 0;
    std::optional<QString> arbeit_;
    Arbeitsart arbeitsart_ = Arbeitsart::andere;
    std::optional<QString> meldung_;
    std::shared_ptr<Abbruch> abbruch_;  // the running job's stop flag, if it has one
};

// The usage notice opens at start unless it was confirmed once
// ("hinweisBestaetigt-1" in QSettings("Kavoskop", "Kavoskop")) or the run is
// automated ("--beenden").
bool hinweisAnfangsOffen(const Befehlszeile& argumente);

}  // namespace kavoskop
