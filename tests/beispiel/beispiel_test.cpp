// The sample generator: the written series read back by pydicom, DCMTK and the
// program's own loader; the scan against its stated placement and against the
// volume's enamel surface; determinism; the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "beispiel.hpp"
#include "dicom/laden.hpp"
#include "scan/feinpassung.hpp"
#include "scan/netz_lesen.hpp"
#include "kleines_beispiel.hpp"
#include "testhilfen.hpp"

namespace fs = std::filesystem;
using namespace kavoskop;

namespace {

const fs::path programm = fs::path(KAVOSKOP_BAU) / "tools" / "kavoskop_beispiel";

struct Ausgabe {
    int status;
    std::string text;
};

Ausgabe starte(const std::string& befehl) {
    const fs::path log = fs::temp_directory_path() / ("kavoskop_beispiel_log_" + std::to_string(getpid()));
    const int roh = std::system((befehl + " > '" + log.string() + "' 2>&1").c_str());
    std::ifstream ein(log);
    std::stringstream s;
    s << ein.rdbuf();
    fs::remove(log);
    return {WIFEXITED(roh) ? WEXITSTATUS(roh) : -1, s.str()};
}

glm::vec3 mal(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

float wert(const Volumen& v, glm::vec3 p) {
    const auto w = v.wert({p.x, p.y, p.z});
    EXPECT_TRUE(w.has_value()) << p.x << ' ' << p.y << ' ' << p.z;
    return w.value_or(0.0f);
}

const BeispielOptionen& klein = test::kleineOptionen();

}  // namespace

// The written series, read by pydicom: preamble, transfer syntax, CT, full
// geometry, one series, instance numbers along the positions, file names not
// in slice order, and every value (rescale applied) equal to the volume the
// library makes in memory.
TEST(BeispielDateien, PydicomLiestGeometrieUndWerte) {
    test::TempOrdner o;
    const Ausgabe a = starte("'" + programm.string() + "' '" + (o.pfad() / "satz").string() + "' --klein --ohne-scan");
    ASSERT_EQ(a.status, 0) << a.text;
    EXPECT_NE(a.text.find("dateien: 72"), std::string::npos) << a.text;

    const auto vol = test::kleinesVolumen();
    const fs::path roh = o.pfad() / "volumen.raw";
    std::ofstream(roh, std::ios::binary)
        .write(reinterpret_cast<const char*>(vol->v), static_cast<std::streamsize>(vol->anzahl() * 2));
    const fs::path skript = fs::path(KAVOSKOP_QUELLE) / "tests" / "beispiel" / "beispiel_pruefen.py";
    const Ausgabe p = starte(std::string(KAVOSKOP_PYTHON) + " '" + skript.string() + "' '" +
                             (o.pfad() / "satz" / "dvt").string() + "' '" + roh.string() + "' 96 96 72 0.8");
    EXPECT_EQ(p.status, 0) << p.text;
    EXPECT_NE(p.text.find("geprueft: 72 Dateien, 0 Fehler"), std::string::npos) << p.text;
}

// DCMTK parses a slice completely and sees the stated elements.
TEST(BeispielDateien, DcmdumpLiestEineSchicht) {
    const BeispielErgebnis& e = test::kleinesBeispielAufPlatte().ergebnis;
    ASSERT_EQ(e.dateien, 72);
    const fs::path datei = e.ordner / beispielDateiname(klein, 40);
    const Ausgabe a = starte("dcmdump -E '" + datei.string() + "'");
    ASSERT_EQ(a.status, 0) << a.text;
    for (const char* erwartet : {"=LittleEndianExplicit", "(0008,0060) CS [CT]", "(0028,1052) DS [-1024]",
                                 "(0028,1053) DS [1]", "(0020,0013) IS [41]", "(0028,0030) DS [0.8\\0.8]",
                                 "(0020,0037) DS [1\\0\\0\\0\\1\\0]", "(0018,0088) DS [0.8]",
                                 "(0028,0004) CS [MONOCHROME2]", "(7fe0,0010) OW"})
        EXPECT_NE(a.text.find(erwartet), std::string::npos) << erwartet << "\n" << a.text;
}

// The program's own loader builds exactly the volume of the library, in the
// same frame, without notices: slice order comes from the positions, not the
// file names.
TEST(BeispielDateien, LadenErgibtDasVolumenImSpeicher) {
    const auto geladen = ladeVolumen(test::kleinesBeispielAufPlatte().ergebnis.ordner, {});
    const auto vol = test::kleinesVolumen();
    ASSERT_EQ(geladen->nx, 96);
    ASSERT_EQ(geladen->ny, 96);
    ASSERT_EQ(geladen->nz, 72);
    EXPECT_DOUBLE_EQ(geladen->dx, 0.8);
    EXPECT_DOUBLE_EQ(geladen->dy, 0.8);
    EXPECT_NEAR(geladen->dz, 0.8, 1e-9);
    EXPECT_TRUE(geladen->hinweise.empty());
    EXPECT_EQ(std::memcmp(geladen->v, vol->v, static_cast<std::size_t>(vol->anzahl()) * 2), 0);
}

// scan.stl and scan_wahr.txt: the real STL reader reads the file with the
// triangle count of the mesh in memory; the stated matrix is rigid with a
// turn of several degrees and a shift of 5 to 20 mm, maps every landmark's
// scan point onto its volume point, and puts the whole scan inside the
// volume, on the upper crowns between cusp tips and gum line.
TEST(BeispielDateien, ScanUndWahreLagePassenZusammen) {
    const auto& platte = test::kleinesBeispielAufPlatte();
    const fs::path o = platte.ordner.pfad();
    const auto netz = ladeNetz(o / "scan.stl");
    ASSERT_EQ(netz->dreiecke(), platte.ergebnis.scanDreiecke);
    EXPECT_EQ(fs::file_size(o / "scan.stl"), 84 + 50 * netz->dreiecke());

    const BeispielWahrheit w = liesBeispielWahrheit(o / "scan_wahr.txt");
    EXPECT_EQ(w.matrixZeilen, 4);
    const glm::mat3 r(w.scanZuVolumen);
    const glm::mat3 rtr = glm::transpose(r) * r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rtr[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    EXPECT_NEAR(glm::determinant(r), 1.0f, 1e-6f);
    const float winkel = glm::degrees(std::acos(std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0f) / 2.0f, -1.0f, 1.0f)));
    EXPECT_GE(winkel, 5.0f);
    EXPECT_LE(winkel, 15.0f);
    EXPECT_EQ(glm::row(w.scanZuVolumen, 3), glm::vec4(0, 0, 0, 1));

