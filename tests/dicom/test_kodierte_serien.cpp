// Whole series and multi-frame files in every encoding the program reads,
// converted by GDCM and DCMTK, loaded like their uncompressed original.
#include <gtest/gtest.h>

#include <cstring>

#include "beispiel.hpp"
#include "dekoder_hilfe.hpp"
#include "dicom/dicom_fehler.hpp"
#include "dicom/laden.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kVerlust =
    "Das DVT ist verlustbehaftet komprimiert gespeichert; Grauwerte können leicht vom Original abweichen.";

std::string fehlerVon(const std::function<void()>& f) {
    try {
        f();
    } catch (const DicomFehler& e) {
        return e.what();
    }
    return "kein Fehler";
}

// Same geometry, window, threshold and notices (what the program's summary
// line and alerts show), and the same voxels.
void erwarteGleich(const Volumen& a, const Volumen& b) {
    EXPECT_EQ(a.nx, b.nx);
    EXPECT_EQ(a.ny, b.ny);
    ASSERT_EQ(a.nz, b.nz);
    EXPECT_EQ(a.dx, b.dx);
    EXPECT_EQ(a.dy, b.dy);
    EXPECT_EQ(a.dz, b.dz);
    EXPECT_EQ(a.autoLo, b.autoLo);
    EXPECT_EQ(a.autoHi, b.autoHi);
    EXPECT_EQ(a.wertMin, b.wertMin);
    EXPECT_EQ(a.wertMax, b.wertMax);
    EXPECT_EQ(a.schwelleAuto, b.schwelleAuto);
    EXPECT_EQ(a.hinweise, b.hinweise);
    EXPECT_EQ(std::memcmp(a.v, b.v, static_cast<std::size_t>(a.anzahl()) * 2), 0);
}

// The small sample series (64 x 56 x 12), converted file by file.
TEST(KodierteSerien, OeffnenWieDasOriginal) {
    test::TempOrdner t;
    BeispielOptionen o = kleineBeispielOptionen();
    o.nx = 64, o.ny = 56, o.nz = 12, o.scan = false;
    const fs::path original = schreibeBeispiel(t / "beispiel", o).ordner;
    const auto roh = ladeVolumen(original, {});

    struct Kodierung {
        const char* name;
        const char* befehl;
        bool verlustbehaftet;
    };
    const Kodierung kodierungen[] = {
        {"j2k", "gdcmconv --j2k", false},           {"jpegls", "gdcmconv --jpegls", false},
        {"rle", "gdcmconv --rle", false},           {"deflate", "dcmconv +td", false},
        {"bigendian", "dcmconv +tb", false},        {"j2k-verlust", "gdcmconv --j2k --lossy -q 40", true},
        {"jpegls-nahezu", "gdcmconv --jpegls --lossy -e 3", true},
    };
    // Lossy files are also decompressed by GDCM (gdcmconv --raw) into a
    // folder of their own.
    std::vector<std::string> befehle;
    for (const auto& k : kodierungen) {
        fs::create_directories(t / k.name);
        if (k.verlustbehaftet) fs::create_directories(t / (std::string(k.name) + "-gdcm"));
        for (const auto& e : fs::directory_iterator(original)) {
            const auto ziel = (t / k.name / e.path().filename()).string();
            std::string b = std::string(k.befehl) + " '" + e.path().string() + "' '" + ziel + "' 2>/dev/null";
            if (k.verlustbehaftet)
                b += " && gdcmconv --raw '" + ziel + "' '" +
                     (t / (std::string(k.name) + "-gdcm") / e.path().filename()).string() + "'";
            befehle.push_back(b);
        }
    }
    ASSERT_TRUE(test::fuehreAus(befehle, t.pfad()));
    for (const auto& k : kodierungen) {
        SCOPED_TRACE(k.name);
        const auto vol = ladeVolumen(t / k.name, {});
        if (!k.verlustbehaftet) {
            erwarteGleich(*vol, *roh);
            continue;
        }
        // Lossy: the voxels GDCM decodes, not the original's, and the notice
        // before the original's notices.
        auto gdcm = ladeVolumen(t / (std::string(k.name) + "-gdcm"), {});
        EXPECT_EQ(gdcm->hinweise, roh->hinweise);
        gdcm->hinweise.insert(gdcm->hinweise.begin(), kVerlust);
        erwarteGleich(*vol, *gdcm);
        EXPECT_NE(std::memcmp(vol->v, roh->v, static_cast<std::size_t>(roh->anzahl()) * 2), 0);
    }
}

