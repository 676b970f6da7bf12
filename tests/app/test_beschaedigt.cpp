// The real program on damaged folders, as users' disks and copies bring
// them: a series stored uncompressed, as RLE, JPEG Lossless, JPEG 2000,
// JPEG-LS, deflated and big-endian, with one
// file cut short, bytes flipped, a length field out of range, or a file
// replaced by a folder, a FIFO or an unreadable file. For each: the exact
// report ("--oeffne DIR --beenden"), no crash, no hang, and no more memory
// than the intact folder takes plus twice the volume.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dicom_schreiben.hpp"
#include "programmlauf.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

constexpr int kN = 128, kSchichten = 30;
constexpr std::size_t kVolumenBytes = std::size_t{kN} * kN * kSchichten * 2;

std::vector<uint8_t> liesBytes(const fs::path& p) {
    std::ifstream d(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(d), std::istreambuf_iterator<char>()};
}

void schreibeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream d(p, std::ios::binary | std::ios::trunc);
    d.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Offset of the first occurrence of `muster` in the file, or npos.
std::size_t finde(const std::vector<uint8_t>& b, const std::vector<uint8_t>& muster) {
    const auto it = std::search(b.begin(), b.end(), muster.begin(), muster.end());
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

// The pixel data element's tag (7FE0,0010) as stored, little- or big-endian.
const std::vector<uint8_t> kPixelTag = {0xE0, 0x7F, 0x10, 0x00};
const std::vector<uint8_t> kPixelTagBE = {0x7F, 0xE0, 0x00, 0x10};

std::size_t pixelTag(const std::vector<uint8_t>& b) {
    const std::size_t p = finde(b, kPixelTag);
    return p != std::string::npos ? p : finde(b, kPixelTagBE);
}

// The end of the file meta group (explicit little-endian elements of group
// 0002 after the preamble and "DICM").
std::size_t metaEnde(const std::vector<uint8_t>& b) {
    std::size_t p = 132;
    while (p + 12 <= b.size() && b[p] == 0x02 && b[p + 1] == 0x00) {
        const std::string vr(b.begin() + static_cast<std::ptrdiff_t>(p + 4), b.begin() + static_cast<std::ptrdiff_t>(p + 6));
        if (vr == "OB" || vr == "UN" || vr == "UT" || vr == "SQ")
            p += 12 + (b[p + 8] | std::size_t{b[p + 9]} << 8 | std::size_t{b[p + 10]} << 16 | std::size_t{b[p + 11]} << 24);
        else
            p += 8 + (b[p + 6] | std::size_t{b[p + 7]} << 8);
    }
    return p;
}

// Where the pixel data's value starts: after the tag, "OB"/"OW", two
// reserved bytes and the 4-byte length (explicit VR in every form). A
// deflated file shows no element in the clear: its last eighth, inside the
// compressed pixels (which compress far better than the header), stands
// for it.
std::size_t pixelAnfang(const std::vector<uint8_t>& b) {
    const std::size_t p = pixelTag(b);
    return p == std::string::npos ? b.size() * 7 / 8 : p + 12;
}

// Writes the series s00.dcm … s29.dcm (file order = slice order) of 128 x 128
// signed 16-bit values: air around a disc of 1000 with a rising ramp inside,
// then transcodes it with DCMTK when `verfahren` asks for it.
void schreibeSerie(const fs::path& ordner, const std::string& verfahren) {
    fs::create_directories(ordner);
    for (int k = 0; k < kSchichten; ++k) {
        CTSchicht s;
        s.rows = s.cols = kN;
        s.serie = "1.2.826.0.1.3680043.2.1125.9";
        s.sopInstanz = s.serie + "." + std::to_string(k + 1);
        s.ipp = std::array<double, 3>{0, 0, 0.5 * k};
        s.spacing = std::array<double, 2>{0.25, 0.25};
        s.instanz = k + 1;
        std::vector<int16_t> w(static_cast<std::size_t>(kN * kN));
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                const int dx = x - kN / 2, dy = y - kN / 2;
                w[static_cast<std::size_t>(y * kN + x)] =
                    static_cast<int16_t>(dx * dx + dy * dy < 40 * 40 ? 1000 + 10 * k + x : -1000);
            }
        s.pixel = alsBytes(w);
        char name[16];
        std::snprintf(name, sizeof name, "s%02d.dcm", k);
        const fs::path ziel = ordner / name;
        if (verfahren == "roh") {
            schreibeDatei(ziel, ctSchicht(s));
            continue;
        }
        const fs::path quelle = ordner / "quelle.tmpdcm";
        schreibeDatei(quelle, ctSchicht(s));
        const std::map<std::string, std::string> werkzeuge = {
            {"rle", "dcmcrle"},           {"jpeg", "dcmcjpeg +e1"},     {"j2k", "gdcmconv --j2k"},
            {"jpegls", "gdcmconv --jpegls"}, {"deflate", "dcmconv +td"}, {"bigendian", "dcmconv +tb"}};
        const std::string& werkzeug = werkzeuge.at(verfahren);
        ASSERT_EQ(std::system((werkzeug + " '" + quelle.string() + "' '" + ziel.string() + "'").c_str()), 0);
        fs::remove(quelle);
    }
}

