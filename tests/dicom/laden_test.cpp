#include "dicom/laden.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include <sys/stat.h>

#include "dicom/dicom_datei.hpp"
#include "dicom/dicom_fehler.hpp"
#include "dicom_schreiben.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

using test::kleineSchicht;
using test::schreibeSerie;
using test::TempOrdner;

const std::string kOrientierung =
    "Die Datei enthält keine Angabe zur Ausrichtung. Rechts und links können vertauscht sein. Bitte an einem "
    "eindeutigen Befund prüfen, bevor das Bild verwendet wird.";
const std::string kUngleichmaessig = "Der Schichtabstand ist nicht gleichmäßig, vielleicht fehlen Schichten.";
const std::string kNachNummer =
    "Die Dateien enthalten keine Schichtpositionen, sortiert wurde nach Bildnummer. Oben und unten können "
    "vertauscht sein, bitte am Bild prüfen.";
const std::string kEineDatei =
    "Alle Schichten liegen in einer Datei. Die Reihenfolge wird wie in der Datei übernommen: oben und unten bitte "
    "am Bild prüfen.";
const std::string kGekippt =
    "Die Aufnahme ist gekippt gespeichert. Die drei Ebenen sind dadurch schräg, Seiten und Ebenen bitte am Bild "
    "prüfen.";
const std::string kPixelgroesse =
    "Die Datei enthält keine gültige Pixelgröße. Maßstab und Seitenverhältnis sind geschätzt.";
const std::string kKeineBilder = "In diesem Ordner wurden keine DICOM-Schichten gefunden.";

std::string fehlerVon(const std::function<void()>& f) {
    try {
        f();
    } catch (const DicomFehler& e) {
        return e.what();
    }
    return "kein Fehler";
}

int16_t voxel(const Volumen& v, int64_t x, int64_t y, int64_t z) { return v.v[x + v.nx * (y + v.ny * z)]; }

// A record made in memory (as liesDicom would give it) with its own bytes.
Schicht schicht(int64_t rows, int64_t cols, std::vector<uint8_t> pixel, int bits = 16) {
    Schicht s;
    s.rows = rows;
    s.cols = cols;
    s.bits = bits;
    auto halter = std::make_shared<const std::vector<uint8_t>>(std::move(pixel));
    s.pixel = GehalteneBytes(*halter, halter);
    s.iop = {1, 0, 0, 0, 1, 0};
    s.spacing = {0.5, 0.5};
    return s;
}

// Records of a series of `n` 4 x 3 slices at z = 2 k; value 1000 k + 100 row + column.
std::vector<Schicht> serie(int n, std::vector<double> iop = {1, 0, 0, 0, 1, 0}) {
    std::vector<Schicht> aus;
    for (int k = 0; k < n; ++k) {
        auto c = kleineSchicht(4, 3, static_cast<int16_t>(1000 * k));
        Schicht s = schicht(4, 3, c.pixel);
        s.vorzeichen = true;
        s.iop = iop;
        s.ipp = {0, 0, 2.0 * k};
        s.instanz = k + 1;
        s.hatInstanz = true;
        s.spacing = {0.5, 0.25};
        aus.push_back(std::move(s));
    }
    return aus;
}

TEST(LadeVolumen, OrdnerMitSerieInZufaelligerReihenfolge) {
    TempOrdner t;
    std::vector<int> reihe(12);
    for (int k = 0; k < 12; ++k) reihe[static_cast<std::size_t>(k)] = k;
    std::shuffle(reihe.begin(), reihe.end(), std::mt19937(7));
    for (int k = 0; k < 12; ++k) {
        auto s = kleineSchicht(4, 3, static_cast<int16_t>(1000 * k));
        s.ipp = std::array<double, 3>{-5, 7, 10 + 2.0 * k};
        s.dicke = 1.0;
        s.instanz = reihe[static_cast<std::size_t>(k)];
        schreibeDatei(t / ("IM" + std::to_string(reihe[static_cast<std::size_t>(k)])), ctSchicht(s));
    }
    std::mutex m;
    std::vector<double> werte;
    auto vol = ladeVolumen(t.pfad(), [&](double p) {
        std::lock_guard l(m);
        werte.push_back(p);
    });
    ASSERT_TRUE(vol);
    EXPECT_EQ(vol->nx, 3);
    EXPECT_EQ(vol->ny, 4);
    EXPECT_EQ(vol->nz, 12);
    EXPECT_EQ(vol->dx, 0.25);
    EXPECT_EQ(vol->dy, 0.5);
    EXPECT_EQ(vol->dz, 2.0);  // from the positions, not the thickness
    EXPECT_TRUE(vol->hinweise.empty());
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) ASSERT_EQ(voxel(*vol, x, y, z), 1000 * z + 100 * y + x);
    ASSERT_FALSE(werte.empty());
    EXPECT_EQ(werte.back(), 1.0);
    // One call per file read (0.9 x fraction, any order), one per 16th
    // converted slice, then 1.
    std::vector<double> erwartet;
    for (int i = 1; i <= 12; ++i) erwartet.push_back(0.9 * (double(i) / 12));
    erwartet.push_back(0.9);
    erwartet.push_back(1.0);
    std::sort(werte.begin(), werte.end());
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(werte, erwartet);
}

