// Reading scan meshes and the fine fit. Binary STL of 2,000,000 triangles:
// ladeNetz against VTK's vtkSTLReader on the same file and against reading
// the file's bytes; text STL and binary PLY beside it; the fine fit on the
// sample scan placed from noisy landmarks (the demo set: 320 x 320 x 240
// voxels, a scan of about 100,000 vertices), and from 5 mm beside that, where
// it must first capture the scan (at most 3 times the close start's time).
// Prints "name: value" lines.
// Read times are wall seconds, the best of five runs with the file in the
// page cache: ladeNetz spreads its work over the cores, and wall time is what
// the user waits for; CPU seconds of the process are printed beside them
// (names ending in _cpu), as VTK's are.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <glm/geometric.hpp>

#include "beispiel.hpp"
#include "cpu_zeit.hpp"
#include "base/grosser_puffer.hpp"
#include "scan/feinpassung.hpp"
#include "scan/netz_lesen.hpp"
#include "scan/punkt_passung.hpp"

using namespace kavoskop;

namespace {

using bench::cpuZeit;

double wandZeit() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Zeit {
    double wand = 1e30;  // seconds
    double cpu = 1e30;   // CPU seconds of the process
};

// Best wall time and best CPU time of five runs.
Zeit besteVonFuenf(const std::function<void()>& f) {
    Zeit beste;
    for (int i = 0; i < 5; ++i) {
        const double w = wandZeit(), c = cpuZeit();
        f();
        beste.wand = std::min(beste.wand, wandZeit() - w);
        beste.cpu = std::min(beste.cpu, cpuZeit() - c);
    }
    return beste;
}

// A scan-like height field of n x n vertices 0.05 mm apart: 2 (n - 1)^2 triangles.
glm::vec3 gitterPunkt(int i, int j) {
    const float x = 0.05f * static_cast<float>(i), y = 0.05f * static_cast<float>(j);
    return {x, y, 2.0f * std::sin(0.3f * x) * std::cos(0.2f * y)};
}

template <class F>
void dreieckeDesGitters(int n, F&& f) {
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            f(i, j, i + 1, j, i, j + 1);
            f(i + 1, j, i + 1, j + 1, i, j + 1);
        }
}

void schreibe(const std::filesystem::path& pfad, const std::string& daten) {
    FILE* f = std::fopen(pfad.c_str(), "wb");
    std::fwrite(daten.data(), 1, daten.size(), f);
    std::fclose(f);
}

template <class T>
void haenge(std::string& s, T wert) {
    char b[sizeof(T)];
    std::memcpy(b, &wert, sizeof(T));
    s.append(b, sizeof(T));
}

std::string stlBinaer(int n) {
    std::string s(80, '\0');
    const auto dreiecke = static_cast<uint32_t>(2 * (n - 1) * (n - 1));
    s.reserve(84 + 50ull * dreiecke);
    haenge(s, dreiecke);
    dreieckeDesGitters(n, [&](int a, int b, int c, int d, int e, int f) {
        for (int k = 0; k < 3; ++k) haenge(s, 0.0f);
        for (const glm::vec3& p : {gitterPunkt(a, b), gitterPunkt(c, d), gitterPunkt(e, f)})
            for (int k = 0; k < 3; ++k) haenge(s, p[k]);
        haenge<uint16_t>(s, 0);
    });
    return s;
}

std::string stlText(int n) {
    std::string s = "solid gitter\n";
    char zeile[160];
    dreieckeDesGitters(n, [&](int a, int b, int c, int d, int e, int f) {
        s += "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n";
        for (const glm::vec3& p : {gitterPunkt(a, b), gitterPunkt(c, d), gitterPunkt(e, f)}) {
            std::snprintf(zeile, sizeof zeile, "      vertex %e %e %e\n", p.x, p.y, p.z);
            s += zeile;
        }
        s += "    endloop\n  endfacet\n";
    });
    return s + "endsolid gitter\n";
}

std::string plyBinaer(int n) {
    const int dreiecke = 2 * (n - 1) * (n - 1);
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n * n) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(dreiecke) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const glm::vec3 p = gitterPunkt(i, j);
            for (int k = 0; k < 3; ++k) haenge(s, p[k]);
        }
    dreieckeDesGitters(n, [&](int a, int b, int c, int d, int e, int f) {
        haenge<uint8_t>(s, 3);
        haenge<int32_t>(s, b * n + a);
        haenge<int32_t>(s, d * n + c);
        haenge<int32_t>(s, f * n + e);
    });
    return s;
}

