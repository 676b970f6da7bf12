#pragma once
// A file written beside its target and put in the target's place only when it
// is complete: readers of the target see the earlier file or the new one,
// never a half-written one.
#include <filesystem>

namespace kavoskop {

class Ersatzdatei {
public:
    // Creates an empty temporary file, open for writing, in the folder of
    // `ziel` (a hidden name with this program's mark, the process number and
    // the target's name, created exclusively). Temporary files of this kind
    // that a killed process left in that folder are removed first.
    // It takes the permission bits of an earlier regular file at `ziel`.
    // Throws std::system_error with the errno of the failed step.
    explicit Ersatzdatei(const std::filesystem::path& ziel);
    // Removes the temporary file unless `ersetze` has put it in place.
    ~Ersatzdatei();
    Ersatzdatei(const Ersatzdatei&) = delete;
    Ersatzdatei& operator=(const Ersatzdatei&) = delete;

    // The open descriptor of the temporary file (-1 once `ersetze` ran).
    int fd() const { return fd_; }

    // Flushes the file to the disk, closes it and renames it over the target;
    // then syncs the folder so that the rename lasts. Throws
    // std::system_error with the errno of the failed step; the temporary file
    // is then removed and an earlier target stays as it was.
    void ersetze();

private:
    [[noreturn]] void scheitere(int fehler);

    std::filesystem::path ziel_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool ersetzt_ = false;
};

}  // namespace kavoskop
