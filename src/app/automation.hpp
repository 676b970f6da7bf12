#pragma once
// The automated run: after a load started from the command line, print the
// volume summary and its notices, then work through the switches as one
// chain of steps on the main thread, and end the program with "--beenden".
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <QString>

#include "model/ausgang.hpp"

class QWidget;

namespace kavoskop {

class Modell;
class Volumen;
class Fortschrittszeile;

class Automation : public std::enable_shared_from_this<Automation> {
public:
    // `fenster` gives the main window (may be null) for the self-test and the
    // snapshot. The model's argument list is the command line.
    static std::shared_ptr<Automation> erzeuge(Modell& modell, std::function<QWidget*()> fenster);

    // The outcome of the load: the FEHLER line and exit status 1 after a
    // failure; otherwise the summary, the volume's notices and the chain.
    void geladen(const Ausgang<std::shared_ptr<const Volumen>>& ladung);

private:
    Automation(Modell& modell, std::function<QWidget*()> fenster);

    // How a step ends: at once, or later, when the command it started calls
    // its completion.
    enum class Fortgang { sofort, spaeter };
    struct Schritt {
        Fortgang (Automation::*tue)();
        bool nurMitScan = false;  // only after a "--scan" load that gave a scan
    };
    // The steps in the order they act.
    static std::span<const Schritt> kette();

    // Runs the steps from the next one on until one of them waits.
    void weiter();
    // Starts a model command with a completion that hands its outcome to
    // `bericht` and then goes on with the chain. A command that refuses to
    // start (another job runs, an input is missing) goes on at once, like a
    // step that is done.
    template <class T>
    Fortgang starte(const std::function<void(Abschluss<T>)>& befehl, std::function<void(const Ausgang<T>&)> bericht);

    // View state, at once.
    Fortgang setzePunkt();
    Fortgang setzeProjektion();
    Fortgang setzeSchwelle();
    Fortgang setzeDrehung();
    Fortgang setzeMessung();
    Fortgang setzeMarkierung();
    Fortgang schreibeRohschicht();
    // Work on the loaded volume and the scan.
    Fortgang wachseGebiet();
    Fortgang ladeScan();
    Fortgang meldeScan();
    Fortgang dreheScan();
    Fortgang setzePunktpaare();
    Fortgang passeEin();
    Fortgang waehleDreiDAnsicht();
    Fortgang passeFeinEin();
    Fortgang meldeMatrix();
    Fortgang schreibeScanStl();
    // Exports.
    Fortgang schreibeEbenenBild();
    Fortgang schreibeDreiDBild();
    Fortgang schreibeAnsicht();
    Fortgang schreibeStl();
    Fortgang schreibeFahrt();
    Fortgang schreibeDrehung();
    // A film step: with `schalter` giving a path ending in .mp4, starts
    // `befehl` on it and prints "{bezeichnung} fertig" or the message.
    Fortgang filmSchritt(const char* schalter, const char* bezeichnung,
                         const std::function<void(std::filesystem::path, Abschluss<std::filesystem::path>)>& befehl);
    // The window settles for a second, then the last steps.
    Fortgang pause();
    Fortgang selbsttest();
    Fortgang schnappschuss();
    Fortgang beenden();

    // The main window's content (may be null).
    QWidget* inhalt() const;

    Modell& modell_;
    std::function<QWidget*()> fenster_;
    std::shared_ptr<Fortschrittszeile> fortschritt_;
    std::size_t naechster_ = 0;
    bool mitScan_ = false;
    std::optional<QString> scanFehler_;  // why the "--scan" load failed
    // "--markieren" gave a range outside the volume's values: nothing is
    // marked, and the steps that need a marking say so.
    bool markierungLeer_ = false;
};

// The name and percentage of the running step on standard error, rewritten
// in place, while standard error is a terminal; nothing otherwise, so that
// scripts and logs stay clean. The line is gone before the next report line.
class Fortschrittszeile : public std::enable_shared_from_this<Fortschrittszeile> {
public:
    explicit Fortschrittszeile(bool terminal) : terminal_(terminal) {}
    // Shows the model's running job (`arbeit`, `fortschritt`) on every change
    // and removes it when the job ends; the model keeps this line from then on.
    void folge(Modell& modell);
    // A step without a percentage of its own ("Bild 3D wird berechnet …").
    void zeige(const std::string& name, std::optional<int> prozent = std::nullopt);
    void loesche();

private:
    bool terminal_;
    bool vonArbeit_ = false;  // the line shows the model's job
    std::string gezeigt_;     // the text on screen; empty when none
};

// "Volumen 4 x 3 x 2, Voxel 0.3 x 0.3 x 0.3 mm, Fenster ... Metal false"
std::string zusammenfassung(const Volumen& vol, bool metal);

// The message line of a measurement: "12,3 mm", empty without a length.
std::string messText(const std::optional<float>& laenge);

}  // namespace kavoskop