    ASSERT_EQ(w.landmarken.size(), 5u);
    std::set<std::string> zaehne;
    glm::vec3 schwerpunktScan(0.0f), schwerpunktVol(0.0f);
    for (const BeispielLandmarke& l : w.landmarken) {
        zaehne.insert(l.name.substr(0, 2));
        const glm::vec3 d = mal(w.scanZuVolumen, l.scan) - l.volumen;
        EXPECT_LT(glm::length(d), 1e-3f) << l.name;
        schwerpunktScan += l.scan / 5.0f, schwerpunktVol += l.volumen / 5.0f;
    }
    EXPECT_EQ(zaehne.size(), 5u);
    const float verschiebung = glm::length(schwerpunktVol - schwerpunktScan);
    EXPECT_GE(verschiebung, 5.0f);
    EXPECT_LE(verschiebung, 20.0f);

    // Every corner of the file, placed by the matrix, lies in the volume and
    // on the crown surface (the implicit field is zero there).
    glm::vec3 lo(1e9f), hi(-1e9f);
    std::vector<float> abstand;
    for (std::size_t i = 0; i < netz->punkte.size(); i += 7) {
        const glm::vec3 p = mal(w.scanZuVolumen, netz->punkte[i]);
        lo = glm::min(lo, p), hi = glm::max(hi, p);
        abstand.push_back(std::abs(beispielKronenFeld(klein, p)));
    }
    std::sort(abstand.begin(), abstand.end());
    // Only vertices in the creases where neighbouring crowns touch stay a
    // little off the surface.
    EXPECT_LT(abstand[abstand.size() * 99 / 100], 0.005f);
    EXPECT_LT(abstand.back(), 0.15f);
    EXPECT_GT(lo.x, 0.0f);
    EXPECT_GT(lo.y, 0.0f);
    EXPECT_LT(hi.x, 96 * 0.8f);
    EXPECT_LT(hi.y, 96 * 0.8f);
    const float spitzen = w.landmarken[0].volumen.z;
    EXPECT_GT(lo.z, spitzen - 0.05f);
    EXPECT_LT(hi.z - lo.z, 9.0f);  // open at the gum line, not the whole tooth
    EXPECT_GT(hi.x - lo.x, 40.0f);  // across the arch
    EXPECT_GT(hi.y - lo.y, 30.0f);  // front teeth to molars
}

