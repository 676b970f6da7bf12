// Writing the sample set: the DICOM series, the scan and its true placement.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "beispiel_anatomie.hpp"
#include "dicom_schreiben.hpp"
#include "surface/stl_schreiben.hpp"

namespace kavoskop {
using namespace beispiel;
namespace fs = std::filesystem;

namespace {

constexpr const char* praefix = "IM";
constexpr const char* endung = ".dcm";

// Accepts names of exactly eleven characters such as IM00042.dcm. The length is tested first, so
// the digit range begin() + 2 to begin() + 7 lies inside the string for every name that reaches
// it.
bool unsereDatei(const fs::path& p) {
    const std::string n = p.filename().string();
    return n.size() == 2 + 5 + 4 && n.starts_with(praefix) && n.ends_with(endung) &&
           std::all_of(n.begin() + 2, n.begin() + 7, [](char c) { return c >= '0' && c <= '9'; });
}

// A fresh or emptied series folder: files of an earlier run are removed so
// that no stale slice joins the new series; anything else stops the run.
void bereiteOrdnerVor(const fs::path& ordner) {
    fs::create_directories(ordner);
    // Candidates are collected before the first removal, so a foreign entry, which includes any
    // subfolder, throws while the old series is still complete.
    std::vector<fs::path> alt;
    for (const auto& e : fs::directory_iterator(ordner)) {
        if (!e.is_regular_file() || !unsereDatei(e.path()))
            throw std::runtime_error("Der Ordner " + ordner.string() +
                                     " enthält fremde Dateien; bitte ein leeres Ziel wählen.");
        alt.push_back(e.path());
    }
    for (const auto& p : alt) fs::remove(p);
}

// The series UID is a hash chain over seed, grid size and voxel size, so equal options give the
// same UID on each run. The hash has at most 20 decimal digits, which keeps the UID with its slice
// suffix well under the 64 characters DICOM allows.
std::string uid(const BeispielOptionen& o) {
    // 2.25 is the UID root for numbers derived from a UUID-like value.
    uint64_t h = mische(o.seed);
    for (uint64_t w : {uint64_t(o.nx), uint64_t(o.ny), uint64_t(o.nz)}) h = mische(h ^ w);
    uint64_t v;
    std::memcpy(&v, &o.voxel, sizeof v);
    return "2.25." + std::to_string(mische(h ^ v));
}

// Nine significant digits are enough for a float to survive the way through text and std::stof
// unchanged.
std::string zahl(float w) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.9g", static_cast<double>(w));
    return puffer;
}

// Writes the format that liesBeispielWahrheit reads: the first word of a line decides its kind,
// and lines starting with # are passed over. A landmark name must be a single word, because the
// reader splits at whitespace.
void schreibeWahrheit(const fs::path& datei, const BeispielScan& scan) {
    std::ofstream aus(datei, std::ios::trunc);
    aus << "# Kavoskop Beispieldaten: wahre Lage des Scans scan.stl im DVT dvt/\n"
           "# Rahmen des DVT: Millimeter, Ursprung an der aeusseren Ecke von Voxel (0, 0, 0),\n"
           "# Voxelmitte (i, j, k) bei ((i + 0.5) dx, (j + 0.5) dy, (k + 0.5) dz); x nach links,\n"
           "# y nach hinten, z nach oben.\n"
           "# matrix: Scan -> DVT, 4 x 4, zeilenweise: p_dvt = M * (p_scan, 1)\n";
    const glm::mat4& m = scan.scanZuVolumen;
    for (int r = 0; r < 4; ++r) {
        aus << "matrix:";
        for (int c = 0; c < 4; ++c) aus << ' ' << zahl(m[c][r]);  // GLM is column-major
        aus << '\n';
    }
    aus << "# Drehung " << zahl(scan.winkelGrad) << " Grad um die Achse " << zahl(scan.achse.x) << ' '
        << zahl(scan.achse.y) << ' ' << zahl(scan.achse.z) << ", Verschiebung " << zahl(scan.verschiebung.x)
        << ' ' << zahl(scan.verschiebung.y) << ' ' << zahl(scan.verschiebung.z) << " mm\n"
        << "# landmarke: Name, Punkt im Scan (x y z), Punkt im DVT (x y z), mm\n";
    for (const BeispielLandmarke& l : scan.landmarken)
        aus << "landmarke: " << l.name << ' ' << zahl(l.scan.x) << ' ' << zahl(l.scan.y) << ' ' << zahl(l.scan.z)
            << ' ' << zahl(l.volumen.x) << ' ' << zahl(l.volumen.y) << ' ' << zahl(l.volumen.z) << '\n';
    // Closing flushes the buffer, so a disk that fills up late still shows in the stream state
    // tested next.
    aus.close();
    if (!aus) throw std::runtime_error("Datei lässt sich nicht schreiben: " + datei.string());
}

}  // namespace