// One file of all frames, compressed by GDCM (an empty offset table, one
// fragment per frame), and the same frames rearranged by hand: split into
// two fragments each, found through the offset table or, for the JPEG
// family, by their codestream starts. Every arrangement loads like the
// uncompressed file; fragments that cannot be assigned to the frames give
// the damaged-slice message.
TEST(KodierteSerien, MehrereFramesInEinerDatei) {
    test::TempOrdner t;
    constexpr int kFrames = 5, kN = 40;
    CTSchicht m;
    m.rows = m.cols = kN;
    m.frames = kFrames;
    m.gespeichert = 16;
    m.spacing = std::array<double, 2>{0.3, 0.3};
    m.dicke = 0.3;
    for (int k = 0; k < kFrames; ++k) {
        const auto f = test::ctPixel(16, 16, true, kN, kN, unsigned(k + 1));
        m.pixel.insert(m.pixel.end(), f.begin(), f.end());
    }
    schreibeDatei(t / "roh.dcm", ctSchicht(m));
    const auto roh = ladeVolumen(t / "roh.dcm", {});
    ASSERT_EQ(roh->nz, kFrames);

    struct Kodierung {
        const char* name;
        const char* befehl;
        const char* syntax;
        bool jpeg;  // frames start with a codestream marker
    };
    const Kodierung kodierungen[] = {{"j2k", "gdcmconv --j2k", "1.2.840.10008.1.2.4.90", true},
                                     {"jpegls", "gdcmconv --jpegls", "1.2.840.10008.1.2.4.80", true},
                                     {"rle", "gdcmconv --rle", ts::rle, false}};
    std::vector<std::vector<std::string>> jobs;
    for (const auto& k : kodierungen) {
        const auto ziel = (t / (std::string(k.name) + ".dcm")).string();
        ASSERT_TRUE(test::fuehreAus(std::string(k.befehl) + " '" + (t / "roh.dcm").string() + "' '" + ziel + "'"));
        jobs.push_back({"teile", ziel, ziel + ".teil"});
    }
    ASSERT_TRUE(test::fixtures(jobs));

    for (const auto& k : kodierungen) {
        SCOPED_TRACE(k.name);
        const auto datei = t / (std::string(k.name) + ".dcm");
        erwarteGleich(*ladeVolumen(datei, {}), *roh);

        std::vector<Bytes> geteilt;  // every frame in two fragments
        Bytes tabelle;
        uint32_t offset = 0;
        for (int f = 0; f < kFrames; ++f) {
            const Bytes strom = test::liesDatei(datei.string() + ".teil." + std::to_string(f));
            ASSERT_GT(strom.size(), 40u);
            for (int b = 0; b < 4; ++b) tabelle.push_back(static_cast<uint8_t>(offset >> (8 * b)));
            const std::size_t mitte = strom.size() / 2 & ~std::size_t{1};
            geteilt.emplace_back(strom.begin(), strom.begin() + static_cast<std::ptrdiff_t>(mitte));
            geteilt.emplace_back(strom.begin() + static_cast<std::ptrdiff_t>(mitte), strom.end());
            offset += static_cast<uint32_t>(16 + (mitte + 1) / 2 * 2 + (strom.size() - mitte + 1) / 2 * 2);
        }
        CTSchicht g = m;
        g.pixel.clear();
        g.transferSyntax = k.syntax;
        g.fragmente = geteilt;
        g.offsetTabelle = tabelle;
        schreibeDatei(t / "mit-tabelle.dcm", ctSchicht(g));
        erwarteGleich(*ladeVolumen(t / "mit-tabelle.dcm", {}), *roh);

        g.offsetTabelle.clear();
        schreibeDatei(t / "ohne-tabelle.dcm", ctSchicht(g));
        if (k.jpeg) {
            erwarteGleich(*ladeVolumen(t / "ohne-tabelle.dcm", {}), *roh);
        } else {
            EXPECT_EQ(fehlerVon([&] { ladeVolumen(t / "ohne-tabelle.dcm", {}); }),
                      "Eine komprimierte Schicht ließ sich nicht entpacken (ohne-tabelle.dcm). Die Datei ist "
                      "beschädigt oder unvollständig.");
        }
        // An offset table that points into a fragment is not used.
        g.offsetTabelle = tabelle;
        g.offsetTabelle[4] ^= 2;
        schreibeDatei(t / "falsche-tabelle.dcm", ctSchicht(g));
        if (k.jpeg) {
            erwarteGleich(*ladeVolumen(t / "falsche-tabelle.dcm", {}), *roh);
        }
    }
}

}  // namespace
}  // namespace kavoskop
