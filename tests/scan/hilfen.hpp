#pragma once
// Helpers of the scan tests on top of the surface tests' fixtures (temporary
// folders, Debian's Python, small volumes).
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "../surface/hilfen.hpp"

namespace kavoskop::test {

inline std::span<const uint8_t> bytesVon(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::span<const uint8_t> bytesVon(const std::vector<char>& daten) {
    return {reinterpret_cast<const uint8_t*>(daten.data()), daten.size()};
}

// Appends the little-endian bytes of a value.
template <class T>
void haenge(std::string& aus, T wert) {
    char b[sizeof(T)];
    std::memcpy(b, &wert, sizeof(T));
    aus.append(b, sizeof(T));
}

// Binary STL of the given triangles (three points each) and `extra`
// trailing bytes.
inline std::string stlBinaer(std::span<const glm::vec3> ecken, std::size_t extra = 0) {
    std::string aus(80, '\0');
    haenge<uint32_t>(aus, static_cast<uint32_t>(ecken.size() / 3));
    for (std::size_t k = 0; k + 2 < ecken.size(); k += 3) {
        for (int i = 0; i < 3; ++i) haenge<float>(aus, 0.0f);
        for (std::size_t e = 0; e < 3; ++e)
            for (int a = 0; a < 3; ++a) haenge<float>(aus, ecken[k + e][a]);
        haenge<uint16_t>(aus, 0);
    }
    aus.append(extra, ' ');
    return aus;
}
inline std::string stlBinaer(const std::vector<glm::vec3>& ecken, std::size_t extra = 0) {
    return stlBinaer(std::span<const glm::vec3>(ecken), extra);
}

}  // namespace kavoskop::test