// The scan mesh: consistently oriented (no directed edge twice), each edge
// shared by at most two triangles, normals pointing out of the teeth, edges
// of realistic length; open only at the gum line.
TEST(BeispielScan, NetzIstOrientiertUndFein) {
    const BeispielScan& scan = test::kleinerScan();
    const Netz& n = *scan.netz;
    ASSERT_GT(n.dreiecke(), 10000u);
    std::map<std::pair<uint32_t, uint32_t>, int> gerichtet;
    double laenge = 0.0;
    std::size_t aussen = 0, geprueft = 0;
    const glm::mat4 m = scan.scanZuVolumen;
    for (std::size_t t = 0; t < n.dreiecke(); ++t) {
        const uint32_t* e = &n.index[3 * t];
        for (int k = 0; k < 3; ++k) {
            ++gerichtet[{e[k], e[(k + 1) % 3]}];
            laenge += glm::length(n.punkte[e[k]] - n.punkte[e[(k + 1) % 3]]);
        }
        if (t % 5 != 0) continue;
        const glm::vec3 a = mal(m, n.punkte[e[0]]), b = mal(m, n.punkte[e[1]]), c = mal(m, n.punkte[e[2]]);
        const glm::vec3 normale = glm::cross(b - a, c - a);
        if (glm::length(normale) < 1e-6f) continue;
        const glm::vec3 mitte = (a + b + c) / 3.0f, d = 0.05f * glm::normalize(normale);
        ++geprueft;
        aussen += beispielKronenFeld(klein, mitte + d) > beispielKronenFeld(klein, mitte - d);
    }
    std::size_t doppelt = 0, rand = 0;
    for (const auto& [kante, zahl] : gerichtet) {
        doppelt += zahl > 1;
        rand += !gerichtet.contains({kante.second, kante.first});
    }
    // Surface nets may pinch where a crown edge is thinner than the grid;
    // a flipped orientation would duplicate about every second edge.
    EXPECT_LT(doppelt, gerichtet.size() / 200);
    EXPECT_GT(aussen, geprueft * 99 / 100) << aussen << " von " << geprueft;
    // Border edges: only along the cut at the gum line, a small share.
    EXPECT_LT(rand, gerichtet.size() / 20);
    EXPECT_GT(rand, 0u);
    const double mittel = laenge / (3.0 * static_cast<double>(n.dreiecke()));
    EXPECT_GT(mittel, 0.1);
    EXPECT_LT(mittel, 0.45);  // 0.3 mm grid of the small set
}

