#pragma once
// The program entry.
#include <optional>
#include <string>

namespace kavoskop {

class Befehlszeile;
class Delegat;

class Start {
public:
    // The one delegate, created on first use (needs the application object).
    static Delegat& delegat();
    // The automation decision once the window stands: with "--oeffne PFAD" or
    // "--beenden", installs the after-load hook of the automated run and opens
    // the path; then opens the first plain path argument, if any.
    static void nachStart(Delegat& d);
    // The text of "--hilfe" (also "--help", "-h") or "--version", whichever
    // comes first as a switch; absent without either.
    static std::optional<std::string> auskunft(const Befehlszeile& a);
    // Prints help or version and returns 0 without a window; otherwise
    // creates the application, queues the delegate's start-up and runs the
    // event loop; returns the exit status: 0 when everything asked for
    // succeeded, 1 after a failed load, 2 after a warning (`endStatus`).
    static int main(int argc, char** argv);
    // An automated run ("--beenden") without DISPLAY and WAYLAND_DISPLAY
    // uses Qt's offscreen platform instead of failing to start; an explicit
    // QT_QPA_PLATFORM is kept.
    static void waehlePlattform(int argc, char** argv);
    // Keeps Qt's own debug, info and warning lines off standard error unless
    // KAVOSKOP_QT_MELDUNGEN is 1.
    static void haltQtLeise();
};

}  // namespace kavoskop
