/*
 * Feeds the bytes to an Ersatzdatei and calls ersetze() last, so a throw before that leaves the
 * clean-up to its destructor.
 */
#include "base/atomar_schreiben.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/ersatzdatei.hpp"

namespace kavoskop {

void schreibeAtomar(const std::filesystem::path& nach, std::span<const std::byte> daten) {
    Ersatzdatei datei(nach);
    const auto wirf = [&](int fehler) { throw std::system_error(fehler, std::generic_category(), nach.string()); };
    const std::byte* p = daten.data();
    std::size_t rest = daten.size();
    while (rest > 0) {
        const ssize_t n = ::write(datei.fd(), p, rest);
        if (n < 0) {
            if (errno == EINTR) continue;
            wirf(errno);
        }
        // No errno comes with a zero return, and retrying could loop forever.
        if (n == 0) wirf(EIO);
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    datei.ersetze();
}

}  // namespace kavoskop
