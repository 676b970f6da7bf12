#pragma once
// The automated run: after a load started from the command line, print the
// volume summary and its notices, then work through the switches as one
// chain of steps on the main thread, and end the program with "--beenden".
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace kavoskop {

class Modell;
class Volumen;

class Automation : public std::enable_shared_from_this<Automation> {
public:
    // `fenster` gives the main window (may be null) for the self-test and the
    // snapshot. The model's argument list is the command line.
    static std::shared_ptr<Automation> erzeuge(Modell& modell, std::function<QWidget*()> fenster);

    // The after-load hook: FEHLER line and exit status 1 without a volume;
    // otherwise the summary, the notices and the chain.
    void nachLaden();

private:
    Automation(Modell& modell, std::function<QWidget*()> fenster);

    void ansichtSchalter();     // steps 1-7, synchronous
    void rohschicht();          // step 7
    void saat();                // 8
    void scanLaden();           // 9
    void scanFolgen();          // 10.1-10.7
    void scanAbschluss();       // 10.8-10.10
    void bilder();              // 11
    void stl();                 // 12
    void film();                // 13
    void drehfilm();            // 14
    void warten();              // 15
    void selbsttestUndEnde();   // 16

    Modell& modell_;
    std::function<QWidget*()> fenster_;
};

// "Volumen 4 x 3 x 2, Voxel 0.3 x 0.3 x 0.3 mm, Fenster ... Metal false"
std::string zusammenfassung(const Volumen& vol, bool metal);

// The message line of a measurement: "12,3 mm", empty without a length.
std::string messText(const std::optional<float>& laenge);

}  // namespace kavoskop
