/*
 * Builds the whole STL file in one buffer and hands it to the atomic writer in a single call.
 * Corners are looked up through the index list, transformed if asked, and laid down behind a
 * moving pointer. Failures of size, memory or writing all leave through `scheitere`, so callers
 * see one exception type.
 */
#include "stl_schreiben.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <system_error>

#include <glm/geometric.hpp>

#include "base/atomar_schreiben.hpp"
#include "base/grosser_puffer.hpp"
#include "base/systemgrund.hpp"

namespace kavoskop {

static_assert(std::endian::native == std::endian::little, "STL is little-endian; the writer copies floats as they are");

namespace {

[[noreturn]] void scheitere(int fehler) {
    throw NetzFehler("Die STL-Datei konnte nicht geschrieben werden. " + systemGrund(fehler));
}

inline std::byte* lege(std::byte* ziel, const glm::vec3& v) {
    // Three packed floats; returning the position behind them lets the calls follow one another.
    std::memcpy(ziel, &v[0], 12);
    return ziel + 12;
}

}  // namespace

void schreibeSTL(const Netz& netz, const std::filesystem::path& nach, const std::optional<glm::mat4>& matrix) {
    const std::size_t n = netz.dreiecke();
    // The count field has 32 bits, so a larger mesh is refused before anything is allocated.
    if (n > std::numeric_limits<uint32_t>::max()) scheitere(EFBIG);

    // Every byte is written below; huge pages spare the 4 KiB faults of a
    // buffer of a hundred megabytes and more.
    GrosserPuffer<std::byte> puffer;
    try {
        // 50 bytes are four vectors of 12 plus the 2-byte attribute; two triangles give 184 bytes.
        puffer = GrosserPuffer<std::byte>(84 + 50 * n);
    } catch (const std::bad_alloc&) {
        scheitere(ENOMEM);
    }

    std::memset(puffer.daten(), 0, 80);  // empty header
    const uint32_t anzahl = static_cast<uint32_t>(n);
    std::memcpy(puffer.daten() + 80, &anzahl, 4);

    std::byte* ziel = puffer.daten() + 84;
    for (std::size_t k = 0; k < n; ++k) {
        glm::vec3 p[3];
        for (std::size_t e = 0; e < 3; ++e) {
            p[e] = netz.punkte[netz.index[3 * k + e]];
            if (matrix) p[e] = glm::vec3(*matrix * glm::vec4(p[e], 1.0f));
        }
        // Taken from the corners after `matrix`, so the normal agrees with the written corner
        // order.
        const glm::vec3 c = glm::cross(p[1] - p[0], p[2] - p[0]);
        const float laenge = glm::length(c);
        const glm::vec3 normale = laenge > 0.0f ? c / laenge : glm::vec3(0.0f);
        ziel = lege(ziel, normale);
        ziel = lege(ziel, p[0]);
        ziel = lege(ziel, p[1]);
        ziel = lege(ziel, p[2]);
        std::memset(ziel, 0, 2);  // attribute byte count
        ziel += 2;
    }

    try {
        schreibeAtomar(nach, std::span<const std::byte>(puffer.daten(), puffer.anzahl()));
    } catch (const std::system_error& e) {
        scheitere(e.code().value());
    }
}

}  // namespace kavoskop
