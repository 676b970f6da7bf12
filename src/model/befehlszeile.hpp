#pragma once
// The process's argument list and the readers of switch values.
// Switches are whole arguments compared exactly (case matters); a malformed
// value makes a switch count as not given.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace kavoskop {

// The value of "--rohschicht": slice `z` to the file `pfad`.
struct Rohschicht {
    int64_t z = 0;
    std::string pfad;
};

class Befehlszeile {
public:
    Befehlszeile() = default;
    // The argument list, program path first.
    explicit Befehlszeile(std::vector<std::string> argumente) : argumente_(std::move(argumente)) {}
    // The process's arguments as bytes, as `merkeProzess` kept them after Qt
    // took its own options out; without that, QCoreApplication::arguments()
    // (a QCoreApplication must exist).
    static Befehlszeile ausProzess();
    // Keeps argv[0 .. argc) byte for byte: a path argument need not be UTF-8.
    static void merkeProzess(int argc, const char* const* argv);

    const std::vector<std::string>& argumente() const { return argumente_; }

    // An argument (not the program path) equals `name`.
    bool hat(std::string_view name) const;
    // The argument after the first one equal to `name`; absent if `name` does
    // not occur or is the last argument.
    std::optional<std::string> wert(std::string_view name) const;
    // The value of `name` split at ",", empty pieces and pieces that do not
    // read as decimal numbers dropped; present only if exactly `anzahl`
    // finite numbers remain.
    std::optional<std::vector<double>> zahlen(std::string_view name, std::size_t anzahl) const;
    // The value of `name` as 3 to 8 groups separated by ";" (empty groups
    // dropped), each group exactly three finite 32-bit floats separated by ","
    // (empty and unreadable pieces dropped); else absent.
    std::optional<std::vector<glm::vec3>> punktliste(std::string_view name) const;
    // The value of `name` if it ends in one of the extensions its table entry
    // allows (compared without case); else absent.
    std::optional<std::string> datei(std::string_view name) const;
    // "--rohschicht Z:DATEI.raw": two pieces at ":" (empty ones dropped), a
    // whole number Z >= 0 and a path ending in ".raw" (with its case).
    std::optional<Rohschicht> rohschicht() const;
    // Arguments that are neither a switch nor the value of a switch taking one:
    // files or folders handed to the program, in order.
    std::vector<std::string> pfade() const;
    // Arguments that stand as switches (start with "-" and are no value of a
    // switch taking one), in order.
    std::vector<std::string> schalter() const;

private:
    std::vector<std::string> argumente_;
};

// ---- The switches the program knows ----------------------------------------
//
// One table, in the order the switches act after a load; the help text, the
// README's switch table and the warnings about a switch's value come from it.

// How a switch's value is read.
enum class Wertart {
    keiner,      // no value
    pfad,        // any path
    zahlen,      // `zahlen` with `anzahl` numbers
    punktliste,  // `punktliste`
    datei,       // a file path ending in one of `endungen` (case-insensitive)
    rohschicht,  // Z:DATEI.raw
};

// The groups of the help text, in this order.
enum class Schaltergruppe { laden, ansicht, arbeit, ausgabe, spaeter, auskunft };

struct Schalter {
    std::string_view name;
    std::string_view form;       // the value as the help text shows it; empty without a value
    std::string_view bedeutung;  // one German line
    Schaltergruppe gruppe = Schaltergruppe::laden;
    Wertart art = Wertart::keiner;
    std::size_t anzahl = 0;           // Wertart::zahlen
    std::string_view endungen = {};   // Wertart::datei: ".stl|.ply"
    bool nurGpu = false;              // acts only on the GPU path
    std::string_view auch = {};       // other names, separated by blanks ("--help -h")
};

std::span<const Schalter> schalterTabelle();
// The entry for `name` or one of its other names; null for an unknown switch.
const Schalter* findeSchalter(std::string_view name);

// The usage text of "--hilfe": every switch with its value and meaning in the
// order they act, the rules for values and an example on the sample data.
std::string hilfeText();
// The manual page kavoskop(1) in roff with the man macros: the help text's
// paragraphs and the same table, German like the program; `version` stands
// in its header.
std::string handbuchSeite(std::string_view version);
// The same table as Markdown rows for the README (German, like the program).
std::string schalterMarkdown();

// What is wrong with the command line, one German line each without the
// "Kavoskop:" prefix: unknown switches ("--" and no entry), missing or
// malformed values, point lists that do not pair up. The switches concerned
// count as not given.
std::vector<std::string> warnungen(const Befehlszeile& a);
// Switches given for the GPU path when it is not in use.
std::vector<std::string> gpuWarnungen(const Befehlszeile& a);
// One warning line on standard error: "Kavoskop: {text}". Every warning
// says that something asked for did not happen: the run then ends with
// status 2 (see `endStatus`).
void warne(std::string_view text);
// Whether `warne` has been called in this process.
bool gewarnt();
// The process's exit status from the event loop's: 1 (a failed load) and
// other non-zero values stay; 0 becomes 2 after a warning.
int endStatus(int schleife);

// A voxel index from a percentage: clamped to 0..100, as a fraction of n,
// truncated toward zero, clamped to 0..n-1.
int64_t anteil(int64_t n, double prozent);

// A whole text read as a number the way the switches read them: decimal point,
// optional sign and exponent, "inf"/"nan", hexadecimal "0x…"; no spaces.
// Out-of-range values read as infinity or zero, as strtod gives them.
std::optional<double> liesZahl(std::string_view text);
std::optional<float> liesFloat(std::string_view text);
// A whole decimal integer with an optional sign, nothing else.
std::optional<int64_t> liesGanzzahl(std::string_view text);

// The text split at `trenner`, empty pieces dropped.
std::vector<std::string_view> teile(std::string_view text, char trenner);

}  // namespace kavoskop
