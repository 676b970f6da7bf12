// Plane images on the CPU from the sample volume at 512 x 512 x 400 voxels:
// time per plane image of each orientation and per three-plane row at 2880
// pixels, and the axial plane against a plain copy of the voxel bytes it
// reads. Prints "name: value" lines (times in milliseconds of thread CPU time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "beispiel.hpp"
#include "cpu_zeit.hpp"
#include "render/schichtbild.hpp"

using namespace kavoskop;

namespace {

using Uhr = std::chrono::steady_clock;

double ms(Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of this thread in ms: on a machine shared with compilers the
// wall clock mostly measures the scheduler.
double cpuMs() { return 1e3 * bench::threadCpuZeit(); }

// Best of a few rounds of the mean time per call over `n` calls of f(i):
// each round walks the whole volume, so the data comes from memory, not cache.
template <class F>
double zeitProAufruf(int64_t n, int runden, F&& f) {
    double beste = 1e300;
    for (int r = 0; r < runden; ++r) {
        const double a = cpuMs();
        for (int64_t i = 0; i < n; ++i) f(i);
        beste = std::min(beste, (cpuMs() - a) / static_cast<double>(n));
    }
    return beste;
}

}  // namespace

int main() {  // arguments of the benchmark runner are not used
    BeispielOptionen o;
    o.nx = 512;
    o.ny = 512;
    o.nz = 400;
    o.voxel = 0.16;
    o.scan = false;
    const auto start = Uhr::now();
    const auto vol = erzeugeBeispielVolumen(o);
    std::printf("volumen_erzeugen_ms: %.0f\n", ms(start, Uhr::now()));

    const Grautabelle lut = tabelle(-500, 2500);
    const int64_t nx = vol->nx, ny = vol->ny, nz = vol->nz;
    int64_t pruef = 0;  // keeps the work observable

    const double axial = zeitProAufruf(nz, 5, [&](int64_t z) {
        pruef += schicht(*vol, Ebene::axial, {nx / 2, ny / 2, z}, lut)->constBits()[0];
    });
    // A plain copy of the same voxel bytes the axial image reads.
    std::vector<int16_t> puffer(static_cast<std::size_t>(nx * ny));
    const double kopie = zeitProAufruf(nz, 5, [&](int64_t z) {
        std::memcpy(puffer.data(), vol->v + nx * ny * z, puffer.size() * sizeof(int16_t));
        pruef += puffer[static_cast<std::size_t>(z)];
    });
    // The same against a copy of only as many bytes as the image holds (one
    // per pixel): the stricter reading of "the same number of bytes".
    std::vector<std::uint8_t> bildpuffer(static_cast<std::size_t>(nx * ny));
    const double kopieBild = zeitProAufruf(nz, 5, [&](int64_t z) {
        std::memcpy(bildpuffer.data(), vol->v + nx * ny * z, bildpuffer.size());
        pruef += bildpuffer[static_cast<std::size_t>(z)];
    });
    const double koronal = zeitProAufruf(ny, 3, [&](int64_t y) {
        pruef += schicht(*vol, Ebene::koronal, {nx / 2, y, nz / 2}, lut)->constBits()[0];
    });
    const double sagittal = zeitProAufruf(nx, 3, [&](int64_t x) {
        pruef += schicht(*vol, Ebene::sagittal, {x, ny / 2, nz / 2}, lut)->constBits()[0];
    });
    const double drei = zeitProAufruf(8, 2, [&](int64_t i) {
        const Punkt p{nx / 4 + i * nx / 16, ny / 4 + i * ny / 16, nz / 4 + i * nz / 16};
        pruef += dreiEbenen(*vol, p, -500, 2500, true, 2880)->constBits()[0];
    });

    std::printf("schicht_axial_ms: %.4f\n", axial);
    std::printf("kopie_axial_ms: %.4f\n", kopie);
    std::printf("schicht_koronal_ms: %.4f\n", koronal);
    std::printf("schicht_sagittal_ms: %.4f\n", sagittal);
    std::printf("dreiEbenen_2880_ms: %.2f\n", drei);
    std::printf("kopie_bildbytes_ms: %.4f\n", kopieBild);
    std::printf("schicht_axial_vs_kopie: %.2f\n", axial / kopie);
    std::printf("schicht_axial_vs_kopie_bildbytes: %.2f\n", axial / kopieBild);
    std::printf("(Pruefsumme %lld)\n", static_cast<long long>(pruef));
    return 0;
}