// A file that cannot be opened yields no lines and returns the default result without an error. A
// missing or malformed number makes std::stof throw.
BeispielWahrheit liesBeispielWahrheit(const fs::path& datei) {
    BeispielWahrheit w;
    std::ifstream ein(datei);
    std::string zeile;
    while (std::getline(ein, zeile)) {
        std::istringstream teile(zeile);
        std::string art;
        teile >> art;
        if (art == "matrix:") {
            // GLM is column-major; the file holds rows.
            for (int spalte = 0; spalte < 4 && w.matrixZeilen < 4; ++spalte) {
                std::string t;
                teile >> t;
                w.scanZuVolumen[spalte][w.matrixZeilen] = std::stof(t);
            }
            // Counts on past the fourth row, whose successors are not read into the matrix, so a
            // caller can detect surplus lines.
            ++w.matrixZeilen;
        } else if (art == "landmarke:") {
            BeispielLandmarke l;
            std::array<std::string, 6> z;
            teile >> l.name;
            for (std::string& t : z) teile >> t;
            l.scan = {std::stof(z[0]), std::stof(z[1]), std::stof(z[2])};
            l.volumen = {std::stof(z[3]), std::stof(z[4]), std::stof(z[5])};
            w.landmarken.push_back(l);
            // The untouched number texts are kept at the same index as the parsed landmark.
            w.landmarkenText.push_back(z);
        }
    }
    return w;
}

namespace {

// Slice k's file is named by the rank of a hash of k: a permutation that
// has nothing to do with the slice order.
std::vector<std::string> alleDateinamen(const BeispielOptionen& o) {
    std::vector<std::size_t> reihe(static_cast<std::size_t>(o.nz));
    std::iota(reihe.begin(), reihe.end(), 0);
    const uint64_t saat = mische(o.seed ^ 0x66696C656E616D65ull);
    std::sort(reihe.begin(), reihe.end(), [&](std::size_t a, std::size_t b) {
        const uint64_t ha = mische(saat + a), hb = mische(saat + b);
        // The tie-break on the index makes the order total, so equal hashes cannot leave the names
        // to the sort implementation.
        return ha != hb ? ha < hb : a < b;
    });
    std::vector<std::string> namen(reihe.size());
    for (std::size_t r = 0; r < reihe.size(); ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%05zu%s", praefix, r + 1, endung);
        // Inverts the sorted list: with reihe = {2, 0, 1}, slice 2 becomes IM00001.dcm, slice 0
        // IM00002.dcm and slice 1 IM00003.dcm.
        namen[reihe[r]] = name;
    }
    return namen;
}

}  // namespace

// Sorts all names anew on each call, so a loop over slices is better served by alleDateinamen. A k
// outside 0 to nz - 1 throws std::out_of_range; a negative one wraps to a huge index first.
std::string beispielDateiname(const BeispielOptionen& o, int64_t k) { return alleDateinamen(o).at(static_cast<std::size_t>(k)); }

