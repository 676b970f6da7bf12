#include "base/ersatzdatei.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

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

std::filesystem::path ordnerVon(const std::filesystem::path& ziel) {
    std::filesystem::path ordner = ziel.parent_path();
    return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace

Ersatzdatei::Ersatzdatei(const std::filesystem::path& ziel) : ziel_(ziel) {
    const std::string name = ziel.filename().string();
    if (name.empty() || name == "." || name == "..") wirf(EISDIR, ziel);
    const std::filesystem::path ordner = ordnerVon(ziel);
    for (int versuch = 0; versuch < 16 && fd_ < 0; ++versuch) {
        temp_ = ordner / tempName(name);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) wirf(errno, ziel);

    struct stat alt {};
    if (::stat(ziel.c_str(), &alt) == 0 && S_ISREG(alt.st_mode)) {
        ::fchmod(fd_, alt.st_mode & 07777);  // keep the earlier file's permissions
    }
}

Ersatzdatei::~Ersatzdatei() {
    if (ersetzt_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temp_.c_str());
}

void Ersatzdatei::scheitere(int fehler) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    ersetzt_ = true;  // nothing left for the destructor
    wirf(fehler, ziel_);
}

void Ersatzdatei::ersetze() {
    if (::fsync(fd_) != 0) scheitere(errno);
    const int f = fd_;
    fd_ = -1;
    if (::close(f) != 0) scheitere(errno);
    if (::rename(temp_.c_str(), ziel_.c_str()) != 0) scheitere(errno);
    ersetzt_ = true;

    // Make the rename itself durable; the data is already safe, so a folder
    // that cannot be synced is no failure of the write.
    const int ordnerFd = ::open(ordnerVon(ziel_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordnerFd >= 0) {
        ::fsync(ordnerFd);
        ::close(ordnerFd);
    }
}

}  // namespace kavoskop
