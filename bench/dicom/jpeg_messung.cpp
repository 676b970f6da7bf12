// Measurements for bench/dicom/jpeg.sh and j2k.sh (not a benchmark of its own):
//   jpeg_messung lade ORDNER        loads the folder once with ladeVolumen;
//                                   prints "sekunden: S"
//   jpeg_messung dekodiere ORDNER   takes the JPEG streams of every file of
//                                   the folder into memory, then decodes them
//                                   all on one thread; prints "msamples_s: M",
//                                   megasamples per second of that thread's
//                                   CPU time (a busy machine does not skew it)
//   jpeg_messung dekodiere-ls ORDNER the same for JPEG-LS files: through
//                                   dekodiereJPEGLS ("msamples_s") and through
//                                   CharLS alone into a reused buffer
//                                   ("charls_msamples_s"); then CharLS alone
//                                   on every core, "charls_sekunden" of wall
//                                   time for all streams
#include <charls/charls.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/parallele_schleife.hpp"
#include "cpu_zeit.hpp"
#include "dicom/dekodierung.hpp"
#include "dicom/dicom_fehler.hpp"
#include "dicom/laden.hpp"
#include "dicom/leser.hpp"

using namespace kavoskop;

namespace {

using bench::threadCpuZeit;

double sekundenSeit(std::chrono::steady_clock::time_point anfang) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

int lade(const std::filesystem::path& ordner) {
    const auto anfang = std::chrono::steady_clock::now();
    try {
        const auto v = ladeVolumen(ordner, {});
        std::printf("sekunden: %.4f\n", sekundenSeit(anfang));
        return 0;
    } catch (const DicomFehler& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
}

struct Strom {
    std::vector<uint8_t> bytes;
    int64_t breite = 0, hoehe = 0;
};

// The concatenated fragments of an encapsulated single-frame file written by
// DCMTK (meta group, then an explicit data set), walked with the reader's
// own byte reader.
std::optional<Strom> liesStrom(const std::filesystem::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    const std::vector<uint8_t> daten((std::istreambuf_iterator<char>(datei)), {});
    Leser l{daten, 132, true};
    Strom s;
    while (auto k = l.kopf()) {
        if (k->gruppe == 0x7FE0 && k->element == 0x0010) {
            bool offsetTabelle = true;  // the first item; its content is not needed
            while (auto item = l.kopf()) {
                if (item->gruppe != 0xFFFE || item->element != 0xE000 || item->laenge < 0) break;
                if (uint64_t(item->laenge) > l.rest()) return std::nullopt;
                const auto anfang = daten.begin() + long(l.pos);
                if (!offsetTabelle) s.bytes.insert(s.bytes.end(), anfang, anfang + item->laenge);
                offsetTabelle = false;
                l.pos += size_t(item->laenge);
            }
            return s.bytes.empty() || s.breite == 0 ? std::nullopt : std::optional(std::move(s));
        }
        if (k->laenge < 0) {
            if (!l.ueberspringe(0)) return std::nullopt;
            continue;
        }
        if (k->gruppe == 0x0028 && k->element == 0x0010) s.hoehe = l.u16(l.pos);
        if (k->gruppe == 0x0028 && k->element == 0x0011) s.breite = l.u16(l.pos);
        l.pos += size_t(k->laenge);
    }
    return std::nullopt;
}

std::optional<std::vector<Strom>> liesStroeme(const std::filesystem::path& ordner) {
    std::vector<Strom> stroeme;
    for (const auto& eintrag : std::filesystem::directory_iterator(ordner)) {
        auto s = liesStrom(eintrag.path());
        if (!s) {
            std::fprintf(stderr, "kein JPEG-Strom: %s\n", eintrag.path().c_str());
            return std::nullopt;
        }
        stroeme.push_back(std::move(*s));
    }
    return stroeme;
}

int dekodiere(const std::filesystem::path& ordner) {
    const auto gelesen = liesStroeme(ordner);
    if (!gelesen) return 1;
    const std::vector<Strom>& stroeme = *gelesen;
    double samples = 0;
    const double anfang = threadCpuZeit();
    for (const auto& s : stroeme) {
        const auto bild = dekodiereJPEGLossless(s.bytes, s.breite, s.hoehe);
        if (!bild) {
            std::fprintf(stderr, "nicht dekodierbar\n");
            return 1;
        }
        samples += double(bild->size() / 2);
    }
    std::printf("msamples_s: %.1f\n", samples / (threadCpuZeit() - anfang) / 1e6);
    return 0;
}

constexpr charls_jpegls_errc kOk = charls::jpegls_errc::success;

// CharLS alone on one stream: a decoder as CharLS needs one per stream, the
// samples written into `ziel`, which is reused (no allocation, no page
// faults once it has its size).
bool charlsDekodiert(const Strom& s, std::vector<uint8_t>& ziel) {
    charls_jpegls_decoder* d = charls_jpegls_decoder_create();
    std::size_t groesse = 0;
    bool gut = d && charls_jpegls_decoder_set_source_buffer(d, s.bytes.data(), s.bytes.size()) == kOk &&
               charls_jpegls_decoder_read_header(d) == kOk &&
               charls_jpegls_decoder_get_destination_size(d, 0, &groesse) == kOk;
    if (gut) {
        ziel.resize(groesse);
        gut = charls_jpegls_decoder_decode_to_buffer(d, ziel.data(), groesse, 0) == kOk;
    }
    charls_jpegls_decoder_destroy(d);
    return gut;
}

int dekodiereLS(const std::filesystem::path& ordner) {
    const auto gelesen = liesStroeme(ordner);
    if (!gelesen) return 1;
    const std::vector<Strom>& stroeme = *gelesen;
    double samples = 0;
    for (const auto& s : stroeme) samples += double(s.breite * s.hoehe);

    // Through our decoder, one thread.
    double anfang = threadCpuZeit();
    for (const auto& s : stroeme) {
        if (!dekodiereJPEGLS(s.bytes, s.breite, s.hoehe, 2)) {
            std::fprintf(stderr, "nicht dekodierbar\n");
            return 1;
        }
    }
    const double unsere = samples / (threadCpuZeit() - anfang) / 1e6;

    // CharLS alone, one thread.
    std::vector<uint8_t> ziel;
    anfang = threadCpuZeit();
    for (const auto& s : stroeme) {
        if (!charlsDekodiert(s, ziel)) {
            std::fprintf(stderr, "CharLS dekodiert nicht\n");
            return 1;
        }
    }
    const double allein = samples / (threadCpuZeit() - anfang) / 1e6;

    // CharLS alone on every core, wall time: the least any loader built on
    // it can take for these streams here.
    const int64_t faeden = standardFaeden();
    std::vector<std::vector<uint8_t>> ziele(static_cast<std::size_t>(faeden));
    std::atomic<bool> gut{true};
    const auto wand = std::chrono::steady_clock::now();
    parallelFuer(static_cast<int64_t>(stroeme.size()), faeden, [&](int64_t i, int64_t faden) {
        if (!charlsDekodiert(stroeme[size_t(i)], ziele[size_t(faden)])) gut = false;
    });
    const double alleKerne = sekundenSeit(wand);
    if (!gut) {
        std::fprintf(stderr, "CharLS dekodiert nicht\n");
        return 1;
    }
    std::printf("msamples_s: %.1f\ncharls_msamples_s: %.1f\ncharls_sekunden: %.4f\n", unsere, allein, alleKerne);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lade") == 0) return lade(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "dekodiere") == 0) return dekodiere(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "dekodiere-ls") == 0) return dekodiereLS(argv[2]);
    std::fprintf(stderr, "Aufruf: jpeg_messung lade|dekodiere|dekodiere-ls ORDNER (siehe bench/dicom/*.sh)\n");
    return 2;
}
