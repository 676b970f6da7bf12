#include "base/atomar_schreiben.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace kavoskop {

namespace {

[[noreturn]] void wirf(int fehler, const std::filesystem::path& pfad) {
    throw std::system_error(fehler, std::generic_category(), pfad.string());
}

// A name no other writer in this or another process picks at the same moment;
// O_EXCL catches the rest.
std::string tempName(const std::string& ziel) {
    static std::atomic<unsigned> zaehler{0};
    const auto zeit = std::chrono::steady_clock::now().time_since_epoch().count();
    char rest[64];
    std::snprintf(rest, sizeof rest, ".%d.%u.%llx.tmp", static_cast<int>(::getpid()),
                  zaehler.fetch_add(1), static_cast<unsigned long long>(zeit));
    // Stay within NAME_MAX (255) even for long target names.
    return "." + ziel.substr(0, 160) + rest;
}

}  // namespace

void schreibeAtomar(const std::filesystem::path& nach, std::span<const std::byte> daten) {
    const std::string name = nach.filename().string();
    if (name.empty() || name == "." || name == "..") wirf(EISDIR, nach);
    std::filesystem::path ordner = nach.parent_path();
    if (ordner.empty()) ordner = ".";

    std::filesystem::path temp;
    int fd = -1;
    for (int versuch = 0; versuch < 16 && fd < 0; ++versuch) {
        temp = ordner / tempName(name);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) wirf(errno, nach);

    // Anything that fails from here on removes the temporary file.
    auto scheitere = [&](int fehler) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        wirf(fehler, nach);
    };

    struct stat alt {};
    if (::stat(nach.c_str(), &alt) == 0 && S_ISREG(alt.st_mode)) {
        ::fchmod(fd, alt.st_mode & 07777);  // keep the earlier file's permissions
    }

    const std::byte* p = daten.data();
    std::size_t rest = daten.size();
    while (rest > 0) {
        const ssize_t n = ::write(fd, p, rest);
        if (n < 0) {
            if (errno == EINTR) continue;
            scheitere(errno);
        }
        if (n == 0) scheitere(EIO);
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) scheitere(errno);
    const int f = fd;
    fd = -1;
    if (::close(f) != 0) scheitere(errno);
    if (::rename(temp.c_str(), nach.c_str()) != 0) scheitere(errno);

    // Make the rename itself durable; the data is already safe, so a folder
    // that cannot be synced is no failure of the write.
    const int ordnerFd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordnerFd >= 0) {
        ::fsync(ordnerFd);
        ::close(ordnerFd);
    }
}

}  // namespace kavoskop
