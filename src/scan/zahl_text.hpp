#pragma once
// Fixed-point number texts for result lines, independent of the C locale
// (Qt sets LC_NUMERIC from the environment, so printf could write commas).
#include <charconv>
#include <string>
#include <system_error>

namespace kavoskop {

// `wert` with `stellen` decimals like printf's "%.Nf", with `komma` as the
// decimal mark ("0,85" for the panel, "0.85" for the command line).
inline std::string festkommaText(double wert, int stellen, char komma) {
    char puffer[400];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, stellen);
    std::string text(puffer, fehler == std::errc() ? ende : puffer);
    for (char& c : text)
        if (c == '.') c = komma;
    return text;
}

}  // namespace kavoskop
