// The 2000 x 2000 3-D images of the sample volume (320 x 320 x 240) with the
// camera a load leaves (pitch 0.25, zoom 1.6), ours and VTK's in the same
// run on the same virtual display (Mesa's llvmpipe, 2 threads):
//   bild3d_2000_vs_vtk_cpu   VTK's CPU ray caster time over our iso image
//   bild3d_2000_vs_vtk_poly  VTK's marching-cubes polygons, one frame, over it
//   mip_2000_vs_vtk_gpu      VTK's GPU ray caster (maximum intensity) over our
//                            maximum projection
// Ours: the image as --bild3d makes it (read back included). VTK's:
// bench/vtk/vtk_partner.py, which sets up its three pictures and then draws
// one frame per request, so that our frames and VTK's alternate (our iso
// image, VTK's CPU and polygon frames, our projection, VTK's GPU frame) and a
// change of the machine's load hits both sides alike. Each figure is the
// median of three rounds after one that warms up.
//   vtk_messung ORDNER   (ORDNER takes the raw volume for VTK; tmpfs)
// For a look at the framing, KAVOSKOP_VTK_SEITE sets another image side and
// KAVOSKOP_VTK_BILDER a folder for all pictures as PNG (also VTK's).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QProcess>

#include "beispiel.hpp"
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
    const std::filesystem::path roh = ordner / "volumen.raw";
    {
        std::ofstream aus(roh, std::ios::binary);
        aus.write(reinterpret_cast<const char*>(vol->v), static_cast<std::streamsize>(vol->anzahl() * 2));
        if (!aus) {
            std::puts("vtk: Rohdaten nicht geschrieben");
            return 1;
        }
    }
    QStringList argumente{QString(KAVOSKOP_QUELLE) + "/bench/vtk/vtk_partner.py", QString::fromStdString(roh.string())};
    for (const double w : {static_cast<double>(vol->nx), static_cast<double>(vol->ny), static_cast<double>(vol->nz),
                           vol->dx, vol->dy, vol->dz, zu.schwelle, zu.gier, zu.nick, zu.zoom, zu.lo, zu.mipHi})
        argumente << QString::number(w, 'g', 17);
    QProcess partner;
    partner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    partner.start(KAVOSKOP_PYTHON, argumente);
    if (!partner.waitForStarted()) {
        std::puts("vtk: Partner nicht gestartet");
        return 1;
    }
    // One line of the partner, or empty when it ended.
    const auto zeile = [&]() -> std::string {
        while (!partner.canReadLine())
            if (!partner.waitForReadyRead(600000)) return {};
        return partner.readLine().trimmed().toStdString();
    };
    for (std::string l = zeile(); l != "bereit"; l = zeile()) {
        if (l.empty()) {
            std::puts("vtk: Partner gescheitert");
            return 1;
        }
        std::printf("%s\n", l.c_str());
    }
    // One VTK frame of `art` (cpu, poly, mip) in seconds, or -1.
    const auto vtkBild = [&](const std::string& art) {
        partner.write((art + "\n").c_str());
        partner.waitForBytesWritten();
        const std::string antwort = zeile();
        const std::string kopf = "vtk_" + art + "_s: ";
        if (antwort.rfind(kopf, 0) != 0) return -1.0;
        return std::atof(antwort.c_str() + kopf.size());
    };
    // One of our images in seconds, or -1.
    const auto unserBild = [&](bool projektion, const char* name) {
        zu.projektion = projektion;
        const auto start = std::chrono::steady_clock::now();
        if (!bild(name)) return -1.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (unserBild(false, "bild3d.png") < 0 || unserBild(true, "mip.png") < 0) {
        std::puts("vtk: kein Bild");
        return 1;
    }
    std::vector<double> iso, mip, cpu, poly, gpu;
    for (int runde = 0; runde < 3; ++runde) {
        iso.push_back(unserBild(false, "bild3d.png"));
        cpu.push_back(vtkBild("cpu"));
        poly.push_back(vtkBild("poly"));
        mip.push_back(unserBild(true, "mip.png"));
        gpu.push_back(vtkBild("mip"));
    }
    partner.write("\n");
    partner.closeWriteChannel();
    partner.waitForFinished();
    const auto median = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return t.front() < 0 ? -1.0 : t[t.size() / 2];
    };
    const double m[] = {median(iso), median(mip), median(cpu), median(poly), median(gpu)};
    if (*std::min_element(std::begin(m), std::end(m)) <= 0) {
        std::puts("vtk: Partner gescheitert");
        return 1;
    }
    std::printf("vtk_cpu_s: %.4f\nvtk_poly_s: %.4f\nvtk_gpu_mip_s: %.4f\n", m[2], m[3], m[4]);
    std::printf("bild3d_2000_s: %.3f\n", m[0]);
    std::printf("mip_2000_s: %.3f\n", m[1]);
    std::printf("bild3d_2000_vs_vtk_cpu: %.3f\n", m[2] / m[0]);
    std::printf("bild3d_2000_vs_vtk_poly: %.3f\n", m[3] / m[0]);
    std::printf("mip_2000_vs_vtk_gpu: %.3f\n", m[4] / m[1]);
    return 0;
}