struct Lauf {
    int status = -1;
    std::string ausgabe;
    std::string fehlerausgabe;  // shown when the status is not the expected one
    long maxKiB = 0;  // the program's peak resident memory
};

// Runs the program through GNU time for its peak resident memory.
Lauf starte(const fs::path& ordner, const fs::path& dvt) {
    const fs::path speicher = ordner / "speicher.txt";
    QProcess prozess;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.remove("QT_QPA_PLATFORM");
    umgebung.remove("DISPLAY");
    umgebung.remove("WAYLAND_DISPLAY");
    umgebung.insert("XDG_CONFIG_HOME", QString::fromStdString((ordner / "einstellungen").string()));
    prozess.setProcessEnvironment(umgebung);
    prozess.start("/usr/bin/time", {"-f", "%M", "-o", QString::fromStdString(speicher.string()),
                                    QStringLiteral(KAVOSKOP_PROGRAMM), "--oeffne",
                                    QString::fromStdString(dvt.string()), "--beenden"});
    Lauf lauf;
    if (!prozess.waitForFinished(60'000)) {
        prozess.kill();
        prozess.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return lauf;
    }
    lauf.status = prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1;
    lauf.ausgabe = prozess.readAllStandardOutput().toStdString();
    lauf.fehlerausgabe = prozess.readAllStandardError().toStdString();
    // GNU time writes the peak last (after a line on a failed exit status).
    std::ifstream zeilen(speicher);
    for (std::string zeile; std::getline(zeilen, zeile);)
        if (!zeile.empty() && std::isdigit(static_cast<unsigned char>(zeile[0]))) lauf.maxKiB = std::stol(zeile);
    return lauf;
}

const std::string kUnvollstaendigEine =
    "Hinweis: Eine Datei dieser Aufnahme ist unvollständig und wurde übergangen ({datei}). Vielleicht wurde sie "
    "nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.\n";
// Marks an expected report of which only the beginning is fixed.
const std::string kNurAnfang = "NUR ANFANG: ";
const std::string kLuecke = "Hinweis: Der Schichtabstand ist nicht gleichmäßig, vielleicht fehlen Schichten.\n";

std::string mitDatei(std::string text, const std::string& datei) {
    return text.replace(text.find("{datei}"), 7, datei);
}

// One test per storage form, so that the forms' program runs can go on in
// parallel test processes.
class BeschaedigteSerie : public testing::TestWithParam<const char*> {};

TEST_P(BeschaedigteSerie, JedeBeschaedigungGibtIhrenBerichtOhneAbsturz) {
    // The automatic window counts every third slice (0, 3, …, 27): without
    // the last slice it is the intact one's.
    auto bericht = [](int nz, const char* fenster) {
        return "Volumen 128 x 128 x " + std::to_string(nz) + ", Voxel 0.25 x 0.25 x 0.5 mm, " + fenster +
               ", Metal false\n";
    };
    const std::string ganz = bericht(30, "Fenster 1051.0 bis 1366.0, Regler 1033.0 bis 1372.0, Schwelle 1257.0");
    const std::string ohneErste = bericht(29, "Fenster 1061.0 bis 1376.0, Regler 1043.0 bis 1382.0, Schwelle 1267.0");
    const std::string ohneMitte = bericht(29, "Fenster 1051.0 bis 1376.0, Regler 1033.0 bis 1382.0, Schwelle 1263.0");
    const std::string ohneLetzte = bericht(29, "Fenster 1051.0 bis 1366.0, Regler 1033.0 bis 1372.0, Schwelle 1257.0");
    const std::string ohneZehnte = bericht(29, "Fenster 1051.0 bis 1376.0, Regler 1033.0 bis 1382.0, Schwelle 1267.0");
    const std::string entpacken =
        "FEHLER: Eine komprimierte Schicht ließ sich nicht entpacken (s12.dcm). Die Datei ist beschädigt oder "
        "unvollständig.\n";
    const std::string unvollstaendig =
        "FEHLER: Eine Datei ist unvollständig (s15.dcm). Vielleicht wurde sie nicht ganz kopiert oder aus OneDrive "
        "noch nicht ganz geladen.\n";

    using Schaden = std::function<void(const fs::path& dvt)>;
    auto kuerze = [](const char* datei, std::function<std::size_t(const std::vector<uint8_t>&)> bis) {
        return Schaden([=](const fs::path& dvt) {
            auto b = liesBytes(dvt / datei);
            b.resize(bis(b));
            schreibeBytes(dvt / datei, b);
        });
    };
    auto kippe = [](const char* datei, std::function<std::size_t(const std::vector<uint8_t>&)> wo, int anzahl) {
        return Schaden([=](const fs::path& dvt) {
            auto b = liesBytes(dvt / datei);
            const std::size_t ab = wo(b);
            for (int i = 0; i < anzahl; ++i) b[ab + static_cast<std::size_t>(i)] ^= 0xFF;
            schreibeBytes(dvt / datei, b);
        });
    };
    // The value of Rows (0028,0010): tag, "US", 2-byte length, value; in a
    // deflated file a byte near the start of the compressed data set.
    auto rows = [](const std::vector<uint8_t>& b) {
        std::size_t p = finde(b, {0x28, 0x00, 0x10, 0x00, 'U', 'S'});
        if (p == std::string::npos) p = finde(b, {0x00, 0x28, 0x00, 0x10, 'U', 'S'});
        return p == std::string::npos ? metaEnde(b) + 20 : p + 8;
    };
    // The 4-byte length of the pixel data (native) or of its first fragment
    // after the offset table (encapsulated).
    auto laenge = [](const std::vector<uint8_t>& b) {
        const std::size_t p = pixelTag(b) + 8;
        if (b[p] != 0xFF) return p;  // defined length: native
        const std::size_t tabelle = p + 4;  // item tag, then the table's length
        const auto tabellenLaenge = static_cast<std::size_t>(b[tabelle + 4] | b[tabelle + 5] << 8);
        return tabelle + 8 + tabellenLaenge + 4;
    };
    auto setzeLaenge = [laenge](const char* datei) {
        return Schaden([=](const fs::path& dvt) {
            auto b = liesBytes(dvt / datei);
            const std::size_t p = laenge(b);
            b[p] = 0xF0, b[p + 1] = b[p + 2] = b[p + 3] = 0xFF;
            schreibeBytes(dvt / datei, b);
        });
    };
    auto ersetze = [](const char* datei, std::function<void(const fs::path&)> durch) {
        return Schaden([=](const fs::path& dvt) {
            fs::remove(dvt / datei);
            durch(dvt / datei);
        });
    };
    const bool root = ::geteuid() == 0;  // root reads a file without read permission all the same

    struct Fall {
        std::string name;
        Schaden schaden;
        std::map<std::string, std::string> erwartet;  // by storage form; "" for all alike
    };
    auto alle = [](const std::string& text) { return std::map<std::string, std::string>{{"", text}}; };
    auto entpackenIn = [](const std::string& datei) {
        return "FEHLER: Eine komprimierte Schicht ließ sich nicht entpacken (" + datei +
               "). Die Datei ist beschädigt oder unvollständig.\n";
    };
    auto unvollstaendigIn = [](const std::string& datei) {
        return "FEHLER: Eine Datei ist unvollständig (" + datei +
               "). Vielleicht wurde sie nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.\n";
    };
    // Encapsulated forms (rle, jpeg, j2k, jpegls) stop at broken fragments;
    // deflated and big-endian files are read like uncompressed ones.
    const std::vector<Fall> faelle{
        {"ganz", [](const fs::path&) {}, alle(ganz)},
        {"erste am Anfang der Pixel gekuerzt", kuerze("s00.dcm", pixelAnfang),
         {{"", unvollstaendigIn("s00.dcm")},
          {"roh", ohneErste + mitDatei(kUnvollstaendigEine, "s00.dcm")},
          {"deflate", ohneErste + mitDatei(kUnvollstaendigEine, "s00.dcm")},
          {"bigendian", ohneErste + mitDatei(kUnvollstaendigEine, "s00.dcm")}}},
        {"mittlere in der Mitte der Pixel gekuerzt",
         kuerze("s15.dcm", [](const auto& b) { return (pixelAnfang(b) + b.size()) / 2; }),
         {{"", unvollstaendig},
          {"roh", ohneMitte + mitDatei(kUnvollstaendigEine, "s15.dcm") + kLuecke},
          {"deflate", ohneMitte + mitDatei(kUnvollstaendigEine, "s15.dcm") + kLuecke},
          {"bigendian", ohneMitte + mitDatei(kUnvollstaendigEine, "s15.dcm") + kLuecke}}},
        {"letzte am Ende der Pixel gekuerzt", kuerze("s29.dcm", [](const auto& b) { return b.size() - 2; }),
         {{"", unvollstaendigIn("s29.dcm")},
          {"roh", ohneLetzte + mitDatei(kUnvollstaendigEine, "s29.dcm")},
          {"deflate", ohneLetzte + mitDatei(kUnvollstaendigEine, "s29.dcm")},
          {"bigendian", ohneLetzte + mitDatei(kUnvollstaendigEine, "s29.dcm")}}},
        {"Kopf gekippt", kippe("s10.dcm", rows, 2), {{"", ohneZehnte + kLuecke}, {"deflate", entpackenIn("s10.dcm")}}},
        {"Pixel gekippt", kippe("s12.dcm", [](const auto& b) { return (pixelAnfang(b) + b.size()) / 2; }, 16),
         // JPEG 2000 has no check over its coded data: the damaged slice
         // loads with other values (which ones is the codec's matter).
         {{"roh", ganz}, {"rle", ganz}, {"bigendian", ganz}, {"jpeg", entpacken},
          {"j2k", kNurAnfang + "Volumen 128 x 128 x 30, Voxel 0.25 x 0.25 x 0.5 mm, Fenster "},
          // A deflate stream damaged near its end may stop early instead:
          // the file then reads as cut short (its window is that without
          // the tenth slice).
          {"jpegls", entpacken}, {"deflate", ohneZehnte + mitDatei(kUnvollstaendigEine, "s12.dcm") + kLuecke}}},
        // (A deflated file shows no length field in the clear.)
        {"Laenge FFFFFFF0", setzeLaenge("s15.dcm"),
         {{"roh", ohneMitte + mitDatei(kUnvollstaendigEine, "s15.dcm") + kLuecke},
          {"bigendian", ohneMitte + mitDatei(kUnvollstaendigEine, "s15.dcm") + kLuecke},
          {"rle", unvollstaendig},
          {"jpeg", unvollstaendig},
          {"j2k", unvollstaendig},
          {"jpegls", unvollstaendig}}},
        {"Ordner statt Datei", ersetze("s15.dcm", [](const fs::path& p) { fs::create_directories(p / "leer"); }),
         alle(ohneMitte + kLuecke)},
        {"FIFO statt Datei", ersetze("s15.dcm", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }),
         alle(ohneMitte + kLuecke)},
        {"unlesbar", [](const fs::path& dvt) { fs::permissions(dvt / "s15.dcm", fs::perms::none); },
         alle(root ? ganz : ohneMitte + kLuecke)},
    };

    const test::TempOrdner t;
    const std::string verfahren = GetParam();
    const fs::path vorlage = t / ("vorlage-" + verfahren);
    schreibeSerie(vorlage, verfahren);
    long ganzKiB = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(verfahren + ": " + f.name);
        const fs::path dvt = t / "dvt";
        fs::remove_all(dvt);
        fs::copy(vorlage, dvt);
        f.schaden(dvt);
        const Lauf lauf = starte(t.pfad(), dvt);
        if (!f.erwartet.count(verfahren) && !f.erwartet.count("")) continue;
        const auto it = f.erwartet.count(verfahren) ? f.erwartet.find(verfahren) : f.erwartet.find("");
        if (it->second.starts_with(kNurAnfang)) {
            EXPECT_TRUE(lauf.ausgabe.starts_with(it->second.substr(kNurAnfang.size()))) << lauf.ausgabe;
        } else {
            EXPECT_EQ(lauf.ausgabe, it->second);
        }
        EXPECT_EQ(lauf.status, it->second.starts_with("FEHLER") ? 1 : 0) << lauf.fehlerausgabe;
        if (f.name == "ganz") ganzKiB = lauf.maxKiB;
        EXPECT_GT(lauf.maxKiB, 0);
        // AddressSanitizer's quarantine, not the program, decides the
        // peak there; the bound is checked in the normal build.
        if (!test::mitSanitizer) {
            EXPECT_LE(lauf.maxKiB, ganzKiB + static_cast<long>(2 * kVolumenBytes / 1024));
        }
        fs::permissions(dvt, fs::perms::owner_all);
        for (const auto& e : fs::directory_iterator(dvt))
            if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

INSTANTIATE_TEST_SUITE_P(Speicherformen, BeschaedigteSerie,
                         testing::Values("roh", "rle", "jpeg", "j2k", "jpegls", "deflate", "bigendian"),
                         [](const testing::TestParamInfo<const char*>& form) { return std::string(form.param); });

// "--rohschicht" replaces its file atomically: when the write fails (the file
// size limit stands in for a full disk; its signal is ignored, as the limit is
// inherited), the earlier file keeps its content, no temporary file stays
// behind, the step has no report line but a warning, and the run ends with
// status 2.
TEST(Beschaedigt, RohschichtLaesstFruehereDateiBeiVollerPlatte) {
    const test::TempOrdner t;
    schreibeSerie(t / "dvt", "roh");
    const std::vector<uint8_t> alt(100, 7);
    schreibeBytes(t / "alt.raw", alt);
    const std::string befehl = "cd '" + t.pfad().string() + "' && trap '' XFSZ && XDG_CONFIG_HOME=einstellungen " +
                               "QT_QPA_PLATFORM=offscreen prlimit --fsize=4096 '" + KAVOSKOP_PROGRAMM +
                               "' --oeffne dvt --rohschicht 3:alt.raw --beenden > ausgabe.txt 2> fehler.txt";
    const int status = std::system(("bash -c \"" + befehl + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const auto fehler = liesBytes(t / "fehler.txt");
    EXPECT_EQ(std::string(fehler.begin(), fehler.end()),
              "Kavoskop: „--rohschicht“: Die Schicht konnte nicht geschrieben werden. Die Datei wäre zu groß für "
              "diesen Datenträger.\n");
    const auto ausgabe = liesBytes(t / "ausgabe.txt");
    EXPECT_EQ(std::string(ausgabe.begin(), ausgabe.end()).find("Volumen 128 x 128 x 30"), 0u);
    EXPECT_EQ(std::count(ausgabe.begin(), ausgabe.end(), '\n'), 1);
    EXPECT_EQ(liesBytes(t / "alt.raw"), alt);
    for (const auto& e : fs::directory_iterator(t.pfad()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".kavoskop-")) << e.path();

    // Without the limit the slice replaces it: 128 x 128 values of slice 3.
    const std::string frei = "cd '" + t.pfad().string() + "' && XDG_CONFIG_HOME=einstellungen QT_QPA_PLATFORM=offscreen '" +
                             KAVOSKOP_PROGRAMM + "' --oeffne dvt --rohschicht 3:alt.raw --beenden > /dev/null 2>&1";
    ASSERT_EQ(std::system(("bash -c \"" + frei + "\"").c_str()), 0);
    EXPECT_EQ(fs::file_size(t / "alt.raw"), 128u * 128u * 2u);
}

}  // namespace
}  // namespace kavoskop