// The volume agrees with the scan: the landmarks and the scan's vertices lie
// where the volume crosses from enamel to air (about midway), with enamel
// just inside and air just outside; the automatic bone threshold lies in that
// crossing too, so a fine fit sees the crowns.
TEST(BeispielScan, ScanLiegtAufDerSchmelzflaecheDesVolumens) {
    const auto vol = test::kleinesVolumen();
    EXPECT_GT(vol->schwelleAuto, 200.0);
    EXPECT_LT(vol->schwelleAuto, 1800.0);
    const BeispielScan& scan = test::kleinerScan();
    const float schwelle = static_cast<float>(vol->schwelleAuto);
    for (const BeispielLandmarke& l : scan.landmarken) {
        // Upper crowns: the tooth lies above (+z) its cusp tips. At 0.8 mm
        // voxels a narrow cusp tip loses some contrast to partial volume.
        EXPECT_GT(wert(*vol, l.volumen), 150.0f) << l.name;
        EXPECT_LT(wert(*vol, l.volumen), 1500.0f) << l.name;
        EXPECT_LT(wert(*vol, l.volumen - glm::vec3(0, 0, 0.8f)), schwelle) << l.name;
        EXPECT_GT(wert(*vol, l.volumen + glm::vec3(0, 0, 0.8f)), schwelle) << l.name;
        EXPECT_GT(wert(*vol, l.volumen + glm::vec3(0, 0, 1.6f)), 1800.0f) << l.name;
        EXPECT_LT(wert(*vol, l.volumen - glm::vec3(0, 0, 1.6f)), -500.0f) << l.name;
    }
    std::vector<float> werte;
    const Netz& n = *scan.netz;
    for (std::size_t i = 0; i < n.punkte.size(); i += 11) werte.push_back(wert(*vol, mal(scan.scanZuVolumen, n.punkte[i])));
    std::sort(werte.begin(), werte.end());
    const float median = werte[werte.size() / 2];
    EXPECT_GT(median, 500.0f);
    EXPECT_LT(median, 1500.0f);
    EXPECT_GT(werte[werte.size() / 10], -300.0f);
    EXPECT_LT(werte[werte.size() * 9 / 10], 2300.0f);
}

// The decisive use: from a placement a few degrees and millimetres off, the
// program's fine fit pulls the scan back to the stated true placement.
TEST(BeispielScan, FeinpassungFindetDieWahreLage) {
    const auto vol = test::kleinesVolumen();
    const BeispielScan& scan = test::kleinerScan();
    glm::vec3 mitte(0.0f);
    for (const auto& l : scan.landmarken) mitte += l.volumen / 5.0f;
    const glm::mat4 stoerung = glm::translate(glm::mat4(1.0f), mitte + glm::vec3(0.8f, -0.6f, 0.5f)) *
                               glm::rotate(glm::mat4(1.0f), glm::radians(2.0f), glm::normalize(glm::vec3(1, 2, 3))) *
                               glm::translate(glm::mat4(1.0f), -mitte);
    const glm::mat4 start = stoerung * scan.scanZuVolumen;
    auto fehler = [&](const glm::mat4& m) {
        float f = 0.0f;
        for (const auto& l : scan.landmarken) f = std::max(f, glm::length(mal(m, l.scan) - l.volumen));
        return f;
    };
    ASSERT_GT(fehler(start), 1.0f);
    const auto fit = feinpassung(*scan.netz, start, *vol, static_cast<float>(vol->schwelleAuto));
    ASSERT_TRUE(fit.has_value());
    EXPECT_LT(fit->nachher, fit->vorher);
    EXPECT_LT(fehler(fit->matrix), 0.3f) << "vorher " << fehler(start);
}