TEST(LadeVolumen, AufnahmenGruppierenUndWaehlen) {
    TempOrdner t;
    // A scout series of the same size and a 30-slice series: only one group
    // reaches 20, so no notice.
    schreibeSerie(t / "a", 30, 4, 3, "1.1", "ct");
    schreibeSerie(t / "a", 2, 4, 3, "1.9", "scout");
    auto v = ladeVolumen(t / "a", {});
    EXPECT_EQ(v->nz, 30);
    EXPECT_TRUE(v->hinweise.empty());

    // Two acquisitions of 25 and 21 slices, one of them of another size.
    schreibeSerie(t / "b", 25, 4, 3, "2.1", "gross");
    schreibeSerie(t / "b", 21, 5, 3, "2.2", "klein");
    v = ladeVolumen(t / "b", {});
    EXPECT_EQ(v->nz, 25);
    ASSERT_EQ(v->hinweise.size(), 1u);
    EXPECT_EQ(v->hinweise[0],
              "In diesem Ordner liegen 2 Aufnahmen. Gezeigt wird die mit den meisten Schichten (25 Schichten). "
              "Wenn das die falsche ist, bitte den Ordner der gewünschten Aufnahme öffnen.");
    // Opening one file of the smaller one shows that one.
    v = ladeVolumen(t / "b" / "klein3.dcm", {});
    EXPECT_EQ(v->nz, 21);
    EXPECT_EQ(v->ny, 5);
    ASSERT_EQ(v->hinweise.size(), 1u);
    EXPECT_EQ(v->hinweise[0],
              "In diesem Ordner liegen 2 Aufnahmen. Gezeigt wird die Aufnahme der gewählten Datei (21 Schichten). "
              "Wenn das die falsche ist, bitte den Ordner der gewünschten Aufnahme öffnen.");
}

TEST(LadeVolumen, KandidatenImOrdner) {
    TempOrdner t;
    schreibeSerie(t / "o" / "tief" / "unten", 5, 4, 3, "3.1", "s");
    // Larger series that must not be read: hidden, in a hidden folder, with an
    // extension that is never DICOM, or named DICOMDIR.
    schreibeSerie(t / "o" / ".versteckt", 8, 4, 3, "3.2", "h");
    schreibeSerie(t / "o", 8, 4, 3, "3.3", ".h");
    for (const char* endung : {".TXT", ".Json", ".png", ".zip"}) {
        auto s = kleineSchicht(4, 3);
        s.serie = "3.4";
        for (int k = 0; k < 3; ++k) {
            s.ipp = std::array<double, 3>{0, 0, double(k)};
            schreibeDatei(t / "o" / (std::string("x") + std::to_string(k) + endung), ctSchicht(s));
        }
    }
    auto s = kleineSchicht(4, 3);
    s.serie = "3.5";
    schreibeDatei(t / "o" / "dicomdir", ctSchicht(s));
    // Thousands of files that are no DICOM at all.
    std::mt19937 zufall(3);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> b(zufall() % 600);
        for (auto& x : b) x = static_cast<uint8_t>(zufall());
        schreibeDatei(t / "o" / ("m" + std::to_string(i) + ".dcm"), b);
    }
    // No regular files: a FIFO, a dangling link, a folder with a DICOM name.
    ASSERT_EQ(::mkfifo((t / "o" / "rohr.dcm").c_str(), 0600), 0);
    std::filesystem::create_symlink(t / "fehlt.dcm", t / "o" / "verweis.dcm");
    std::filesystem::create_directories(t / "o" / "ordner.dcm");
    auto v = ladeVolumen(t / "o", {});
    EXPECT_EQ(v->nz, 5);
    EXPECT_TRUE(v->hinweise.empty());

    // A file opened directly: its folder is searched without sub-folders.
    schreibeSerie(t / "p", 3, 4, 3, "4.1", "a");
    schreibeSerie(t / "p" / "unter", 6, 4, 3, "4.1", "b");
    EXPECT_EQ(ladeVolumen(t / "p" / "a0.dcm", {})->nz, 3);
}