// Reads the whole file at `pfad` into `ziel` (as many bytes as it holds).
void liesGanz(const std::filesystem::path& pfad, char* ziel, std::size_t groesse) {
    const int fd = ::open(pfad.c_str(), O_RDONLY);
    std::size_t gelesen = 0;
    while (gelesen < groesse) {
        const ssize_t n = ::read(fd, ziel + gelesen, groesse - gelesen);
        if (n <= 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// What any program must do at least: read the file's bytes into fresh
// memory. The buffer gets the same huge-page advice as the mesh lists, so
// the bound is not inflated by first-touch page faults.
Zeit leseZeit(const std::filesystem::path& pfad) {
    return besteVonFuenf([&] {
        GrosserPuffer<char> puffer(std::filesystem::file_size(pfad));
        liesGanz(pfad, puffer.daten(), puffer.anzahl());
    });
}

// The same into a plain std::vector, as a straightforward reader does: its
// fresh pages are faulted in one by one.
Zeit leseZeitEinfach(const std::filesystem::path& pfad) {
    return besteVonFuenf([&] {
        std::vector<char> puffer(std::filesystem::file_size(pfad));
        liesGanz(pfad, puffer.data(), puffer.size());
    });
}

Zeit ladeZeit(const std::filesystem::path& pfad, std::size_t& dreiecke) {
    return besteVonFuenf([&] { dreiecke = ladeNetz(pfad)->dreiecke(); });
}

// VTK's best wall and CPU seconds, or negative ones when it did not run.
Zeit vtkZeit(const std::filesystem::path& pfad) {
    const std::string befehl = std::string(KAVOSKOP_PYTHON) + " '" + KAVOSKOP_QUELLE + "/bench/scan/vtk_stl.py' '" +
                               pfad.string() + "'";
    Zeit z{-1, -1};
    FILE* rohr = ::popen(befehl.c_str(), "r");
    if (!rohr) return z;
    char zeile[256];
    while (std::fgets(zeile, sizeof zeile, rohr)) {
        std::fputs(zeile, stdout);
        std::sscanf(zeile, "vtk_stl_s: %lf", &z.wand);
        std::sscanf(zeile, "vtk_stl_cpu_s: %lf", &z.cpu);
    }
    ::pclose(rohr);
    return z;
}

// One fine fit from `start`; figures are named `name`_…. Returns the wall
// seconds, or a negative value when the fit found no pairs.
double feinpassungMessen(const std::string& name, const BeispielScan& scan, const Volumen& vol,
                         const glm::mat4& start) {
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu = cpuZeit();
    const auto fein = feinpassung(*scan.netz, start, vol, static_cast<float>(vol.schwelleAuto));
    const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpuSekunden = cpuZeit() - cpu;
    if (!fein) {
        std::printf("%s: keine Paare\n", name.c_str());
        return -1.0;
    }
    // The farthest landmark from its true place.
    float landmarke = 0.0f;
    for (const BeispielLandmarke& l : scan.landmarken)
        landmarke = std::max(landmarke, glm::length(glm::vec3(fein->matrix * glm::vec4(l.scan, 1.0f)) - l.volumen));
    std::printf("%s_s: %.4f\n", name.c_str(), sekunden);
    std::printf("%s_cpu_s: %.4f\n", name.c_str(), cpuSekunden);
    std::printf("%s_schritte: %d\n", name.c_str(), fein->schritte);
    std::printf("%s_s_pro_schritt: %.4f\n", name.c_str(), sekunden / std::max(1, fein->schritte + 1));
    std::printf("%s_vorher_mm: %.4f\n", name.c_str(), fein->vorher);
    std::printf("%s_nachher_mm: %.4f\n", name.c_str(), fein->nachher);
    std::printf("%s_landmarke_mm: %.4f\n", name.c_str(), landmarke);
    std::printf("%s_sicher: %d\n", name.c_str(), fein->sicher ? 1 : 0);
    return sekunden;
}

// The fine fit on the sample set with options `o`, placed from noisy
// landmarks (a close start), and the same start moved 5 mm: the capture
// stage runs before the fit then. Figures are named `name`_… and
// `name`_5mm_…, with the ratio of both times.
void feinpassungenMessen(const std::string& name, const BeispielOptionen& o) {
    const auto vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    const BeispielScan scan = erzeugeBeispielScan(o);
    std::mt19937 zufall(1);
    std::normal_distribution<float> normal;
    std::vector<glm::vec3> punkteScan, punkteDVT;
    for (const BeispielLandmarke& l : scan.landmarken) {
        punkteScan.push_back(l.scan);
        punkteDVT.push_back(l.volumen +
                            0.5f * glm::normalize(glm::vec3(normal(zufall), normal(zufall), normal(zufall))));
    }
    const auto grob = passePunkte(punkteScan, punkteDVT);
    if (!grob) return;
    std::printf("%s_scanpunkte: %zu\n", name.c_str(), scan.netz->punkte.size());
    const double nah = feinpassungMessen(name, scan, *vol, grob->matrix);
    glm::mat4 weit = grob->matrix;
    weit[3] += glm::vec4(3.0f, -4.0f, 0.0f, 0.0f);  // 5 mm in the axial plane
    const double fern = feinpassungMessen(name + "_5mm", scan, *vol, weit);
    if (nah > 0 && fern > 0) std::printf("%s_5mm_vs_nah: %.2f\n", name.c_str(), fern / nah);
}

}  // namespace

int main(int argc, char** argv) {
    const bool ohneFein = argc > 1 && std::strcmp(argv[1], "--ohne-feinpassung") == 0;
    const bool nurFein = argc > 1 && std::strcmp(argv[1], "--nur-feinpassung") == 0;
    if (nurFein) {
        feinpassungenMessen("feinpassung", BeispielOptionen{});
        return 0;
    }
    char muster[] = "/tmp/kavoskop-bench-scan-XXXXXX";
    if (!::mkdtemp(muster)) return 1;
    const std::filesystem::path ordner = muster;

    // 1001 x 1001 vertices: 2,000,000 triangles, 100 MB of binary STL.
    const int n = 1001;
    const auto stl = ordner / "gitter.stl";
    schreibe(stl, stlBinaer(n));
    std::size_t dreiecke = 0;
    const Zeit lesen = leseZeit(stl);
    const Zeit lesenEinfach = leseZeitEinfach(stl);
    const Zeit laden = ladeZeit(stl, dreiecke);
    const Zeit vtk = vtkZeit(stl);
    std::printf("stl_dreiecke: %zu\n", dreiecke);
    std::printf("stl_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(stl)) / 1e6);
    std::printf("stl_lesen_s: %.4f\n", lesen.wand);
    std::printf("stl_laden_s: %.4f\n", laden.wand);
    std::printf("stl_laden_cpu_s: %.4f\n", laden.cpu);
    std::printf("stl_lesen_einfach_s: %.4f\n", lesenEinfach.wand);
    std::printf("stl_vs_lesen: %.2f\n", laden.wand / lesen.wand);
    std::printf("stl_vs_lesen_cpu: %.2f\n", laden.cpu / lesen.cpu);
    std::printf("stl_vs_lesen_einfach: %.2f\n", laden.wand / lesenEinfach.wand);
    if (vtk.wand > 0) std::printf("vtk_vs_stl: %.2f\n", vtk.wand / laden.wand);
    if (vtk.cpu > 0) std::printf("vtk_vs_stl_cpu: %.2f\n", vtk.cpu / laden.cpu);
    std::filesystem::remove(stl);

    // Text STL: 450 x 450 vertices, about 400,000 triangles.
    const auto text = ordner / "gitter_text.stl";
    schreibe(text, stlText(450));
    const Zeit textLesen = leseZeit(text);
    const Zeit textLaden = ladeZeit(text, dreiecke);
    std::printf("stl_text_dreiecke: %zu\n", dreiecke);
    std::printf("stl_text_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(text)) / 1e6);
    std::printf("stl_text_laden_s: %.4f\n", textLaden.wand);
    std::printf("stl_text_vs_lesen: %.2f\n", textLaden.wand / textLesen.wand);
    std::filesystem::remove(text);

    // Binary PLY of the same 2,000,000 triangles over shared vertices.
    const auto ply = ordner / "gitter.ply";
    schreibe(ply, plyBinaer(n));
    const Zeit plyLesen = leseZeit(ply);
    const Zeit plyLaden = ladeZeit(ply, dreiecke);
    std::printf("ply_dreiecke: %zu\n", dreiecke);
    std::printf("ply_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(ply)) / 1e6);
    std::printf("ply_laden_s: %.4f\n", plyLaden.wand);
    std::printf("ply_vs_lesen: %.2f\n", plyLaden.wand / plyLesen.wand);
    std::filesystem::remove_all(ordner);

    if (!ohneFein) {
        // The demo set (a scan of about 100,000 vertices), then the same jaw
        // meshed finer: a scan of more than 200,000 vertices.
        feinpassungenMessen("feinpassung", BeispielOptionen{});
        BeispielOptionen fein;
        fein.scanRaster = 0.14;
        feinpassungenMessen("feinpassung_fein", fein);
    }
    return 0;
}
