#pragma once
// How the commands in the feature files hand their outcome to the caller's
// completion (see model/ausgang.hpp).
#include <functional>
#include <memory>
#include <utility>

#include "model/ausgang.hpp"
#include "model/modell.hpp"

namespace kavoskop {

// Calls `fertig` with `ausgang`; in the window's form a failure or a notice
// goes to the model's `meldung` first.
template <class T>
void schliesse(Modell& modell, Abschluss<T>& fertig, Ausgang<T> ausgang) {
    fertig(std::move(ausgang), [&modell](QString text) { modell.setzeMeldung(std::move(text)); });
}

// Wires the background job `a` to `fertig`: `anwenden` turns the job's result
// into the outcome on the main thread; a failed job gives its message; a job
// that ends without either (stopped, or its result dropped by `anwenden`)
// gives `OhneErgebnis`. `fertig` runs exactly once if the job starts.
template <class Ergebnis, class T>
void schliesseAn(Modell& modell, Modell::Auftrag<Ergebnis>& a, Abschluss<T> fertig,
                 std::function<Ausgang<T>(Ergebnis)> anwenden) {
    struct Stand {
        Abschluss<T> fertig;
        bool geschlossen = false;
    };
    auto stand = std::make_shared<Stand>(Stand{std::move(fertig), false});
    auto ende = [&modell, stand](Ausgang<T> ausgang) {
        stand->geschlossen = true;
        schliesse(modell, stand->fertig, std::move(ausgang));
    };
    a.anwenden = [ende, anwenden = std::move(anwenden)](Ergebnis e) { ende(anwenden(std::move(e))); };
    a.scheitern = [ende](QString text) { ende(Fehlschlag{std::move(text)}); };
    a.danach = [ende, stand] {
        if (!stand->geschlossen) ende(OhneErgebnis{});
    };
}

}  // namespace kavoskop
