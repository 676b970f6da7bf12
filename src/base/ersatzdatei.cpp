#include "base/ersatzdatei.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace kavoskop {

namespace {

[[noreturn]] void wirf(int fehler, const std::filesystem::path& pfad) {
    throw std::system_error(fehler, std::generic_category(), pfad.string());
}

// Temporary files are hidden and carry this program's mark and the writer's
// process number: ".kavoskop-{pid}-{nummer}-{ziel}.tmp". A process killed
// while writing leaves one behind; the next write into the same folder
// recognises it by the mark and removes it once its process is gone.
constexpr char kMarke[] = ".kavoskop-";

// A name no other writer in this or another process picks at the same moment;
// O_EXCL catches the rest.
std::string tempName(const std::string& ziel) {
    static std::atomic<unsigned> zaehler{0};
    const auto zeit = std::chrono::steady_clock::now().time_since_epoch().count();
    char vorn[64];
    std::snprintf(vorn, sizeof vorn, "%s%d-%x%llx-", kMarke, static_cast<int>(::getpid()), zaehler.fetch_add(1),
                  static_cast<unsigned long long>(zeit) & 0xFFFFFFull);
    // Stay within NAME_MAX (255) even for long target names.
    return vorn + ziel.substr(0, 160) + ".tmp";
}

// The process number in a temporary file's name of our kind, or 0.
pid_t prozessVon(const char* name) {
    const std::size_t n = sizeof kMarke - 1;
    if (std::strncmp(name, kMarke, n) != 0) return 0;
    const std::size_t laenge = std::strlen(name);
    if (laenge < 4 || std::strcmp(name + laenge - 4, ".tmp") != 0) return 0;
    long pid = 0;
    const char* p = name + n;
    if (*p < '1' || *p > '9') return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        pid = pid * 10 + (*p - '0');
        if (pid > 1 << 30) return 0;
    }
    return *p == '-' ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files of our kind in `ordner` whose writing process
// no longer runs. A process number taken over by another process keeps its
// file until that one ends too; failures are of no concern to the write.
void raeumeAuf(const std::filesystem::path& ordner) {
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = prozessVon(e->d_name);
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
        struct stat info {};
        if (::fstatat(fd, e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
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
    raeumeAuf(ordner);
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
