#pragma once
// The usage notice: shown at the first start (until confirmed), from the
// application menu, and as the about box's text.

namespace kavoskop {

inline constexpr const char* hinweisTitel = "Nur zum Zeigen und Ausprobieren";
inline constexpr const char* hinweisText =
    "Der Kavoskop bereitet DVT-Daten für Lehre, Vorträge und Fallpräsentationen auf. Er ist kein "
    "Medizinprodukt und wurde von keiner Stelle geprüft oder zugelassen.\n\n"
    "Befunde, Diagnosen und Planungen gehören in dafür zugelassene Software. Abstände, Markierungen und "
    "eingepasste Scans sind hier Veranschaulichungen ohne zugesicherte Genauigkeit und keine Grundlage für "
    "Entscheidungen am Patienten.\n\n"
    "Die App arbeitet nur auf diesem Rechner und schickt keine Daten ins Netz. Die Nutzung geschieht auf eigene "
    "Verantwortung.";

}  // namespace kavoskop
