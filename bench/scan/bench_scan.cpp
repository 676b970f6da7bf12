// Reading scan meshes and the fine fit. Binary STL of 2,000,000 triangles:
// ladeNetz against VTK's vtkSTLReader on the same file and against reading
// the file's bytes; text STL and binary PLY beside it; the fine fit on the
// sample scan placed from noisy landmarks (the demo set: 320 x 320 x 240
// voxels, a scan of about 100,000 vertices). Prints "name: value" lines; read
// times are CPU seconds of the process (the machine is shared), the best of
// three runs with the file in the page cache.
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
#include "dicom/grosser_puffer.hpp"
#include "scan/feinpassung.hpp"
#include "scan/netz_lesen.hpp"
#include "scan/punkt_passung.hpp"

using namespace kavoskop;

namespace {

using bench::cpuZeit;

double besteVonDrei(const std::function<void()>& f) {
    double beste = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double t = cpuZeit();
        f();
        beste = std::min(beste, cpuZeit() - t);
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

// What any program must do at least: read the file's bytes into fresh
// memory. The buffer gets the same huge-page advice as the mesh lists, so
// the bound is not inflated by first-touch page faults.
double leseZeit(const std::filesystem::path& pfad) {
    return besteVonDrei([&] {
        const int fd = ::open(pfad.c_str(), O_RDONLY);
        GrosserPuffer<char> puffer(std::filesystem::file_size(pfad));
        std::size_t gelesen = 0;
        while (gelesen < puffer.anzahl()) {
            const ssize_t n = ::read(fd, puffer.daten() + gelesen, puffer.anzahl() - gelesen);
            if (n <= 0) break;
            gelesen += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

// The same into a plain std::vector, as a straightforward reader does: its
// fresh pages are faulted in one by one.
double leseZeitEinfach(const std::filesystem::path& pfad) {
    return besteVonDrei([&] {
        const int fd = ::open(pfad.c_str(), O_RDONLY);
        std::vector<char> puffer(std::filesystem::file_size(pfad));
        std::size_t gelesen = 0;
        while (gelesen < puffer.size()) {
            const ssize_t n = ::read(fd, puffer.data() + gelesen, puffer.size() - gelesen);
            if (n <= 0) break;
            gelesen += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

double ladeZeit(const std::filesystem::path& pfad, std::size_t& dreiecke) {
    return besteVonDrei([&] { dreiecke = ladeNetz(pfad)->dreiecke(); });
}

double vtkZeit(const std::filesystem::path& pfad) {
    const std::string befehl = std::string(KAVOSKOP_PYTHON) + " '" + KAVOSKOP_QUELLE + "/bench/scan/vtk_stl.py' '" +
                               pfad.string() + "'";
    FILE* rohr = ::popen(befehl.c_str(), "r");
    if (!rohr) return -1;
    char zeile[256];
    double s = -1;
    while (std::fgets(zeile, sizeof zeile, rohr)) {
        std::fputs(zeile, stdout);
        std::sscanf(zeile, "vtk_stl_s: %lf", &s);
    }
    ::pclose(rohr);
    return s;
}

void feinpassungMessen() {
    const BeispielOptionen o;  // the sample set the program opens for its demo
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
    const auto start = std::chrono::steady_clock::now();
    const double cpu = cpuZeit();
    const auto fein = feinpassung(*scan.netz, grob->matrix, *vol, static_cast<float>(vol->schwelleAuto));
    const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSekunden = cpuZeit() - cpu;
    if (!fein) {
        std::printf("feinpassung: keine Paare\n");
        return;
    }
    std::printf("feinpassung_scanpunkte: %zu\n", scan.netz->punkte.size());
    std::printf("feinpassung_s: %.4f\n", sekunden);
    std::printf("feinpassung_cpu_s: %.4f\n", cpuSekunden);
    std::printf("feinpassung_schritte: %d\n", fein->schritte);
    std::printf("feinpassung_s_pro_schritt: %.4f\n", sekunden / std::max(1, fein->schritte + 1));
    std::printf("feinpassung_vorher_mm: %.4f\n", fein->vorher);
    std::printf("feinpassung_nachher_mm: %.4f\n", fein->nachher);
}

}  // namespace

int main(int argc, char** argv) {
    const bool ohneFein = argc > 1 && std::strcmp(argv[1], "--ohne-feinpassung") == 0;
    char muster[] = "/tmp/kavoskop-bench-scan-XXXXXX";
    if (!::mkdtemp(muster)) return 1;
    const std::filesystem::path ordner = muster;

    // 1001 x 1001 vertices: 2,000,000 triangles, 100 MB of binary STL.
    const int n = 1001;
    const auto stl = ordner / "gitter.stl";
    schreibe(stl, stlBinaer(n));
    std::size_t dreiecke = 0;
    const double lesen = leseZeit(stl);
    const double lesenEinfach = leseZeitEinfach(stl);
    const double laden = ladeZeit(stl, dreiecke);
    const double vtk = vtkZeit(stl);
    std::printf("stl_dreiecke: %zu\n", dreiecke);
    std::printf("stl_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(stl)) / 1e6);
    std::printf("stl_lesen_s: %.4f\n", lesen);
    std::printf("stl_laden_s: %.4f\n", laden);
    std::printf("stl_lesen_einfach_s: %.4f\n", lesenEinfach);
    std::printf("stl_vs_lesen: %.2f\n", laden / lesen);
    std::printf("stl_vs_lesen_einfach: %.2f\n", laden / lesenEinfach);
    if (vtk > 0) std::printf("vtk_vs_stl: %.2f\n", vtk / laden);
    std::filesystem::remove(stl);

    // Text STL: 450 x 450 vertices, about 400,000 triangles.
    const auto text = ordner / "gitter_text.stl";
    schreibe(text, stlText(450));
    const double textLesen = leseZeit(text);
    const double textLaden = ladeZeit(text, dreiecke);
    std::printf("stl_text_dreiecke: %zu\n", dreiecke);
    std::printf("stl_text_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(text)) / 1e6);
    std::printf("stl_text_laden_s: %.4f\n", textLaden);
    std::printf("stl_text_vs_lesen: %.2f\n", textLaden / textLesen);
    std::filesystem::remove(text);

    // Binary PLY of the same 2,000,000 triangles over shared vertices.
    const auto ply = ordner / "gitter.ply";
    schreibe(ply, plyBinaer(n));
    const double plyLesen = leseZeit(ply);
    const double plyLaden = ladeZeit(ply, dreiecke);
    std::printf("ply_dreiecke: %zu\n", dreiecke);
    std::printf("ply_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(ply)) / 1e6);
    std::printf("ply_laden_s: %.4f\n", plyLaden);
    std::printf("ply_vs_lesen: %.2f\n", plyLaden / plyLesen);
    std::filesystem::remove_all(ordner);

    if (!ohneFein) feinpassungMessen();
    return 0;
}
