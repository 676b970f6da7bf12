#pragma once
// A read-only memory mapping of a whole file.
//
// A file that is cut short while it is mapped would end the process with
// SIGBUS at the first read past its new end. Every mapping made here is
// registered instead; a SIGBUS inside one puts zero pages in place of the
// missing rest, so the read goes on, and marks the mapping. The bytes are
// only reachable through `lies` (or through GehalteneBytes::lies for a view
// that outlives the call): both run the reader and then throw DateiGekuerzt
// when the mapping was marked meanwhile, so no reader can take the zeros for
// the file's content.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace kavoskop {

// Thrown when part of a mapped file went missing while it was read.
struct DateiGekuerzt {};

class Abbildung {
public:
    // The mapping of the regular file at `pfad`; null when the file cannot be
    // opened or mapped (an empty file cannot be mapped either).
    static std::shared_ptr<const Abbildung> oeffne(const std::filesystem::path& pfad);

    Abbildung(const Abbildung&) = delete;
    Abbildung& operator=(const Abbildung&) = delete;
    ~Abbildung();

    std::size_t groesse() const { return groesse_; }

    // Runs `leser` on the file's bytes and gives its result; throws
    // DateiGekuerzt instead when the file was cut short while it was mapped,
    // also when `leser` threw (whatever it made of the zeros).
    template <class F>
    auto lies(F&& leser) const {
        return liesGeprueft(std::span<const uint8_t>(daten_, groesse_), std::forward<F>(leser));
    }

    // Runs `leser` on `bytes` and then checks the mapping that holds them (if
    // any), as `lies` does.
    template <class F>
    static auto liesGeprueft(std::span<const uint8_t> bytes, F&& leser) {
        using Ergebnis = std::invoke_result_t<F, std::span<const uint8_t>>;
        try {
            if constexpr (std::is_void_v<Ergebnis>) {
                std::forward<F>(leser)(bytes);
                pruefe(bytes.data());
            } else {
                Ergebnis e = std::forward<F>(leser)(bytes);
                pruefe(bytes.data());
                return e;
            }
        } catch (const DateiGekuerzt&) {
            throw;
        } catch (...) {
            pruefe(bytes.data());
            throw;
        }
    }

    // Live mappings right now (for tests of the registry).
    static std::size_t anzahlLebend();

private:
    Abbildung(const uint8_t* daten, std::size_t groesse, void* platz)
        : daten_(daten), groesse_(groesse), platz_(platz) {}
    // Throws DateiGekuerzt when `adresse` lies in a mapping that lost part of
    // its file; an address in no mapping passes.
    static void pruefe(const void* adresse);

    const uint8_t* daten_;
    std::size_t groesse_;
    void* platz_;  // the mapping's entry in the registry
};

// A view of bytes together with their owner (a file's mapping or a buffer),
// kept after the reader that found them has returned. The bytes are read
// through `lies`, with the check of Abbildung::lies.
class GehalteneBytes {
public:
    GehalteneBytes() = default;
    GehalteneBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> halter)
        : bytes_(bytes), halter_(std::move(halter)) {}

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::shared_ptr<const void>& halter() const { return halter_; }

    template <class F>
    auto lies(F&& leser) const {
        return Abbildung::liesGeprueft(bytes_, std::forward<F>(leser));
    }
    // The same bytes with another owner (for a view made while the owner was
    // not yet known).
    GehalteneBytes gehaltenVon(std::shared_ptr<const void> halter) const { return {bytes_, std::move(halter)}; }
    // Drops the view and the owner (a file's mapping goes with its last view).
    void gibFrei() {
        bytes_ = {};
        halter_.reset();
    }

private:
    std::span<const uint8_t> bytes_;
    std::shared_ptr<const void> halter_;
};

}  // namespace kavoskop
