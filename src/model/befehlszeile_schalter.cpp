// The table of switches and what is made from it: the help text, the
// README's rows and the warnings about the command line.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

#include "model/befehlszeile.hpp"

namespace kavoskop {

namespace {

using G = Schaltergruppe;
using W = Wertart;

// In the order the switches act after a load.
constexpr std::array tabelle{
    Schalter{"--oeffne", "PFAD", "DICOM-Ordner oder eine Datei daraus öffnen und danach selbsttätig weiterarbeiten",
             G::laden, W::pfad},
    Schalter{"--ohne-metal", "", "ohne Grafikkarte: Ebenen von der CPU, keine 3D-Ansicht, kein Markieren", G::laden},

    Schalter{"--punkt", "X,Y,Z", "Fadenkreuz in Prozent je Achse (0 erstes, 100 letztes Voxel)", G::ansicht, W::zahlen, 3},
    Schalter{"--projektion", "", "3D-Ansicht als Maximumprojektion", G::ansicht},
    Schalter{"--schwelle", "W", "Schwelle der 3D-Oberfläche (begrenzt auf den Wertebereich)", G::ansicht, W::zahlen, 1},
    Schalter{"--drehung", "GIER,NICK", "Kamera der 3D-Ansicht in Grad (Nicken höchstens ±1,5 rad)", G::ansicht,
             W::zahlen, 2},
    Schalter{"--messung", "X1,Y1,Z1,X2,Y2,Z2",
             "axiale Strecke in mm im Volumenrahmen, auf der Schicht von Z1; gibt „Messung gesetzt: L mm“ aus",
             G::ansicht, W::zahlen, 6},
    Schalter{"--markieren", "LO,HI", "Grauwertbereich LO bis HI markieren", G::ansicht, W::zahlen, 2},
    Schalter{"--rohschicht", "Z:DATEI.raw",
             "Schicht Z (ab 0) als rohe 16-Bit-Werte mit Vorzeichen, Little Endian, ohne Kopf schreiben", G::ansicht,
             W::rohschicht},

    Schalter{"--saat", "X,Y,Z",
             "Gebiet ab dem Voxel bei X,Y,Z Prozent wachsen lassen (mit --markieren); gibt „Gebiet: …“ aus", G::arbeit,
             W::zahlen, 3, {}, true},
    Schalter{"--scan", "DATEI.stl|.ply", "Oberflächenscan laden; gibt „Scan: …“ aus", G::arbeit, W::datei, 0,
             ".stl|.ply", true},
    Schalter{"--scandrehung", "GIER,NICK", "Kamera der Scan-Ansicht in Grad (Nicken höchstens ±1,5 rad)", G::arbeit,
             W::zahlen, 2},
    Schalter{"--scanpunkte", "X,Y,Z;X,Y,Z;…",
             "3 bis 8 Punkte auf dem Scan in mm, in den Koordinaten des Scans (nur mit --dvtpunkte)", G::arbeit,
             W::punktliste},
    Schalter{"--dvtpunkte", "X,Y,Z;X,Y,Z;…", "dieselben Stellen im Volumen in mm, im Volumenrahmen", G::arbeit,
             W::punktliste},
    Schalter{"--einpassen", "", "Scan aus den Punktpaaren einpassen; gibt „Einpassen: …“ aus", G::arbeit},
    Schalter{"--scanansicht", "", "3D-Ansicht zeigt den Scan allein", G::arbeit},
    Schalter{"--dvtansicht", "", "3D-Ansicht zeigt das Volumen mit dem Scan", G::arbeit},
    Schalter{"--fein", "",
             "eingepassten Scan fein an die Knochenoberfläche anpassen; gibt „Fein: …“, dann „Matrix: …“ aus",
             G::arbeit},
    Schalter{"--scanstl", "DATEI.stl", "eingepassten Scan im Volumenrahmen schreiben; gibt „Scan-STL: …“ aus",
             G::arbeit, W::datei, 0, ".stl"},

    Schalter{"--bild", "DATEI.png", "die drei Ebenen nebeneinander, 2880 Pixel breit; gibt „Bild: …“ aus", G::ausgabe,
             W::datei, 0, ".png"},
    Schalter{"--bild3d", "DATEI.png", "die 3D-Ansicht, 2000 × 2000 Pixel; gibt „Bild 3D: …“ aus", G::ausgabe,
             W::datei, 0, ".png", true},
    Schalter{"--ansicht", "DATEI.png", "die vier Felder des Fensters, 2800 × 1560 Pixel; gibt „Ansicht: …“ aus",
             G::ausgabe, W::datei, 0, ".png", true},
    Schalter{"--stl", "DATEI.stl",
             "markierten Bereich oder gewachsenes Gebiet als geschlossene STL-Fläche; gibt „STL: …“ aus", G::ausgabe,
             W::datei, 0, ".stl"},
    Schalter{"--film", "DATEI.mp4", "Film durch die axialen Schichten; gibt „Film: …“ aus", G::ausgabe, W::datei, 0,
             ".mp4"},
    Schalter{"--drehfilm", "DATEI.mp4", "Film einer ganzen Drehung der 3D-Ansicht; gibt „Drehfilm: …“ aus",
             G::ausgabe, W::datei, 0, ".mp4", true},

    Schalter{"--selbsttest", "", "Klick- und Tastentest der Ansicht; gibt „Selbsttest: …“ aus", G::spaeter},
    Schalter{"--messtest", "", "im Selbsttest: eine Messung per Klick; gibt „Messung: …“ aus", G::spaeter},
    Schalter{"--klick3d", "X,Y",
             "im Selbsttest mit Scan: Klick bei X,Y Prozent des 3D-Felds; gibt „Klick 3D…“ aus", G::spaeter,
             W::zahlen, 2},
    Schalter{"--schnappschuss", "DATEI.png", "Bild des Fensterinhalts schreiben", G::spaeter, W::datei, 0, ".png"},
    Schalter{"--beenden", "",
             "zum Schluss beenden (ohne --oeffne: nach dem ersten Ordner, der im Fenster geöffnet wird)", G::spaeter},

    Schalter{"--hilfe", "", "diese Hilfe ausgeben", G::auskunft, W::keiner, 0, {}, false, "--help -h"},
    Schalter{"--version", "", "Name und Version ausgeben", G::auskunft},
};

// Indexed unchecked by the numeric value of Schaltergruppe, so a new group needs its title at the
// matching place. Each title ends in a colon, which handbuchSeite cuts off for its headings.
constexpr std::array<std::string_view, 6> gruppenTitel{
    "Laden:",
    "Nach dem Laden sofort, in dieser Reihenfolge:",
    "Dann die Arbeit an Volumen und Scan; jeder Schritt wartet auf sein Ende:",
    "Dann die Ausgaben:",
    "Eine Sekunde später:",
    "Auskunft (ohne Fenster):",
};

std::string_view titel(Schaltergruppe g) { return gruppenTitel[static_cast<std::size_t>(g)]; }

// Compares the end of a name with an extension. Only text is folded to lower case, and only its
// ASCII letters, so endung must already be in lower case: "Ebenen.PNG" matches ".png", but no text
// could match an endung of ".PNG".
bool endetAufOhneGross(std::string_view text, std::string_view endung) {
    // Without this check the subtraction below would wrap around for a short text, and substr
    // would throw.
    if (text.size() < endung.size()) return false;
    const std::string_view ende = text.substr(text.size() - endung.size());
    return std::equal(ende.begin(), ende.end(), endung.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// "--hilfe, --help, -h", the name and its other names.
std::string namen(const Schalter& s) {
    std::string text(s.name);
    for (std::string_view n : teile(s.auch, ' ')) text += ", " + std::string(n);
    return text;
}

// A word's place in the array is the number it names, so 6 gives "sechs Zahlen". From 9 on, the
// plain "Zahlen" avoids an index past the end.
std::string_view zahlwort(std::size_t n) {
    constexpr std::array<std::string_view, 9> woerter{"keine", "eine Zahl",   "zwei Zahlen", "drei Zahlen", "vier Zahlen",
                                                      "fünf Zahlen", "sechs Zahlen", "sieben Zahlen", "acht Zahlen"};
    return n < woerter.size() ? woerter[n] : "Zahlen";
}

// What a switch's value must look like, for the warnings.
std::string erwartet(const Schalter& s) {
    const std::string form(s.form);
    switch (s.art) {
    case Wertart::zahlen:
        // For "--drehung" this gives "GIER,NICK (zwei Zahlen, durch Kommas getrennt, Dezimalpunkt,
        // ohne Leerzeichen)"; for the single value of "--schwelle" the part about commas is left
        // out.
        return form + " (" + std::string(zahlwort(s.anzahl)) +
               (s.anzahl > 1 ? ", durch Kommas getrennt" : "") + ", Dezimalpunkt, ohne Leerzeichen)";
    case Wertart::punktliste:
        return form + " (3 bis 8 Punkte aus je drei Zahlen, Punkte durch Semikolons getrennt)";
    case Wertart::datei: {
        std::string endungen;
        for (std::string_view e : teile(s.endungen, '|'))
            endungen += (endungen.empty() ? "" : " oder ") + std::string(e);
        return "einen Dateinamen auf " + endungen;
    }
    case Wertart::rohschicht: return form + " mit einer ganzen Schichtnummer Z ab 0";
    case Wertart::pfad: return "einen Pfad";
    case Wertart::keiner: break;
    }
    return {};
}

// Counts the code points of a UTF-8 text, not its bytes: continuation bytes have the bit pattern
// 10xxxxxx and are left out. The three bytes of "…" count as one, which hilfeText needs to line up
// its columns.
std::size_t zeichen(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The texts around the table, shared by the help text and the manual page.
// Each paragraph is broken into lines for the terminal; the manual page
// joins them and lets its formatter fill.
constexpr std::string_view aufruf = "[PFAD] [SCHALTER …]";  // after the program name
constexpr std::string_view kurz = "DVT-Aufnahmen (DICOM) für Lehre und Vorträge aufbereiten";
constexpr std::string_view beschreibung =
    "Kavoskop bereitet DVT-Aufnahmen (DICOM) für Lehre und Vorträge auf; es ist kein Medizinprodukt.\n"
    "Ohne Schalter öffnet sich das Fenster, ein PFAD (Ordner mit DICOM-Dateien oder eine Datei daraus)\n"
    "wird darin geöffnet. Mit --oeffne arbeitet das Programm nach dem Laden die Schalter unten ab,\n"
    "gleich in welcher Reihenfolge sie angegeben sind, und gibt jedes Ergebnis als eine Zeile auf der\n"
    "Standardausgabe aus, zuerst „Volumen …“ und je Hinweis „Hinweis: …“. Misslingt das Laden, steht\n"
    "dort „FEHLER: …“ und das Programm endet mit Status 1. Misslingt ein verlangter Schritt oder kann\n"
    "er nicht laufen, steht zusätzlich eine Zeile „Kavoskop: …“ auf der Standardfehlerausgabe und das\n"
    "Programm endet mit Status 2; Status 0 heißt, dass alles Verlangte gelungen ist.\n";
constexpr std::string_view werte =
    "Zahlen mit Dezimalpunkt, durch Kommas getrennt, ohne Leerzeichen. Prozent zählen je Achse\n"
    "vom ersten (0) bis zum letzten Voxel (100). Millimeter gelten im Volumenrahmen (Ursprung an der\n"
    "äußeren Ecke des ersten Voxels), bei --scanpunkte in den Koordinaten des Scans. Ein Schalter mit\n"
    "fehlendem oder fehlerhaftem Wert zählt als nicht gegeben; eine Warnung „Kavoskop: …“ steht dann\n"
    "auf der Standardfehlerausgabe, ebenso der Fortschritt langer Schritte, wenn sie ein Terminal ist.\n";
constexpr std::string_view beispiel =
    "  build/tools/kavoskop_beispiel --klein beispiel\n"
    "  kavoskop --oeffne beispiel/dvt --markieren 1300,3000 --saat 20,56.25,39 --stl gebiet.stl \\\n"
    "           --bild ebenen.png --bild3d raum.png --beenden\n";

// Text on a roff line: backslashes and hyphens escaped (a plain "-" may be
// set as a typographic hyphen, which a copied switch then lacks), and a
// leading dot or apostrophe kept from reading as a request.
std::string roff(std::string_view text) {
    // "\&" prints nothing but keeps the dot from standing first: ".raw" becomes "\&.raw". Only the
    // very first character is looked at, so text must be a single line.
    std::string r = !text.empty() && (text[0] == '.' || text[0] == '\'') ? "\\&" : "";
    // One pass over the input keeps the backslashes added here from being escaped again; "--bild"
    // becomes "\-\-bild".
    for (char c : text) {
        if (c == '\\')
            r += "\\e";
        else if (c == '-')
            r += "\\-";
        else
            r += c;
    }
    return r;
}

// A paragraph of the help text as one filled roff paragraph.
std::string roffAbsatz(std::string_view absatz) {
    std::string zeile;
    // Joined before escaping: roff guards only the start of its text, and after joining no inner
    // line start is left that could read as a request.
    for (std::string_view z : teile(absatz, '\n')) zeile += (zeile.empty() ? "" : " ") + std::string(z);
    return roff(zeile) + "\n";
}

}  // namespace

std::span<const Schalter> schalterTabelle() { return tabelle; }

// Finds a switch by its exact name or one of its other names, so "-h" gives the entry of
// "--hilfe". The result points into the constant table and stays valid; it is nullptr for an
// unknown name, which callers must check.
const Schalter* findeSchalter(std::string_view name) {
    for (const Schalter& s : tabelle) {
        if (s.name == name) return &s;
        for (std::string_view n : teile(s.auch, ' '))
            if (n == name) return &s;
    }
    return nullptr;
}

// Gives the value of a file switch only if it ends in one of the extensions of its table entry, in
// upper or lower case. An unknown switch, a missing value and a wrong ending all give nullopt;
// whether the file exists is not looked at.
std::optional<std::string> Befehlszeile::datei(std::string_view name) const {
    const Schalter* s = findeSchalter(name);
    auto pfad = wert(name);
    if (!s || !pfad) return std::nullopt;
    for (std::string_view endung : teile(s->endungen, '|'))
        if (endetAufOhneGross(*pfad, endung)) return pfad;
    return std::nullopt;
}

// Splits "12:schicht.raw" into slice 12 and the file name. Exactly one colon is accepted, so a
// path with a colon of its own is refused. Z has no upper limit here, because the volume and its
// number of slices are not known to this class method.
std::optional<Rohschicht> Befehlszeile::rohschicht() const {
    const auto text = wert("--rohschicht");
    if (!text) return std::nullopt;
    const auto stuecke = teile(*text, ':');
    if (stuecke.size() != 2) return std::nullopt;
    const auto z = liesGanzzahl(stuecke[0]);
    // The one extension compared with its case.
    if (!z || *z < 0 || !stuecke[1].ends_with(".raw")) return std::nullopt;
    return Rohschicht{*z, std::string(stuecke[1])};
}

// Builds the help from the table in one pass. A title is written whenever the group changes from
// one entry to the next, so entries of one group must stand together; a stray one would make its
// title appear twice.
std::string hilfeText() {
    std::string text = "Aufruf: kavoskop " + std::string(aufruf) + "\n\n" + std::string(beschreibung);
    constexpr std::size_t spalte = 34;
    std::optional<Schaltergruppe> gruppe;
    for (const Schalter& s : tabelle) {
        if (s.gruppe != gruppe) {
            gruppe = s.gruppe;
            text += "\n" + std::string(titel(s.gruppe)) + "\n";
        }
        std::string links = "  " + namen(s) + (s.form.empty() ? "" : " " + std::string(s.form));
        const std::size_t breite = zeichen(links);
        // "  --scanpunkte X,Y,Z;X,Y,Z;…" is 28 characters wide though it has 30 bytes, so 6 spaces
        // bring the meaning to the common column. A left part wider than 32 characters gets two
        // spaces and pushes its meaning to the right.
        links += breite + 2 <= spalte ? std::string(spalte - breite, ' ') : std::string("  ");
        text += links + std::string(s.bedeutung) + "\n";
    }
    text += "\nWerte: " + std::string(werte) + "\nBeispiel mit den Beispieldaten:\n" + std::string(beispiel);
    return text;
}

// Makes the manual page from the same table and texts. These pass through roff(), while the
// requests and font marks are put around them unescaped, since roff() would turn their backslashes
// into visible ones. The date field of .TH stays empty.
std::string handbuchSeite(std::string_view version) {
    std::string text = ".TH KAVOSKOP 1 \"\" \"Kavoskop " + roff(version) +
                       "\" \"Kavoskop\"\n"
                       // No hyphenation: the formatter would break German words by English rules.
                       ".nh\n"
                       ".SH BEZEICHNUNG\n"
                       "kavoskop \\- " + roff(kurz) + "\n"
                       ".SH ÜBERSICHT\n"
                       ".B kavoskop\n" + roff(aufruf) +
                       "\n.SH BESCHREIBUNG\n" + roffAbsatz(beschreibung) + ".SH SCHALTER\n";
    std::optional<Schaltergruppe> gruppe;
    for (const Schalter& s : tabelle) {
        if (s.gruppe != gruppe) {
            gruppe = s.gruppe;
            const std::string_view t = titel(s.gruppe);
            // Takes off the closing colon, so "Laden:" becomes the heading "Laden". This removes a
            // single byte, so a title must not end in a character of several bytes.
            text += ".SS " + roff(t.substr(0, t.size() - 1)) + "\n";
        }
        std::string marke = "\\fB" + roff(s.name) + "\\fR";
        for (std::string_view n : teile(s.auch, ' ')) marke += ", \\fB" + roff(n) + "\\fR";
        if (!s.form.empty()) marke += " \\fI" + roff(s.form) + "\\fR";
        text += ".TP\n" + marke + "\n" + roff(s.bedeutung) + "\n";
    }
    text += ".SH WERTE\n" + roffAbsatz(werte) + ".SH BEISPIEL\nMit den Beispieldaten:\n.PP\n.nf\n";
    // The example keeps its line breaks between .nf and .fi. Each line is escaped by itself, so
    // its start is guarded, and its closing backslash is printed instead of joining the line to
    // the next one.
    for (std::string_view zeile : teile(beispiel, '\n')) text += roff(zeile) + "\n";
    return text + ".fi\n";
}

// Writes one Markdown table per group, each under its title. As in hilfeText, the entries of a
// group must stand side by side. The meaning goes into its cell unescaped, so that text must not
// contain "|".
std::string schalterMarkdown() {
    std::string text;
    std::optional<Schaltergruppe> gruppe;
    for (const Schalter& s : tabelle) {
        if (s.gruppe != gruppe) {
            gruppe = s.gruppe;
            text += std::string(text.empty() ? "" : "\n") + "*" + std::string(titel(s.gruppe)) +
                    "*\n\n| Schalter | Wirkung |\n|---|---|\n";
        }
        std::string links = namen(s) + (s.form.empty() ? "" : " " + std::string(s.form));
        std::string zelle;
        // A bare "|" would end the table cell even between backticks, so "DATEI.stl|.ply" is
        // written as "DATEI.stl\|.ply".
        for (char c : links) zelle += c == '|' ? std::string("\\|") : std::string(1, c);
        text += "| `" + zelle + "` | " + std::string(s.bedeutung) + " |\n";
    }
    return text;
}

// Collects the messages and prints nothing. It goes from unknown names to missing or malformed
// values and then to switches that lack their partner; the partner checks keep quiet about a
// switch whose own value was already refused.
std::vector<std::string> warnungen(const Befehlszeile& a) {
    std::vector<std::string> liste;
    for (const std::string& name : a.schalter())
        if (name.starts_with("--") && !findeSchalter(name))
            liste.push_back("Unbekannter Schalter „" + name + "“ wird übergangen.");

    for (const Schalter& s : tabelle) {
        if (s.art == Wertart::keiner || !a.hat(s.name)) continue;
        const auto wert = a.wert(s.name);
        // A value that is there is judged by the reader for its kind; a path is good as soon as it
        // is present. "--bild ebenen.jpg" fails in datei() and is reported as expecting "einen
        // Dateinamen auf .png".
        bool gut = wert.has_value();
        switch (s.art) {
        case Wertart::zahlen: gut = gut && a.zahlen(s.name, s.anzahl); break;
        case Wertart::punktliste: gut = gut && a.punktliste(s.name); break;
        case Wertart::datei: gut = gut && a.datei(s.name); break;
        case Wertart::rohschicht: gut = gut && a.rohschicht(); break;
        case Wertart::pfad:
        case Wertart::keiner: break;
        }
        if (!wert)
            liste.push_back("Bei „" + std::string(s.name) + "“ fehlt der Wert, erwartet " + erwartet(s) +
                            "; der Schalter wird übergangen.");
        else if (!gut)
            liste.push_back("„" + std::string(s.name) + " " + *wert + "“: erwartet " + erwartet(s) +
                            "; der Schalter wird übergangen.");
    }

    // Growing and the surface export work on the marked range.
    if (!a.zahlen("--markieren", 2))
        for (const char* name : {"--saat", "--stl"})
            if (a.hat(name) && (name == std::string_view("--saat") ? a.zahlen(name, 3).has_value()
                                                                   : a.datei(name).has_value()))
                liste.push_back("„" + std::string(name) + "“ wirkt nur mit „--markieren“ und wird übergangen.");

    // Points are used in pairs, so the lists must be equally long. The messages about a missing
    // partner ask hat() as well: a list that is given but malformed reads as nullopt here and has
    // had its own warning above.
    const auto scan = a.punktliste("--scanpunkte");
    const auto dvt = a.punktliste("--dvtpunkte");
    if (scan && dvt && scan->size() != dvt->size())
        liste.push_back("„--scanpunkte“ hat " + std::to_string(scan->size()) + " Punkte, „--dvtpunkte“ " +
                        std::to_string(dvt->size()) + "; zum Einpassen gehören gleich viele.");
    else if (scan && !dvt && !a.hat("--dvtpunkte"))
        liste.push_back("„--scanpunkte“ wirkt nur mit „--dvtpunkte“ und wird übergangen.");
    else if (dvt && !scan && !a.hat("--scanpunkte"))
        liste.push_back("„--dvtpunkte“ wirkt nur mit „--scanpunkte“ und wird übergangen.");
    return liste;
}

// Names the given switches that are marked nurGpu; whether the graphics card is in use is for the
// caller to know. A switch with an unusable value is left to warnungen, so it is not reported
// twice.
std::vector<std::string> gpuWarnungen(const Befehlszeile& a) {
    std::vector<std::string> liste;
    for (const Schalter& s : tabelle) {
        if (!s.nurGpu || !a.hat(s.name)) continue;
        // The entries marked nurGpu take either numbers or a file; marking one of another kind
        // needs a further case here.
        const bool gut = s.art == Wertart::zahlen ? a.zahlen(s.name, s.anzahl).has_value() : a.datei(s.name).has_value();
        if (gut)
            liste.push_back("„" + std::string(s.name) +
                            "“ braucht die Grafikkarte, die hier nicht benutzt wird (--ohne-metal, keine Anzeige "
                            "oder zu wenig Grafikspeicher).");
    }
    return liste;
}

namespace {
// Atomic, so that warne on one thread and gewarnt on another do not race. It is set but never
// cleared, so one warning counts for the whole run.
std::atomic<bool> warnungGegeben{false};
}  // namespace

// A line sent through here also turns an exit status of 0 into 2, so this is not the place for
// progress or mere remarks. The line is put together first and written with one call.
void warne(std::string_view text) {
    warnungGegeben = true;
    const std::string zeile = "Kavoskop: " + std::string(text) + "\n";
    std::fputs(zeile.c_str(), stderr);
    std::fflush(stderr);
}

bool gewarnt() { return warnungGegeben; }

// Only a status of 0 is changed: after a warning it becomes 2, while a 1 stays 1 with or without
// warnings.
int endStatus(int schleife) { return schleife == 0 && gewarnt() ? 2 : schleife; }

}  // namespace kavoskop
