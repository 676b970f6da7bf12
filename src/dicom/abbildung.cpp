#include "abbildung.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoskop {

std::shared_ptr<const Abbildung> Abbildung::oeffne(const std::filesystem::path& pfad) {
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
    return std::shared_ptr<const Abbildung>(new Abbildung(static_cast<const uint8_t*>(p), groesse));
}

Abbildung::~Abbildung() { ::munmap(const_cast<uint8_t*>(daten_), groesse_); }

}  // namespace kavoskop