BeispielErgebnis schreibeBeispiel(const fs::path& ziel, const BeispielOptionen& o) {
    // A sixth digit would produce names that unsereDatei does not recognise, and the next run
    // would refuse its own folder.
    if (o.nz > 99999) throw std::invalid_argument("Zu viele Schichten für die Dateinamen.");
    // Generated before the folder is touched, so rejected options leave an earlier series in
    // place.
    auto vol = erzeugeBeispielVolumen(o);
    BeispielErgebnis erg;
    erg.ordner = ziel / "dvt";
    bereiteOrdnerVor(erg.ordner);

    const std::vector<std::string> namen = alleDateinamen(o);
    const std::string serie = uid(o);
    const int64_t proSchicht = o.nx * o.ny;
    std::mutex sperre;
    std::string fehler;
    parallelFuer(o.nz, [&](int64_t k) {
        try {
            CTSchicht s;
            s.rows = o.ny, s.cols = o.nx;
            s.bits = 16, s.gespeichert = 16, s.vorzeichen = false;
            s.slope = 1.0, s.inter = -1024.0;
            // Patient coordinates centred on the field; first voxel centre at ipp.
            const auto mitte = [&](int64_t i, int64_t n) {
                // With n = 96 and a voxel of 0.8 mm, index 0 lies at (0.5 - 48) * 0.8 = -38 mm and
                // index 95 at +38 mm.
                return (static_cast<double>(i) + 0.5 - 0.5 * static_cast<double>(n)) * o.voxel;
            };
            s.ipp = std::array<double, 3>{mitte(0, o.nx), mitte(0, o.ny), mitte(k, o.nz)};
            s.spacing = std::array<double, 2>{o.voxel, o.voxel};
            s.dicke = o.voxel, s.abstand = o.voxel;
            // Instance number and position follow the slice order; the file name does not.
            s.instanz = k + 1;
            s.serie = serie;
            // Suffixes start at 1 because ctSchicht forms the study UID from the series UID with
            // ".0".
            s.sopInstanz = serie + "." + std::to_string(k + 1);
            std::vector<uint16_t> roh(static_cast<std::size_t>(proSchicht));
            const int16_t* q = vol->v + proSchicht * k;
            // Undoes the intercept of -1024 set above: -1024 is stored as 0, 0 as 1024 and 32767
            // as 33791. The sum is formed in int, so it cannot overflow int16_t.
            for (int64_t i = 0; i < proSchicht; ++i) roh.data()[i] = static_cast<uint16_t>(std::clamp(q[i] + 1024, 0, 65535));
            s.pixel = alsBytes(std::span<const uint16_t>(roh));
            schreibeDatei(erg.ordner / namen[static_cast<std::size_t>(k)], ctSchicht(s));
        } catch (const std::exception& e) {
            // Slices may fail concurrently, so the lock guards the shared message. The first one
            // is kept and thrown again once parallelFuer has returned.
            std::lock_guard<std::mutex> l(sperre);
            if (fehler.empty()) fehler = e.what();
        }
    });
    if (!fehler.empty()) throw std::runtime_error(fehler);
    erg.dateien = o.nz;
    // The folder was emptied beforehand, so the sum covers this series alone.
    for (const auto& e : fs::directory_iterator(erg.ordner)) erg.bytesDVT += e.file_size();

    if (o.scan) {
        const BeispielScan scan = erzeugeBeispielScan(o);
        // Scan and truth file lie beside dvt, not in it, since bereiteOrdnerVor would reject them
        // there on the next run.
        schreibeSTL(*scan.netz, ziel / "scan.stl");
        schreibeWahrheit(ziel / "scan_wahr.txt", scan);
        erg.bytesScan = fs::file_size(ziel / "scan.stl");
        erg.scanDreiecke = scan.netz->dreiecke();
    } else {
        // A scan of an earlier run would not match the new volume.
        fs::remove(ziel / "scan.stl");
        // Removing a file that does not exist is no error for fs::remove, so a first run passes
        // here too.
        fs::remove(ziel / "scan_wahr.txt");
    }
    return erg;
}

}  // namespace kavoskop
