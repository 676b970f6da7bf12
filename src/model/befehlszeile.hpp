#pragma once
// The process's argument list and the readers of switch values.
// Switches are whole arguments compared exactly (case matters); a malformed
// value makes a switch count as not given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace kavoskop {

class Befehlszeile {
public:
    Befehlszeile() = default;
    // The argument list, program path first.
    explicit Befehlszeile(std::vector<std::string> argumente) : argumente_(std::move(argumente)) {}
    // The process's arguments as bytes, as `merkeProzess` kept them after Qt
    // took its own options out; without that, QCoreApplication::arguments()
    // (a QApplication must exist).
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
    // Arguments that are neither a switch nor the value of a switch taking one:
    // files or folders handed to the program, in order.
    std::vector<std::string> pfade() const;

private:
    std::vector<std::string> argumente_;
};

// A voxel index from a percentage: clamped to 0..100, as a fraction of n,
// truncated toward zero, clamped to 0..n-1.
int64_t anteil(int64_t n, double prozent);

// A whole text read as a number the way the switches read them: decimal point,
// optional sign and exponent, "inf"/"nan", hexadecimal "0x…"; no spaces.
// Out-of-range values read as infinity or zero, as strtod gives them.
std::optional<double> liesZahl(std::string_view text);
std::optional<float> liesFloat(std::string_view text);

// The text split at `trenner`, empty pieces dropped.
std::vector<std::string_view> teile(std::string_view text, char trenner);

}  // namespace kavoskop
