#pragma once
// A read-only memory mapping of a whole file.
//
// A file that is cut short while it is mapped would end the process with
// SIGBUS at the first read past its new end. Every mapping made here is
// registered instead; a SIGBUS inside one puts zero pages in place of the
// missing rest, so the read goes on, and marks the mapping. Readers ask
// `vollstaendig()` (or `unversehrt` for an address) after they are done and
// treat a marked file as unreadable.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace kavoskop {

class Abbildung {
public:
    // The mapping of the regular file at `pfad`; null when the file cannot be
    // opened or mapped (an empty file cannot be mapped either).
    static std::shared_ptr<const Abbildung> oeffne(const std::filesystem::path& pfad);

    Abbildung(const Abbildung&) = delete;
    Abbildung& operator=(const Abbildung&) = delete;
    ~Abbildung();

    std::span<const uint8_t> bytes() const { return {daten_, groesse_}; }

    // False once a read found part of the file missing (it was cut short
    // while mapped); the missing bytes read as zeros.
    bool vollstaendig() const;
    // The same for the mapping that holds `adresse`; true for an address in
    // no mapping of this class.
    static bool unversehrt(const void* adresse);

private:
    Abbildung(const uint8_t* daten, std::size_t groesse, int platz)
        : daten_(daten), groesse_(groesse), platz_(platz) {}
    const uint8_t* daten_;
    std::size_t groesse_;
    int platz_;  // entry in the table of mappings; -1 when the table was full
};

}  // namespace kavoskop
