#pragma once
// A read-only memory mapping of a whole file.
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

private:
    Abbildung(const uint8_t* daten, std::size_t groesse) : daten_(daten), groesse_(groesse) {}
    const uint8_t* daten_;
    std::size_t groesse_;
};

}  // namespace kavoskop