TEST(LadeVolumen, FehlerDesOrdners) {
    TempOrdner t;
    std::filesystem::create_directories(t / "leer");
    schreibeDatei(t / "leer" / "notiz.txt", std::vector<uint8_t>(1000, 'a'));
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "leer", {}); }), kKeineBilder);
    // A path that is not there says so, not that it holds no slices.
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "fehlt", {}); }), "„" + (t / "fehlt").string() + "“ existiert nicht.");
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "leer" / "notiz.txt", {}); }), kKeineBilder);
    EXPECT_EQ(fehlerVon([&] { ladeVolumen("", {}); }), "Es lassen sich nur Ordner und Dateien auf diesem Rechner öffnen.");

    // Junk only: no slices. Junk plus a lossy JPEG file: that file's message.
    std::filesystem::create_directories(t / "muell");
    schreibeDatei(t / "muell" / "a.dcm", std::vector<uint8_t>(300, 7));
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "muell", {}); }), kKeineBilder);
    auto j2k = kleineSchicht(4, 3);
    j2k.transferSyntax = "1.2.840.10008.1.2.4.50";
    schreibeDatei(t / "muell" / "j2k.dcm", ctSchicht(j2k));
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "muell", {}); }),
              "Dieses DVT ist in einem Format gespeichert, das der Viewer nicht liest (JPEG, verlustbehaftet). Bitte "
              "in der Röntgensoftware als unkomprimiertes DICOM exportieren.");

    // A series with one lossy JPEG file loads; with one broken compressed
    // slice it does not. A broken slice of another acquisition is never
    // decoded and stops nothing.
    schreibeSerie(t / "s", 4);
    schreibeDatei(t / "s" / "j2k.dcm", ctSchicht(j2k));
    EXPECT_EQ(ladeVolumen(t / "s", {})->nz, 4);
    auto rle = kleineSchicht(4, 3);
    rle.transferSyntax = ts::rle;
    rle.fragmente = {std::vector<uint8_t>(20, 1)};
    schreibeDatei(t / "s" / "fremd.dcm", ctSchicht(rle));
    EXPECT_EQ(ladeVolumen(t / "s", {})->nz, 4);
    rle.serie = "1.2.3.4";
    rle.ipp = std::array<double, 3>{0, 0, 8};
    schreibeDatei(t / "s" / "rle.dcm", ctSchicht(rle));
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "s", {}); }),
              "Eine komprimierte Schicht ließ sich nicht entpacken (rle.dcm). Die Datei ist beschädigt oder "
              "unvollständig.");

    // One slice only.
    schreibeSerie(t / "eine", 1);
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "eine", {}); }), "Es wurde nur eine einzelne Schicht gefunden, kein Volumen.");
}

TEST(LadeVolumen, MehrbilddateiDirektGeoeffnet) {
    TempOrdner t;
    auto s = kleineSchicht(4, 3, 0);
    auto zwei = kleineSchicht(4, 3, 1000), drei = kleineSchicht(4, 3, 2000);
    s.pixel.insert(s.pixel.end(), zwei.pixel.begin(), zwei.pixel.end());
    s.pixel.insert(s.pixel.end(), drei.pixel.begin(), drei.pixel.end());
    s.frames = 3;
    s.iop = std::array<double, 6>{-1, 0, 0, 0, 1, 0};  // mirrored columns, order kept
    s.dicke = 0.4;
    schreibeDatei(t / "multi.dcm", ctSchicht(s));
    // A broken file beside it would end a folder scan.
    auto rle = kleineSchicht(4, 3);
    rle.transferSyntax = ts::rle;
    rle.fragmente = {std::vector<uint8_t>(20, 1)};
    schreibeDatei(t / "rle.dcm", ctSchicht(rle));

    auto v = ladeVolumen(t / "multi.dcm", {});
    EXPECT_EQ(v->nz, 3);
    EXPECT_EQ(v->dz, 0.4);
    EXPECT_EQ(v->hinweise, std::vector<std::string>{kEineDatei});
    for (int z = 0; z < 3; ++z) EXPECT_EQ(voxel(*v, 0, 1, z), 1000 * z + 100 + 2);
}

