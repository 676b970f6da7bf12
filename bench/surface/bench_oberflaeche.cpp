// Region growing and surface extraction on the sample volume at 512 x 512 x
// 400 voxels, side by side with SciPy's labelling and scikit-image's marching
// cubes on the same in-range mask. Prints "name: value" lines; times are CPU
// seconds, the best of a few runs.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "beispiel.hpp"
#include "cpu_zeit.hpp"
#include "surface/gebiet.hpp"
#include "surface/grauwertbereich.hpp"
#include "surface/oberflaeche.hpp"

using namespace kavoskop;

namespace {

using bench::cpuZeit;

// Resident and peak resident memory of this process in MiB (/proc/self/status).
double speicherMB(const char* feld) {
    // Appending the colon makes the prefix match the whole field name. stod skips the padding and
    // stops at the unit, so a line "VmHWM: 204800 kB" yields 204800 / 1024 = 200 MiB. A field that
    // is not found gives -1.
    std::ifstream status("/proc/self/status");
    std::string zeile;
    const std::string name = std::string(feld) + ":";
    while (std::getline(status, zeile)) {
        if (zeile.rfind(name, 0) == 0) return std::stod(zeile.substr(name.size())) / 1024.0;
    }
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool spitzeZuruecksetzen() {
    // Writing 5 resets the peak (VmHWM). The flush pushes the byte to the kernel here, so a
    // refused write or a file that did not open comes back as false.
    std::ofstream aus("/proc/self/clear_refs");
    aus << "5";
    return static_cast<bool>(aus.flush());
}

// Runs the Python peers on the mask file and collects their "name: value" lines by name. The map
// stays empty when the pipe cannot be opened, so callers check for a key before using it.
std::map<std::string, double> partner(const std::filesystem::path& maskenDatei, const Volumen& vol) {
    char befehl[2048];
    // The mask file has no header, so the voxel counts and spacings travel as arguments, in x, y,
    // z order.
    std::snprintf(befehl, sizeof befehl, "%s '%s/bench/surface/partner.py' '%s' %lld %lld %lld %g %g %g",
                  KAVOSKOP_PYTHON, KAVOSKOP_QUELLE, maskenDatei.c_str(), static_cast<long long>(vol.nx),
                  static_cast<long long>(vol.ny), static_cast<long long>(vol.nz), vol.dx, vol.dy, vol.dz);
    std::map<std::string, double> werte;
    FILE* rohr = ::popen(befehl, "r");
    if (!rohr) return werte;
    char zeile[512];
    while (std::fgets(zeile, sizeof zeile, rohr)) {
        std::string z(zeile);
        const auto doppelpunkt = z.find(": ");
        // The offset 2 skips the colon and the space: "scipy_label_s: 1.25" is stored as 1.25
        // under "scipy_label_s". Lines without that separator are ignored.
        if (doppelpunkt != std::string::npos) werte[z.substr(0, doppelpunkt)] = std::atof(z.c_str() + doppelpunkt + 2);
    }
    ::pclose(rohr);
    return werte;
}

}  // namespace

int main() {
    BeispielOptionen o;
    o.nx = 512;
    o.ny = 512;
    o.nz = 400;
    o.voxel = 80.0 / 512;  // the sample's 80 mm field at 512 voxels
    o.scan = false;
    auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    // This one range drives the growing, the extraction and the peers' mask, so all of them work
    // on the same voxels.
    const GrauBereich b = grauBereich(vol->schwelleAuto, vol->wertMax);
    std::printf("bereich: %d..%d\n", b.lo, b.hi);

    // Seed: the in-range voxel nearest the centre of the middle slice's lower
    // half, where the lower jaw's bone lies.
    const int64_t z = vol->nz / 2;
    Punkt saat{-1, -1, -1};
    int64_t besterAbstand = -1;
    for (int64_t y = 0; y < vol->ny; ++y)
        for (int64_t x = 0; x < vol->nx; ++x) {
            if (!b.enthaelt(vol->v[x + vol->nx * (y + vol->ny * z)])) continue;
            // Squared distance in voxels from the slice centre (256, 256): the voxel (259, 252)
            // gets 9 + 16 = 25. The strict comparison below keeps the first voxel met on a tie.
            const int64_t d = (x - vol->nx / 2) * (x - vol->nx / 2) + (y - vol->ny / 2) * (y - vol->ny / 2);
            if (besterAbstand < 0 || d < besterAbstand) {
                besterAbstand = d;
                saat = {x, y, z};
            }
        }
    if (besterAbstand < 0) {
        std::printf("kein Voxel im Knochenbereich\n");
        return 1;
    }

    double tWachse = 1e9;
    int64_t gewachsen = 0;
    for (int i = 0; i < 3; ++i) {
        const double t = cpuZeit();
        const auto w = wachse(*vol, saat, b.lo, b.hi);
        // The clock is read before the result is destroyed, so freeing it is not counted.
        tWachse = std::min(tWachse, cpuZeit() - t);
        gewachsen = w ? w->anzahl : 0;
    }

    // The baseline is taken before the peak is reset, with the grown regions already freed; the
    // later peak minus this value is the extraction's extra memory.
    const double vorher = speicherMB("VmRSS");
    const bool spitzeGemessen = spitzeZuruecksetzen();
    double tOberflaeche = 1e9;
    std::size_t dreiecke = 0;
    double netzMB = 0, spitzeMB = -1;
    for (int i = 0; i < 2; ++i) {
        bool zuGross = false;
        const double t = cpuZeit();
        auto netz = oberflaeche(*vol, b.lo, b.hi, nullptr, zuGross);
        tOberflaeche = std::min(tOberflaeche, cpuZeit() - t);
        if (!netz) {
            std::printf("oberflaeche: %s\n", zuGross ? "zu gross" : "leer");
            return 1;
        }
        dreiecke = netz->dreiecke();
        // Counts two vec3 per point and four bytes per index: 1,000,000 points with 6,000,000
        // indices come to 48,000,000 bytes, or 45.8 MiB.
        netzMB = static_cast<double>(netz->punkte.size() * sizeof(glm::vec3) * 2 +
                                     netz->index.size() * sizeof(uint32_t)) / (1024.0 * 1024.0);
        // Read after the first pass only, since the high-water mark would otherwise span both
        // passes.
        if (i == 0 && spitzeGemessen) spitzeMB = speicherMB("VmHWM") - vorher;
    }

    // The same in-range mask for the peers.
    const auto datei = std::filesystem::temp_directory_path() /
                       ("kavoskop-bench-maske-" + std::to_string(::getpid()) + ".raw");
    {
        // One byte per voxel, 1 inside the range and 0 outside, with x running fastest. The
        // enclosing block closes the file, and so writes out its buffer, before the peers open it.
        std::vector<uint8_t> maske(static_cast<std::size_t>(vol->anzahl()));
        for (int64_t i = 0; i < vol->anzahl(); ++i) maske.data()[i] = b.enthaelt(vol->v[i]);
        std::ofstream aus(datei, std::ios::binary);
        aus.write(reinterpret_cast<const char*>(maske.data()), static_cast<std::streamsize>(maske.size()));
    }
    const auto p = partner(datei, *vol);
    // Removal can follow directly because pclose has waited for the script to end.
    std::filesystem::remove(datei);

    std::printf("wachse_voxel: %lld\n", static_cast<long long>(gewachsen));
    std::printf("wachse_s: %.4f\n", tWachse);
    std::printf("oberflaeche_s: %.4f\n", tOberflaeche);
    std::printf("oberflaeche_dreiecke: %zu\n", dreiecke);
    std::printf("oberflaeche_mdreiecke_s: %.2f\n", static_cast<double>(dreiecke) / tOberflaeche / 1e6);
    if (spitzeMB >= 0) std::printf("oberflaeche_spitze_mb: %.1f\n", spitzeMB);
    std::printf("oberflaeche_netz_mb: %.1f\n", netzMB);
    if (p.count("scipy_label_s")) {
        std::printf("scipy_label_s: %.4f\n", p.at("scipy_label_s"));
        // Peer time over ours, so a value above 1 means ours took less time.
        std::printf("scipy_vs_wachse: %.2f\n", p.at("scipy_label_s") / tWachse);
    }
    if (p.count("skimage_mc_s")) {
        std::printf("skimage_mc_s: %.4f\n", p.at("skimage_mc_s"));
        std::printf("skimage_dreiecke: %.0f\n", p.at("skimage_dreiecke"));
        std::printf("skimage_vs_oberflaeche: %.2f\n", p.at("skimage_mc_s") / tOberflaeche);
    }
    // Success requires figures from both peers; our own are printed either way.
    return p.count("scipy_label_s") && p.count("skimage_mc_s") ? 0 : 1;
}
