#pragma once
// The program entry.

namespace kavoskop {

class Delegat;

class Start {
public:
    // The one delegate, created on first use (needs the application object).
    static Delegat& delegat();
    // Creates the application, queues the delegate's start-up and runs the
    // event loop; returns the exit status.
    static int main(int argc, char** argv);
    // An automated run ("--beenden") without DISPLAY and WAYLAND_DISPLAY
    // uses Qt's offscreen platform instead of failing to start; an explicit
    // QT_QPA_PLATFORM is kept.
    static void waehlePlattform(int argc, char** argv);
};

}  // namespace kavoskop