// A fixed seed gives the same bytes; another seed changes the noise, the
// placement and the file names but not the anatomy.
TEST(BeispielDeterminismus, GleicherSeedGleicheDaten) {
    const auto a = test::kleinesVolumen();
    const auto b = erzeugeBeispielVolumen(klein);
    EXPECT_EQ(std::memcmp(a->v, b->v, static_cast<std::size_t>(a->anzahl()) * 2), 0);
    BeispielOptionen anders = klein;
    anders.seed = 2;
    const auto c = erzeugeBeispielVolumen(anders);
    double summe = 0.0;
    std::size_t verschieden = 0;
    for (int64_t i = 0; i < a->anzahl(); ++i) {
        summe += std::abs(a->v[i] - c->v[i]);
        verschieden += a->v[i] != c->v[i];
    }
    EXPECT_GT(verschieden, static_cast<std::size_t>(a->anzahl() / 2));
    EXPECT_LT(summe / static_cast<double>(a->anzahl()), 40.0);  // noise only

    // A coarse mesh is enough here: the mesh does not depend on the seed.
    BeispielOptionen grob = klein, grobAnders = anders;
    grob.scanRaster = grobAnders.scanRaster = 1.0;
    const BeispielScan s1 = erzeugeBeispielScan(grob), s2 = erzeugeBeispielScan(grob),
                       s3 = erzeugeBeispielScan(grobAnders);
    ASSERT_GT(s1.netz->dreiecke(), 100u);
    EXPECT_EQ(s1.scanZuVolumen, s2.scanZuVolumen);
    EXPECT_EQ(s1.netz->punkte, s2.netz->punkte);
    EXPECT_NE(s1.scanZuVolumen, s3.scanZuVolumen);
    for (std::size_t i = 0; i < s1.landmarken.size(); ++i)
        EXPECT_EQ(s1.landmarken[i].volumen, s3.landmarken[i].volumen);

    std::set<std::string> namen;
    bool andereNamen = false;
    for (int64_t k = 0; k < klein.nz; ++k) {
        namen.insert(beispielDateiname(klein, k));
        andereNamen |= beispielDateiname(klein, k) != beispielDateiname(anders, k);
    }
    EXPECT_EQ(namen.size(), 72u);
    EXPECT_TRUE(andereNamen);
}

// Wrong arguments write nothing; a folder with foreign files is refused and
// left as it is; a second run into the same target replaces the earlier
// series completely, and --ohne-scan removes an earlier scan.
TEST(BeispielAufruf, FehlerUndWiederholung) {
    test::TempOrdner o;
    const std::string p = "'" + programm.string() + "' ";
    const fs::path ziel = o.pfad() / "ziel";
    for (const char* falsch : {"", "--groesse 5,5,5", "--groesse 10,10", "--groesse 10,10,10,10", "--voxel abc",
                               "--voxel 0", "--seed -1", "--unbekannt", "--seed"}) {
        const std::string ziel_ = std::string(falsch).empty() ? "" : "'" + ziel.string() + "' ";
        const Ausgabe a = starte(p + ziel_ + falsch);
        EXPECT_EQ(a.status, 2) << falsch << "\n" << a.text;
        EXPECT_NE(a.text.find("Aufruf:"), std::string::npos) << falsch;
        EXPECT_FALSE(fs::exists(ziel)) << falsch;
    }

    const fs::path fremd = o.pfad() / "fremd";
    fs::create_directories(fremd / "dvt");
    std::ofstream(fremd / "dvt" / "befund.txt") << "bitte behalten";
    const Ausgabe f = starte(p + "'" + fremd.string() + "' --groesse 16,16,16 --voxel 1");
    EXPECT_EQ(f.status, 1) << f.text;
    EXPECT_TRUE(fs::exists(fremd / "dvt" / "befund.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(fremd / "dvt"), fs::directory_iterator()), 1);

    ASSERT_EQ(starte(p + "'" + ziel.string() + "' --klein --groesse 24,24,30 --voxel 2.5").status, 0);
    ASSERT_TRUE(fs::exists(ziel / "scan.stl"));
    const Ausgabe zweite = starte(p + "'" + ziel.string() + "' --groesse 20,20,12 --voxel 5 --ohne-scan");
    ASSERT_EQ(zweite.status, 0) << zweite.text;
    EXPECT_EQ(std::distance(fs::directory_iterator(ziel / "dvt"), fs::directory_iterator()), 12);
    EXPECT_FALSE(fs::exists(ziel / "scan.stl"));
    EXPECT_FALSE(fs::exists(ziel / "scan_wahr.txt"));
    const auto geladen = ladeVolumen(ziel / "dvt", {});
    EXPECT_EQ(geladen->nz, 12);
    EXPECT_DOUBLE_EQ(geladen->dx, 5.0);
}
