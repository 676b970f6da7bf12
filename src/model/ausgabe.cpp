/*
 * Turns numbers, points and vectors into text and prints finished lines to standard output. Points
 * and vectors are assembled from the scalar overloads, so a change to the number format reaches
 * them too.
 */
#include "model/ausgabe.hpp"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "scan/zahl_text.hpp"

namespace kavoskop {

namespace {

// Formats in the argument's own type: a float 0.3f gives "0.3", whereas widened to double it would
// give "0.30000001192092896".
template <class T>
std::string kuerzest(T wert) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert);
    // The search below spots a point, an exponent, inf or nan; 450 has none of these and becomes
    // "450.0", while "1e-05" stays.
    std::string text(puffer, fehler == std::errc() ? ende : puffer);
    // A whole number still shows that it is a floating value.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string zahlText(double wert) { return kuerzest(wert); }
std::string zahlText(float wert) { return kuerzest(wert); }
std::string zahlText(int64_t wert) { return std::to_string(wert); }
std::string zahlText(int wert) { return std::to_string(wert); }
std::string wahrText(bool wert) { return wert ? "true" : "false"; }

std::string punktText(const Punkt& p) {
    return "Punkt(x: " + zahlText(p.x) + ", y: " + zahlText(p.y) + ", z: " + zahlText(p.z) + ")";
}

std::string vektorText(const glm::vec3& v) {
    return "SIMD3<Float>(" + zahlText(v.x) + ", " + zahlText(v.y) + ", " + zahlText(v.z) + ")";
}

std::string kommaText(double wert, int nachkommastellen) { return festkommaText(wert, nachkommastellen, ','); }

void zeile(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kavoskop
