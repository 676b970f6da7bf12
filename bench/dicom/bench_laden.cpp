// Loading a 400-slice series: the side-by-side comparison with cat and
// dcm2niix runs in laden.sh, which calls this program.
//   bench_laden schreibe ORDNER   writes 400 slices of 512 x 512 signed 16-bit
//   bench_laden lade ORDNER       loads once; prints the time and the peak
//                                 resident memory over the voxel bytes
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/dicom_fehler.hpp"
#include "dicom/laden.hpp"
#include "dicom_schreiben.hpp"

using namespace kavoskop;

namespace {

void schreibe(const std::filesystem::path& ordner) {
    std::filesystem::create_directories(ordner);
    constexpr int n = 512, schichten = 400;
    std::vector<int16_t> werte(static_cast<std::size_t>(n) * n);
    uint32_t zufall = 12345;
    for (int k = 0; k < schichten; ++k) {
        // A head-like ellipse of soft tissue with a bony rim, some noise, air outside.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double dx = (x - 256) / 200.0, dy = (y - 256) / 170.0, dz = (k - 200) / 190.0;
                const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                zufall = zufall * 1664525u + 1013904223u;
                const int rauschen = static_cast<int>(zufall >> 26) - 32;
                int w = r > 1.0 ? -1000 : r > 0.9 ? 1400 : 40;
                werte[static_cast<std::size_t>(y * n + x)] = static_cast<int16_t>(w + rauschen);
            }
        CTSchicht s;
        s.rows = s.cols = n;
        s.pixel = alsBytes(werte);
        s.ipp = std::array<double, 3>{-100, -100, 0.3 * k};
        s.spacing = std::array<double, 2>{0.3, 0.3};
        s.dicke = 0.3;
        s.instanz = k + 1;
        s.serie = "1.2.826.0.1.3680043.2.1125.400";
        s.sopInstanz = s.serie + "." + std::to_string(k + 1);
        char name[32];
        std::snprintf(name, sizeof name, "IM%04d.dcm", k);
        schreibeDatei(ordner / name, ctSchicht(s));
    }
}

int lade(const std::filesystem::path& ordner) {
    const auto anfang = std::chrono::steady_clock::now();
    std::shared_ptr<Volumen> v;
    try {
        v = ladeVolumen(ordner, {});
    } catch (const DicomFehler& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
    const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const double voxelBytes = static_cast<double>(v->anzahl()) * 2;
    std::printf("sekunden: %.4f\n", sekunden);
    std::printf("speicher_vs_voxel: %.3f\n", static_cast<double>(r.ru_maxrss) * 1024.0 / voxelBytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "schreibe") == 0) {
        schreibe(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "lade") == 0) return lade(argv[2]);
    std::printf("bench_laden: die Messung läuft über bench/dicom/laden.sh\n");
    return 0;
}
