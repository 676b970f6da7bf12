#include "base/ersatzdatei.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace kavoskop {

namespace {

[[noreturn]] void wirf(int fehler, const std::filesystem::path& pfad) {
    throw std::system_error(fehler, std::generic_category(), pfad.string());
}

// Temporary files are hidden and carry this program's mark, the host and the
// writer's process number: ".kavoskop-{rechner}-{pid}-{nummer}-{ziel}.tmp".
// The writer holds a lock on its file; a process killed while writing leaves
// an unlocked one behind, which a later write into the same folder removes.
// Process numbers say nothing across PID namespaces or hosts, so the lock and
// the file's age decide, and files of other hosts are never touched.
constexpr char kMarke[] = ".kavoskop-";

// A name no other writer in this or another process picks at the same moment;
// O_EXCL catches the rest.
std::string tempName(const std::string& ziel) {
    static std::atomic<unsigned> zaehler{0};
    const auto zeit = std::chrono::steady_clock::now().time_since_epoch().count();
    char mitte[64];
    std::snprintf(mitte, sizeof mitte, "-%d-%x%llx-", static_cast<int>(::getpid()), zaehler.fetch_add(1),
                  static_cast<unsigned long long>(zeit) & 0xFFFFFFull);
    // Stay within NAME_MAX (255) even for long target names.
    return kMarke + rechnerMarke() + mitte + ziel.substr(0, 160) + ".tmp";
}

// A temporary file's name of our kind written by this host.
bool vonDiesemRechner(const char* name) {
    const std::string vorn = kMarke + rechnerMarke() + "-";
    if (std::strncmp(name, vorn.c_str(), vorn.size()) != 0) return false;
    const std::size_t laenge = std::strlen(name);
    if (laenge < vorn.size() + 4 || std::strcmp(name + laenge - 4, ".tmp") != 0) return false;
    const char* p = name + vorn.size();
    if (*p < '1' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return *p == '-';
}

// ---- Removing temporary files when a signal ends the process ----------------
//
// The handler may only call async-signal-safe functions: it walks a fixed
// table of paths and unlinks the ones in use. A slot is claimed (1), filled,
// then published (2); the handler reads published slots only.
struct Platz {
    std::atomic<int> zustand{0};
    char pfad[PATH_MAX] = {};
};
std::array<Platz, 64> plaetze;
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::array<int, 3> endeSignale{SIGTERM, SIGINT, SIGHUP};

extern "C" void beiEndeSignal(int signal) {
    const int alt = errno;
    for (Platz& p : plaetze)
        if (p.zustand.load(std::memory_order_acquire) == 2) ::unlink(p.pfad);
    // End as the signal would have ended the process: the parent sees it
    // (a shell reports 128 + signal). The signal is blocked while this runs,
    // so it takes effect on return.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    errno = alt;
}

// Installed once, for signals that would end the process; one the process
// ignores (nohup) or handles itself is left alone.
void fangeEndeSignale() {
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        for (const int s : endeSignale) {
            struct sigaction alt {};
            if (::sigaction(s, nullptr, &alt) != 0) continue;
            if ((alt.sa_flags & SA_SIGINFO) != 0 || alt.sa_handler != SIG_DFL) continue;
            struct sigaction neu {};
            neu.sa_handler = beiEndeSignal;
            sigemptyset(&neu.sa_mask);
            for (const int andere : endeSignale) sigaddset(&neu.sa_mask, andere);
            neu.sa_flags = SA_RESTART;
            ::sigaction(s, &neu, nullptr);
        }
    });
}

