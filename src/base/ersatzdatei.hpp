#pragma once
// A file written beside its target and put in the target's place only when it
// is complete: readers of the target see the earlier file or the new one,
// never a half-written one.
#include <chrono>
#include <filesystem>
#include <string>

namespace kavoskop {

class Ersatzdatei {
public:
    // Creates an empty temporary file, open for writing, in the folder of
    // `ziel`: a hidden name with this program's mark, this host's name, the
    // process number and the target's name, created exclusively and locked
    // (flock) for as long as it is written. Temporary files of this kind that
    // an ended process of this host left in that folder are removed first
    // (see `raeumeAuf`).
    // It takes the permission bits of an earlier regular file at `ziel`.
    // While the file exists, SIGTERM, SIGINT and SIGHUP remove it before they
    // end the process as they would have (a signal the process ignores stays
    // ignored).
    // Throws std::system_error with the errno of the failed step.
    explicit Ersatzdatei(const std::filesystem::path& ziel);
    // Removes the temporary file unless `ersetze` has put it in place.
    ~Ersatzdatei();
    Ersatzdatei(const Ersatzdatei&) = delete;
    Ersatzdatei& operator=(const Ersatzdatei&) = delete;

    // The open descriptor of the temporary file (-1 once `ersetze` ran).
    int fd() const { return fd_; }
    // The temporary file's path.
    const std::filesystem::path& temp() const { return temp_; }

    // Flushes the file to the disk, closes it and renames it over the target;
    // then syncs the folder so that the rename lasts. Throws
    // std::system_error with the errno of the failed step; the temporary file
    // is then removed and an earlier target stays as it was.
    void ersetze();

private:
    [[noreturn]] void scheitere(int fehler);
    void gibFrei();

    std::filesystem::path ziel_;
    std::filesystem::path temp_;
    int fd_ = -1;
    int platz_ = -1;  // the entry in the list the signal handler clears
    bool ersetzt_ = false;
};

// How long an unlocked temporary file of this host must have lain unchanged
// before a writer removes it: a writer on a folder shared without working
// locks still changes its file far more often than that.
inline constexpr std::chrono::minutes liegezeit{5};

// Removes from `ordner` the temporary files of this program that carry this
// host's name, are locked by no process and were last changed more than
// `liegezeit` before `jetzt`. Files of other hosts, locked files and the
// user's own files stay; failures are of no concern to the caller.
void raeumeAuf(const std::filesystem::path& ordner,
               std::chrono::system_clock::time_point jetzt = std::chrono::system_clock::now());

// This host's mark in temporary names: its name with every character other
// than a letter or digit as "_", at most 32 characters ("rechner" when the
// name cannot be had).
const std::string& rechnerMarke();

}  // namespace kavoskop
