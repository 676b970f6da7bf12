#include "base/abbildung.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace kavoskop {

namespace {

// The registry of live mappings, read by the signal handler without locks:
// blocks of entries in a list that only grows. A block, once linked, stays
// for the life of the process, so the handler may walk the list at any
// moment; a mapping takes the first free entry and gives it back when it is
// unmapped, so the list is as long as the most mappings ever alive at once.
constexpr std::size_t kProBlock = 1024;

struct Platz {
    std::atomic<bool> belegt{false};
    std::atomic<uintptr_t> anfang{0};  // 0 while the entry is being filled or is free
    std::atomic<uintptr_t> ende{0};
    std::atomic<bool> verloren{false};
};

struct Block {
    Platz plaetze[kProBlock];
    std::atomic<Block*> naechster{nullptr};
};

Block gErster;
std::mutex gAnhaengen;                     // one thread at a time links a new block
std::atomic<std::size_t> gLebend{0};
std::atomic<bool> gJemalsVerloren{false};  // spares the search while nothing went missing
uintptr_t gSeite = 4096;
struct sigaction gVorher {};
std::once_flag gEinmal;

// The entry that holds `adresse`, or null. Reads atomics only, so the
// signal handler may use it.
Platz* platzVon(uintptr_t adresse) {
    for (Block* b = &gErster; b; b = b->naechster.load(std::memory_order_acquire))
        for (Platz& p : b->plaetze) {
            const uintptr_t anfang = p.anfang.load(std::memory_order_acquire);
            if (anfang != 0 && adresse >= anfang && adresse < p.ende.load(std::memory_order_relaxed)) return &p;
        }
    return nullptr;
}

void beiSigbus(int nummer, siginfo_t* info, void* kontext) {
    if (Platz* p = platzVon(reinterpret_cast<uintptr_t>(info->si_addr))) {
        // Zero pages from the faulting page to the end of the mapping.
        const uintptr_t von = reinterpret_cast<uintptr_t>(info->si_addr) & ~(gSeite - 1);
        const uintptr_t bis = (p->ende.load(std::memory_order_relaxed) + gSeite - 1) & ~(gSeite - 1);
        void* ersatz = ::mmap(reinterpret_cast<void*>(von), bis - von, PROT_READ,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (ersatz != MAP_FAILED) {
            p->verloren.store(true, std::memory_order_release);
            gJemalsVerloren.store(true, std::memory_order_release);
            return;  // the read is repeated and finds zeros
        }
    }
    // Not a mapping of ours: whoever handled SIGBUS before, else the default
    // action when the faulting instruction runs again.
    if ((gVorher.sa_flags & SA_SIGINFO) && gVorher.sa_sigaction) {
        gVorher.sa_sigaction(nummer, info, kontext);
    } else if (!(gVorher.sa_flags & SA_SIGINFO) && gVorher.sa_handler != SIG_DFL && gVorher.sa_handler != SIG_IGN) {
        gVorher.sa_handler(nummer);
    } else {
        ::signal(nummer, SIG_DFL);
    }
}

void richteEin() {
    gSeite = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction neu {};
    neu.sa_sigaction = beiSigbus;
    neu.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&neu.sa_mask);
    ::sigaction(SIGBUS, &neu, &gVorher);
}

Platz* freierPlatz() {
    for (Block* b = &gErster;;) {
        for (Platz& p : b->plaetze) {
            bool frei = false;
            if (p.belegt.compare_exchange_strong(frei, true)) return &p;
        }
        Block* weiter = b->naechster.load(std::memory_order_acquire);
        if (!weiter) {
            std::lock_guard sperre(gAnhaengen);
            weiter = b->naechster.load(std::memory_order_acquire);
            if (!weiter) {
                weiter = new Block;  // linked for good: the handler may be walking the list
                b->naechster.store(weiter, std::memory_order_release);
            }
        }
        b = weiter;
    }
}

Platz* belege(const uint8_t* daten, std::size_t groesse) {
    Platz* p = freierPlatz();
    p->verloren.store(false, std::memory_order_relaxed);
    p->ende.store(reinterpret_cast<uintptr_t>(daten) + groesse, std::memory_order_relaxed);
    p->anfang.store(reinterpret_cast<uintptr_t>(daten), std::memory_order_release);
    gLebend.fetch_add(1, std::memory_order_relaxed);
    return p;
}

}  // namespace

std::shared_ptr<const Abbildung> Abbildung::oeffne(const std::filesystem::path& pfad) {
    std::call_once(gEinmal, richteEin);
    // O_NONBLOCK: a FIFO must not block the open; it is refused below.
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    const auto groesse = static_cast<std::size_t>(info.st_size);
    void* p = ::mmap(nullptr, groesse, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file open
    if (p == MAP_FAILED) return nullptr;
    const auto* daten = static_cast<const uint8_t*>(p);
    return std::shared_ptr<const Abbildung>(new Abbildung(daten, groesse, belege(daten, groesse)));
}

Abbildung::~Abbildung() {
    auto* p = static_cast<Platz*>(platz_);
    p->anfang.store(0, std::memory_order_release);
    p->ende.store(0, std::memory_order_relaxed);
    gLebend.fetch_sub(1, std::memory_order_relaxed);
    ::munmap(const_cast<uint8_t*>(daten_), groesse_);
    p->belegt.store(false, std::memory_order_release);
}

void Abbildung::pruefe(const void* adresse) {
    if (!gJemalsVerloren.load(std::memory_order_acquire)) return;
    const Platz* p = platzVon(reinterpret_cast<uintptr_t>(adresse));
    if (p && p->verloren.load(std::memory_order_acquire)) throw DateiGekuerzt{};
}

std::size_t Abbildung::anzahlLebend() { return gLebend.load(std::memory_order_relaxed); }

}  // namespace kavoskop