// The slot now holding `pfad`, or -1 when the table is full or the path too
// long (the file is then merely not removed by a signal).
int belege(const std::filesystem::path& pfad) {
    const std::string& text = pfad.native();
    if (text.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < plaetze.size(); ++i) {
        int frei = 0;
        if (!plaetze[i].zustand.compare_exchange_strong(frei, 1, std::memory_order_acquire)) continue;
        std::memcpy(plaetze[i].pfad, text.c_str(), text.size() + 1);
        plaetze[i].zustand.store(2, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

std::filesystem::path ordnerVon(const std::filesystem::path& ziel) {
    std::filesystem::path ordner = ziel.parent_path();
    return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace

const std::string& rechnerMarke() {
    static const std::string marke = [] {
        char name[256] = {};
        std::string m;
        if (::gethostname(name, sizeof name - 1) == 0)
            for (const char* p = name; *p && m.size() < 32; ++p) {
                const char c = *p;
                const bool gut = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                m += gut ? c : '_';
            }
        return m.empty() ? std::string("rechner") : m;
    }();
    return marke;
}

void raeumeAuf(const std::filesystem::path& ordner, std::chrono::system_clock::time_point jetzt) {
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return;
    const int fd = ::dirfd(d);
    const auto grenze = std::chrono::duration_cast<std::chrono::seconds>((jetzt - liegezeit).time_since_epoch()).count();
    while (const dirent* e = ::readdir(d)) {
        if (!vonDiesemRechner(e->d_name)) continue;
        const int datei = ::openat(fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (datei < 0) continue;
        struct stat info {};
        // Unchanged for a while and locked by nobody: its writer is gone.
        if (::fstat(datei, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < grenze &&
            (::flock(datei, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK))
            ::unlinkat(fd, e->d_name, 0);
        ::close(datei);
    }
    ::closedir(d);
}

Ersatzdatei::Ersatzdatei(const std::filesystem::path& ziel) : ziel_(ziel) {
    const std::string name = ziel.filename().string();
    if (name.empty() || name == "." || name == "..") wirf(EISDIR, ziel);
    const std::filesystem::path ordner = ordnerVon(ziel);
    raeumeAuf(ordner);
    fangeEndeSignale();
    for (int versuch = 0; versuch < 16 && fd_ < 0; ++versuch) {
        temp_ = ordner / tempName(name);
        // Known to the signal handler before the file exists, so no moment
        // is left in which a signal would leave it behind.
        platz_ = belege(temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int fehler = errno;
            gibFrei();
            errno = fehler;
            if (fehler != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        wirf(errno, ziel);
    }
    // Others leave a locked file alone; a file system without locks relies on
    // the file's age alone.
    ::flock(fd_, LOCK_EX | LOCK_NB);

    struct stat alt {};
    if (::stat(ziel.c_str(), &alt) == 0 && S_ISREG(alt.st_mode)) {
        ::fchmod(fd_, alt.st_mode & 07777);  // keep the earlier file's permissions
    }
}

Ersatzdatei::~Ersatzdatei() {
    if (ersetzt_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temp_.c_str());
    gibFrei();
}

void Ersatzdatei::gibFrei() {
    if (platz_ >= 0) plaetze[static_cast<std::size_t>(platz_)].zustand.store(0, std::memory_order_release);
    platz_ = -1;
}

void Ersatzdatei::scheitere(int fehler) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    gibFrei();
    ersetzt_ = true;  // nothing left for the destructor
    wirf(fehler, ziel_);
}

void Ersatzdatei::ersetze() {
    if (::fsync(fd_) != 0) scheitere(errno);
    // Closing gives up the lock; the file's fresh change time keeps others'
    // clean-up away until the rename.
    const int f = fd_;
    fd_ = -1;
    if (::close(f) != 0) scheitere(errno);
    if (::rename(temp_.c_str(), ziel_.c_str()) != 0) scheitere(errno);
    ersetzt_ = true;
    gibFrei();

    // Make the rename itself durable; the data is already safe, so a folder
    // that cannot be synced is no failure of the write.
    const int ordnerFd = ::open(ordnerVon(ziel_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordnerFd >= 0) {
        ::fsync(ordnerFd);
        ::close(ordnerFd);
    }
}

}  // namespace kavoskop
