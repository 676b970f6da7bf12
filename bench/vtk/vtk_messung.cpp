// The 2000 x 2000 3-D images of the sample volume (320 x 320 x 240) with the
// camera a load leaves (pitch 0.25, zoom 1.6), ours and VTK's in the same
// run on the same virtual display (Mesa's llvmpipe, 2 threads):
//   bild3d_2000_vs_vtk_cpu   VTK's CPU ray caster time over our iso image
//   bild3d_2000_vs_vtk_poly  VTK's marching-cubes polygons, one frame, over it
//   mip_2000_vs_vtk_gpu      VTK's GPU ray caster (maximum intensity) over our
//                            maximum projection
// Ours: the image as --bild3d makes it (read back included), median of three
// after one that warms up. VTK's: bench/vtk/vtk_partner.py, medians of three.
//   vtk_messung ORDNER   (ORDNER takes the raw volume for VTK; tmpfs)
// For a look at the framing, KAVOSKOP_VTK_SEITE sets another image side and
// KAVOSKOP_VTK_BILDER a folder for all pictures as PNG (also VTK's).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "beispiel.hpp"
#include "median_zeit.hpp"
#include "export/bild_export.hpp"
#include "render/layout.hpp"
#include "render/zeichner.hpp"

using namespace kavoskop;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::puts("vtk_messung ORDNER");
        return 2;
    }
    const std::filesystem::path ordner = argv[1];
    Zeichner* z = Zeichner::shared();
    if (z == nullptr) {
        std::puts("vtk: kein OpenGL-3.3-Kontext");
        return 1;
    }
    BeispielOptionen o;
    o.scan = false;
    std::shared_ptr<Volumen> vol = erzeugeBeispielVolumen(o);
    vol->berechneFenster();
    if (!z->lade(vol)) {
        std::puts("vtk: Volumen nicht geladen");
        return 1;
    }
    // The state a load leaves: automatic window and threshold, pitch 0.25, zoom 1.6.
    Zustand zu;
    zu.lo = vol->autoLo;
    zu.hi = vol->autoHi;
    zu.schwelle = vol->schwelleAuto;
    zu.mipHi = vol->wertMax;
    zu.nick = 0.25;
    zu.zoom = 1.6;
    const char* seiteText = std::getenv("KAVOSKOP_VTK_SEITE");
    const int seite = seiteText != nullptr ? std::max(16, std::atoi(seiteText)) : dreiDSeite;
    const char* ablage = std::getenv("KAVOSKOP_VTK_BILDER");
    // The field of --bild3d (bildDreiD) at the chosen side.
    const std::vector<Feld> feld{Feld{Feldmodus::volumen, {0, 0, static_cast<double>(seite), static_cast<double>(seite)}, 1}};
    const auto bild = [&](const char* name) {
        const std::optional<QImage> b = z->bild(seite, seite, feld, zu);
        if (b && ablage != nullptr) b->save(QString::fromStdString((std::filesystem::path(ablage) / name).string()));
        return b.has_value();
    };
    const double iso = bench::medianMs(3, true, [&] { return bild("bild3d.png"); }) / 1000;
    zu.projektion = true;
    const double mip = bench::medianMs(3, true, [&] { return bild("mip.png"); }) / 1000;

    const std::filesystem::path roh = ordner / "volumen.raw";
    {
        std::ofstream aus(roh, std::ios::binary);
        aus.write(reinterpret_cast<const char*>(vol->v), static_cast<std::streamsize>(vol->anzahl() * 2));
        if (!aus) {
            std::puts("vtk: Rohdaten nicht geschrieben");
            return 1;
        }
    }
    char befehl[2048];
    std::snprintf(befehl, sizeof befehl, "%s '%s/bench/vtk/vtk_partner.py' '%s' %lld %lld %lld %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g",
                  KAVOSKOP_PYTHON, KAVOSKOP_QUELLE, roh.c_str(), static_cast<long long>(vol->nx),
                  static_cast<long long>(vol->ny), static_cast<long long>(vol->nz), vol->dx, vol->dy, vol->dz,
                  zu.schwelle, zu.gier, zu.nick, zu.zoom, zu.lo, zu.mipHi);
    FILE* rohr = popen(befehl, "r");
    if (rohr == nullptr) {
        std::puts("vtk: Partner nicht gestartet");
        return 1;
    }
    std::map<std::string, double> vtk;
    char zeile[256];
    while (std::fgets(zeile, sizeof zeile, rohr) != nullptr) {
        std::fputs(zeile, stdout);
        char name[128];
        double wert = 0;
        if (std::sscanf(zeile, "%127[^:]: %lf", name, &wert) == 2) vtk[name] = wert;
    }
    if (pclose(rohr) != 0 || vtk.count("vtk_cpu_s") == 0 || vtk.count("vtk_poly_s") == 0 ||
        vtk.count("vtk_gpu_mip_s") == 0) {
        std::puts("vtk: Partner gescheitert");
        return 1;
    }
    std::printf("bild3d_2000_s: %.3f\n", iso);
    std::printf("mip_2000_s: %.3f\n", mip);
    if (iso > 0) {
        std::printf("bild3d_2000_vs_vtk_cpu: %.3f\n", vtk["vtk_cpu_s"] / iso);
        std::printf("bild3d_2000_vs_vtk_poly: %.3f\n", vtk["vtk_poly_s"] / iso);
    }
    if (mip > 0) std::printf("mip_2000_vs_vtk_gpu: %.3f\n", vtk["vtk_gpu_mip_s"] / mip);
    return 0;
}