TEST(Baue, ReihenfolgeSpiegelungUndHinweise) {
    struct Fall {
        const char* name;
        std::vector<double> iop;
        bool spiegelX, spiegelY;
        std::vector<std::string> hinweise;
    };
    const Fall faelle[] = {
        {"axial", {1, 0, 0, 0, 1, 0}, false, false, {}},
        {"Zeilenrichtung nach rechts", {-1, 0, 0, 0, 1, 0}, true, false, {}},
        {"Spaltenrichtung nach vorn", {1, 0, 0, 0, -1, 0}, false, true, {}},
        {"beides", {-1, 0, 0, 0, -1, 0}, true, true, {}},
        {"gekippt", {0.8, 0.6, 0, -0.6, 0.8, 0}, false, false, {kGekippt}},
        {"ohne Ausrichtung", {1, 0, 0}, false, false, {kOrientierung}},
        {"Ausrichtung nicht endlich", {1, 0, 0, 0, NAN, 0}, false, false, {kOrientierung}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto records = serie(5, f.iop);
        std::shuffle(records.begin(), records.end(), std::mt19937(5));
        auto v = baue(std::move(records), {}, {});
        EXPECT_EQ(v->hinweise, f.hinweise);
        // Slice 0 is the most inferior image whichever way the normal points
        // (the record of slice k lies at z = 2 k); columns and rows mirrored
        // by the orientation.
        for (int z = 0; z < 5; ++z) {
            const int x = f.spiegelX ? 2 : 0, y = f.spiegelY ? 3 : 0;
            EXPECT_EQ(voxel(*v, x, y, z), 1000 * z) << z;
            EXPECT_EQ(voxel(*v, 2 - x, 3 - y, z), 1000 * z + 302) << z;
        }
    }
    EXPECT_EQ(fehlerVon([] { baue(serie(3, {0, 1, 0, 1, 0, 0}), {}, {}); }),
              "Diese Aufnahme ist nicht axial geschichtet. Der Viewer kann sie nicht seitenrichtig darstellen und "
              "öffnet sie deshalb nicht.");
}

TEST(Baue, SchichtabstandUndSortierung) {
    // A missing slice: uneven notice, the median step becomes dz.
    auto r = serie(6);
    r.erase(r.begin() + 3);
    r[0].abstand = 9;  // the positions win
    auto v = baue(std::move(r), {"vorher"}, {});
    EXPECT_EQ(v->dz, 2.0);
    EXPECT_EQ(v->hinweise, (std::vector<std::string>{"vorher", kUngleichmaessig}));

    // Without positions: sorted by instance number, the thickness stays.
    r = serie(5);
    std::shuffle(r.begin(), r.end(), std::mt19937(9));
    for (auto& s : r) {
        s.ipp.clear();
        s.dicke = 0.7;
    }
    v = baue(std::move(r), {}, {});
    EXPECT_EQ(v->dz, 0.7);
    EXPECT_EQ(v->hinweise, std::vector<std::string>{kNachNummer});
    for (int z = 0; z < 5; ++z) EXPECT_EQ(voxel(*v, 0, 0, z), 1000 * z);

    // All positions equal counts as no positions.
    r = serie(3);
    for (auto& s : r) s.ipp = {1, 2, 3};
    v = baue(std::move(r), {}, {});
    EXPECT_EQ(v->hinweise, std::vector<std::string>{kNachNummer});

    const std::string weder =
        "Die Dateien enthalten weder Schichtpositionen noch Bildnummern. Die Reihenfolge der Schichten lässt sich "
        "nicht bestimmen.";
    r = serie(3);
    for (auto& s : r) s.ipp.clear();
    r[2].instanz = r[0].instanz;
    EXPECT_EQ(fehlerVon([&] { baue(r, {}, {}); }), weder);
    r = serie(3);
    r[1].ipp = {0, 0};
    r[1].hatInstanz = false;
    EXPECT_EQ(fehlerVon([&] { baue(r, {}, {}); }), weder);
}

TEST(Baue, Pixelgroesse) {
    struct Fall {
        const char* name;
        std::vector<double> spacing;
        double abstand;  // Spacing Between Slices of the reference; positions cleared when < 0
        double dx, dy, dz;
        bool hinweis;
    };
    const Fall faelle[] = {
        {"gültig", {0.5, 0.25}, 0, 0.25, 0.5, 2.0, false},
        {"Abstand 0", {0, 0}, 0, 2.0, 2.0, 2.0, true},
        {"eine Zahl", {0.3}, 0, 2.0, 2.0, 2.0, true},
        {"zu groß", {100, 100}, 0, 2.0, 2.0, 2.0, true},
        {"ohne Schichtabstand", {}, -1, 1.0, 1.0, 1.0, true},
        {"ohne Schichtabstand, gültig", {0.5, 0.25}, -1, 0.25, 0.5, 0.5, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = serie(3);
        for (auto& s : r) {
            s.spacing = f.spacing;
            if (f.abstand < 0) s.ipp.clear();
        }
        auto v = baue(std::move(r), {}, {});
        EXPECT_EQ(v->dx, f.dx);
        EXPECT_EQ(v->dy, f.dy);
        EXPECT_EQ(v->dz, f.dz);
        const bool hat = std::find(v->hinweise.begin(), v->hinweise.end(), kPixelgroesse) != v->hinweise.end();
        EXPECT_EQ(hat, f.hinweis);
    }
}

std::vector<uint8_t> le16(std::initializer_list<int> w) {
    std::vector<uint8_t> b;
    for (int x : w) {
        b.push_back(static_cast<uint8_t>(x & 0xFF));
        b.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    }
    return b;
}

TEST(Baue, Umrechnung) {
    struct Fall {
        const char* name;
        int bits;
        bool vorzeichen;
        int gespeichert;
        double slope, inter;
        std::vector<uint8_t> pixel;  // 2 samples
        int16_t a, b;
    };
    const Fall faelle[] = {
        {"16 ohne Vorzeichen, -1024", 16, false, 16, 1, -1024, le16({0, 40000}), -1024, 32767},
        {"16 ohne Vorzeichen begrenzt", 16, false, 16, 1, 0, le16({40000, 32767}), 32767, 32767},
        {"16 ohne Vorzeichen, nicht maskiert", 16, false, 12, 1, 0, le16({0xF001, 5}), 32767, 5},
        {"16 mit Vorzeichen", 16, true, 16, 1, 0, le16({0xFFFF, 0x8000}), -1, -32768},
        {"12 Bit gespeichert", 16, true, 12, 1, 0, le16({0x0FFF, 0x07FF}), -1, 2047},
        {"12 Bit, obere Bits gesetzt", 16, true, 12, 1, 0, le16({0xF800, 0x1001}), -2048, 1},
        {"Bits gespeichert 0: Zweierkomplement", 16, true, 0, 1, 0, le16({0xFFFE, 3}), -2, 3},
        {"halbe Werte weg von 0", 16, true, 16, 0.5, 0, le16({3, 0xFFFD}), 2, -2},
        {"Steigung und Versatz", 16, true, 16, 2, -1000, le16({600, 0xFFFF}), 200, -1002},
        {"Überlauf", 16, true, 16, 10, 0, le16({10000, 0xD8F0}), 32767, -32768},
        {"nicht endlich", 16, true, 16, NAN, 0, le16({1, 2}), 32767, 32767},
        {"8 ohne Vorzeichen", 8, false, 8, 1, 0, {200, 7}, 200, 7},
        {"8 mit Vorzeichen", 8, true, 8, 1, 0, {200, 7}, -56, 7},
        {"8 mit Versatz", 8, false, 8, 1, -1000, {200, 7}, -800, -993},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<Schicht> r;
        for (int k = 0; k < 2; ++k) {
            Schicht s = schicht(1, 2, f.pixel, f.bits);
            s.vorzeichen = f.vorzeichen;
            s.gespeichert = f.gespeichert;
            s.slope = f.slope;
            s.inter = f.inter;
            s.ipp = {0, 0, double(k)};
            r.push_back(std::move(s));
        }
        auto v = baue(std::move(r), {}, {});
        EXPECT_EQ(v->v[0], f.a);
        EXPECT_EQ(v->v[1], f.b);
        EXPECT_EQ(v->v[2], f.a);  // the second slice, converted the same way
    }
    // Each record's own conversion applies, also between 8 and 16 bits.
    std::vector<Schicht> r;
    r.push_back(schicht(1, 2, le16({100, 200})));
    r.push_back(schicht(1, 2, {5, 6}, 8));
    r[1].inter = -10;
    r[0].ipp = {0, 0, 0};
    r[1].ipp = {0, 0, 1};
    auto v = baue(std::move(r), {}, {});
    EXPECT_EQ(std::vector<int16_t>(v->v, v->v + 4), (std::vector<int16_t>{100, 200, -5, -4}));
}

TEST(Baue, GibtDateienFreiSobaldDieSchichtImVolumenIst) {
    // A small volume is converted on the calling thread, in order.
    auto r = serie(40);
    std::vector<std::weak_ptr<const void>> beobachtet;
    for (const auto& s : r) beobachtet.push_back(s.pixel.halter());
    int geprueft = 0;
    baue(std::move(r), {}, [&](double p) {
        if (p > 0.9 + 0.08 * 16 / 40 - 1e-9 && p < 0.9 + 0.08 * 16 / 40 + 1e-9) {  // after slice 16
            for (int k = 0; k <= 16; ++k) EXPECT_TRUE(beobachtet[static_cast<std::size_t>(k)].expired()) << k;
            for (int k = 17; k < 40; ++k) EXPECT_FALSE(beobachtet[static_cast<std::size_t>(k)].expired()) << k;
            ++geprueft;
        }
    });
    EXPECT_EQ(geprueft, 1);
    for (const auto& w : beobachtet) EXPECT_TRUE(w.expired());
}

TEST(Baue, GrosseVolumenAufMehrerenFaeden) {
    // 64 slices of 256 x 256 are converted on several threads: every slice
    // lands at its place (mirrored and in reversed order here), every record
    // is released, every 16th slice reports progress.
    const int n = 256, anzahl = 64;
    std::vector<Schicht> r;
    std::vector<std::weak_ptr<const void>> beobachtet;
    for (int k = 0; k < anzahl; ++k) {
        std::vector<int16_t> w(static_cast<std::size_t>(n * n));
        for (int i = 0; i < n * n; ++i) w[static_cast<std::size_t>(i)] = static_cast<int16_t>(k * 300 + (i % n) + (i / n) % 7);
        Schicht s = schicht(n, n, alsBytes(w));
        s.vorzeichen = true;
        s.iop = {-1, 0, 0, 0, 1, 0};
        s.ipp = {0, 0, 0.5 * k};
        beobachtet.push_back(s.pixel.halter());
        r.push_back(std::move(s));
    }
    std::shuffle(r.begin(), r.end(), std::mt19937(11));
    std::mutex m;
    std::vector<double> werte;
    auto v = baue(std::move(r), {}, [&](double p) {
        std::lock_guard l(m);
        werte.push_back(p);
    });
    for (int z = 0; z < anzahl; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(voxel(*v, x, y, z), z * 300 + (n - 1 - x) + y % 7) << x << " " << y << " " << z;
    for (const auto& w : beobachtet) EXPECT_TRUE(w.expired());
    std::sort(werte.begin(), werte.end());
    EXPECT_EQ(werte, (std::vector<double>{0.9, 0.9 + 0.08 * 16 / 64, 0.9 + 0.08 * 32 / 64, 0.9 + 0.08 * 48 / 64, 1.0}));
}

// A file of the chosen acquisition whose pixel data is cut short is named in
// a notice instead of vanishing from the volume; files that are no DICOM, or
// belong to another acquisition, stay silent.
TEST(LadeVolumen, UnvollstaendigeSchichtenWerdenGenannt) {
    const std::string eine = "Eine Datei dieser Aufnahme ist unvollständig und wurde übergangen (s29.dcm). Vielleicht "
                             "wurde sie nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.";
    const std::string zwei = "2 Dateien dieser Aufnahme sind unvollständig und wurden übergangen (zuerst s0.dcm). "
                             "Vielleicht wurden sie nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.";
    auto kuerze = [](const std::filesystem::path& p, std::uintmax_t um) {
        std::filesystem::resize_file(p, std::filesystem::file_size(p) - um);
    };
    const struct Fall {
        const char* name;
        std::function<void(const std::filesystem::path&)> beschaedige;
        int64_t nz;
        std::vector<std::string> hinweise;
    } faelle[] = {
        {"letzte in den Pixeln", [&](const auto& o) { kuerze(o / "s29.dcm", 10); }, 29, {eine}},
        {"letzte vor den Pixeln", [&](const auto& o) { kuerze(o / "s29.dcm", 24 + 6); }, 29, {eine}},
        {"erste und letzte", [&](const auto& o) { kuerze(o / "s0.dcm", 1), kuerze(o / "s29.dcm", 24); }, 28, {zwei}},
        {"fremde Aufnahme und kein DICOM",
         [&](const auto& o) {
             schreibeSerie(o, 1, 4, 3, "9.9.9", "f");
             kuerze(o / "f0.dcm", 10);
             schreibeDatei(o / "notiz.dat", std::vector<uint8_t>(300, 'x'));
         },
         30, {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner t;
        schreibeSerie(t.pfad(), 30);
        f.beschaedige(t.pfad());
        const auto v = ladeVolumen(t.pfad(), {});
        EXPECT_EQ(v->nz, f.nz);
        // The slices that are left keep their places: slice 1 holds file s1.
        EXPECT_EQ(voxel(*v, 0, 0, f.nz == 28 ? 0 : 1), 1000);
        EXPECT_EQ(v->hinweise, f.hinweise);
    }
}

// The volume's size is checked from the headers before any slice is
// decoded: 30 compressed slices declaring 8192 x 8192 are refused as too
// large, not decoded (their streams would not even decode).
TEST(LadeVolumen, ZuGrossWirdVorDemEntpackenErkannt) {
    TempOrdner t;
    for (int k = 0; k < 30; ++k) {
        CTSchicht s;
        s.rows = s.cols = 8192;
        s.serie = "1.2.3";
        s.ipp = std::array<double, 3>{0, 0, 1.0 * k};
        s.transferSyntax = ts::rle;
        s.fragmente = {std::vector<uint8_t>(100, 1)};
        schreibeDatei(t / ("r" + std::to_string(k) + ".dcm"), ctSchicht(s));
    }
    EXPECT_EQ(fehlerVon([&] { ladeVolumen(t.pfad(), {}); }), "Das Volumen ist zu groß.");
}

TEST(Baue, ZuGrossOhneSpeicherZuHolen) {
    // 1000 x 1000 x 2000 voxels; the records hold no pixels, so any attempt
    // to convert would fail loudly.
    Schicht s;
    s.rows = 1000;
    s.cols = 1000;
    s.frames = 2000;
    s.iop = {1, 0, 0, 0, 1, 0};
    s.spacing = {0.5, 0.5};
    EXPECT_EQ(fehlerVon([&] { baue({s}, {}, {}); }), "Das Volumen ist zu groß.");
}

TEST(LadeVolumen, SerieVonDcmtkGleichesVolumen) {
    if (std::system("command -v dcmconv > /dev/null 2>&1") != 0) KAVOSKOP_PARTNER_FEHLT("DCMTK fehlt (dcmconv)");
    TempOrdner t;
    schreibeSerie(t / "eigen", 6, 16, 12, "5.1", "s");
    auto eigen = ladeVolumen(t / "eigen", {});
    // Implicit and explicit little endian, RLE and JPEG Lossless (first-order
    // prediction, dcmcjpeg's default) through DCMTK's encoders.
    for (const char* art : {"dcmconv +ti", "dcmconv +te", "dcmcrle", "dcmcjpeg"}) {
        SCOPED_TRACE(art);
        const auto ziel = t / ("dcmtk" + std::to_string(std::hash<std::string>{}(art)));
        std::filesystem::create_directories(ziel);
        for (int k = 0; k < 6; ++k) {
            const std::string befehl = std::string(art) + " " + (t / "eigen" / ("s" + std::to_string(k) + ".dcm")).string() +
                                       " " + (ziel / ("d" + std::to_string(k))).string();
            ASSERT_EQ(std::system(befehl.c_str()), 0) << befehl;
        }
        auto v = ladeVolumen(ziel, {});
        ASSERT_EQ(v->anzahl(), eigen->anzahl());
        EXPECT_EQ(v->nx, eigen->nx);
        EXPECT_EQ(v->nz, eigen->nz);
        EXPECT_EQ(v->dx, eigen->dx);
        EXPECT_EQ(v->dz, eigen->dz);
        EXPECT_EQ(0, std::memcmp(v->v, eigen->v, static_cast<std::size_t>(v->anzahl()) * 2));
        EXPECT_EQ(v->hinweise, eigen->hinweise);
    }
}

}  // namespace
}  // namespace kavoskop
