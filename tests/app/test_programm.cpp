// The real program on generated DICOM folders: "--oeffne DIR --beenden" and
// what it prints, with no display at all (the program must choose Qt's
// offscreen platform by itself).
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include "model/befehlszeile.hpp"
#include "programmlauf.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

using Ergebnis = test::ProgrammLauf;

// Without any display: the program must pick Qt's offscreen platform itself.
Ergebnis starte(const std::filesystem::path& ordner, const QStringList& argumente) {
    return test::starteProgramm(ordner, argumente, false, 60);
}

// Slices 0-2 air, 3-8 value a, 9 and up value b, slice 1 a pattern that
// shows mirroring. The automatic window counts every third voxel along each
// axis (x, y in {0, 3}; z = 0, 3, ..., 27): 4 air voxels (removed as
// background, more than 2 %), 8 of a and 28 of b. Of the 36 left, the 3 %
// and 0.5 % percentiles fall on a, the 50 %, 99.5 %, 99.6 % and 99.95 % ones
// on b, so window and value range are a..b and, with the median at the top,
// the threshold is (a + b) / 2.
test::Serie serie(int16_t a, int16_t b) {
    test::Serie s;
    // a and b are captured by value because the lambda leaves this function inside s and is called
    // later, when the parameters are gone.
    s.wert = [a, b](int64_t x, int64_t y, int64_t z) -> int16_t {
        // This test has to come before z < 3, or slice 1 would be plain air. On the 4 x 4 grid the
        // values run from 100 to 133, and x and y count in different digits: (1, 0) gives 101 and
        // (0, 1) gives 110, so a flipped or swapped axis shows in the numbers. Slice 1 is not
        // among the sampled z = 0, 3, ..., so it leaves the window alone.
        if (z == 1) return static_cast<int16_t>(100 + x + 10 * y);
        if (z < 3) return -1000;
        return z < 9 ? a : b;
    };
    return s;
}

// The report for serie(0, 899). The threshold appears as a whole number: (0 + 899) / 2 = 449.5 is
// printed as 450.0, and the case "negativ" below expects -450.0 for -449.5, so halves go away from
// zero. The text ends with a newline so that cases with a hint can append their line to it.
const std::string normal =
    "Volumen 4 x 4 x 30, Voxel 0.5 x 0.25 x 0.75 mm, Fenster 0.0 bis 899.0, Regler 0.0 bis 899.0, "
    "Schwelle 450.0, Metal false\n";

// Reads the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty vector, which then fails the comparison with the expected slice.
std::vector<char> liesDatei(const std::filesystem::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

// Each case writes its own kind of folder, loads it in one program run and compares the complete
// standard output, so a surplus hint fails the case just as a missing one does.
TEST(Programm, BerichteUeberGeladeneOrdner) {
    struct Fall {
        std::string name;
        // Receives the target folder instead of returning a Serie, because one case has to write
        // two series into the same folder.
        std::function<void(const std::filesystem::path&)> schreibe;
        QStringList schalter;
        std::string erwartet;
    };
    const std::vector<Fall> faelle{
        {"normal", [](const auto& o) { test::schreibeSerie(serie(0, 899), o); }, {}, normal},
        {"ohne-metal", [](const auto& o) { test::schreibeSerie(serie(0, 899), o); }, {"--ohne-metal"}, normal},
        {"negativ", [](const auto& o) { test::schreibeSerie(serie(-899, 0), o); }, {},
         "Volumen 4 x 4 x 30, Voxel 0.5 x 0.25 x 0.75 mm, Fenster -899.0 bis 0.0, Regler -899.0 bis 0.0, "
         "Schwelle -450.0, Metal false\n"},
        {"gespiegelt",
         [](const auto& o) {
             test::Serie s = serie(0, 899);
             s.gespiegelt = true;
             test::schreibeSerie(s, o);
         },
         {}, normal},
        {"luecke",
         [](const auto& o) {
             // Dropping one of 30 slices leaves 29, yet the expected spacing stays 0.75 mm. An
             // average over the whole stack would give 29 * 0.75 / 28, about 0.78 mm. Slice 15
             // lies within the range of value b, so window and threshold do not move.
             test::Serie s = serie(0, 899);
             s.fehlt = 15;
             test::schreibeSerie(s, o);
         },
         {},
         "Volumen 4 x 4 x 29, Voxel 0.5 x 0.25 x 0.75 mm, Fenster 0.0 bis 899.0, Regler 0.0 bis 899.0, "
         "Schwelle 450.0, Metal false\n"
         "Hinweis: Der Schichtabstand ist nicht gleichmäßig, vielleicht fehlen Schichten.\n"},
        {"zwei-serien",
         [](const auto& o) {
             test::schreibeSerie(serie(0, 899), o);
             // The values 5 and 7 differ from those of the first series, so the window in the
             // report would reveal it if the second one had been loaded.
             test::Serie zweite = serie(5, 7);
             // Fewer than the 30 slices of the first series, so that one has to win the choice by
             // slice count.
             zweite.nz = 21;
             zweite.serie = "1.2.826.0.1.3680043.2.1125.8";
             zweite.praefix = "zweite";
             test::schreibeSerie(zweite, o);
         },
         {},
         normal + "Hinweis: In diesem Ordner liegen 2 Aufnahmen. Gezeigt wird die mit den meisten Schichten (30 "
                  "Schichten). Wenn das die falsche ist, bitte den Ordner der gewünschten Aufnahme öffnen.\n"},
        {"ohne-positionen",
         [](const auto& o) {
             // The expected voxel depth is still 0.75 mm, so the report must get it without the
             // slice positions.
             test::Serie s = serie(0, 899);
             s.positionen = false;
             test::schreibeSerie(s, o);
         },
         {},
         normal + "Hinweis: Die Dateien enthalten keine Schichtpositionen, sortiert wurde nach Bildnummer. Oben "
                  "und unten können vertauscht sein, bitte am Bild prüfen.\n"},
        {"mehrbild",
         [](const auto& o) {
             test::Serie s = serie(0, 899);
             s.mehrbild = true;
             test::schreibeSerie(s, o);
         },
         {},
         normal + "Hinweis: Alle Schichten liegen in einer Datei. Die Reihenfolge wird wie in der Datei "
                  "übernommen: oben und unten bitte am Bild prüfen.\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh folder for each case: leftovers of an earlier one would count as further series
        // and add a hint.
        const test::TempOrdner ordner;
        f.schreibe(ordner / "dvt");
        // "dvt" is a relative path, so it depends on the program running with ordner as its
        // working directory.
        const Ergebnis e = starte(ordner, QStringList{"--oeffne", "dvt", "--beenden"} + f.schalter);
        // Hints about the data go to standard output and keep status 0, unlike warnings about
        // switches, which give status 2.
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.ausgabe, f.erwartet);
    }
}

TEST(Programm, OrdnerOhneDicomEndetMitFehler) {
    const test::TempOrdner ordner;
    // The streams below create files but no folders, so the folder has to exist first.
    std::filesystem::create_directories(ordner / "leer");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(ordner / "leer" / "notiz.txt") << "kein Bild";
    std::ofstream(ordner / "leer" / "daten.bin") << "auch kein DICOM, nur Text";
    const Ergebnis e = starte(ordner, {"--oeffne", "leer", "--beenden"});
    // Status 1 means that nothing could be loaded; status 2, used in other tests here, comes with
    // a loaded volume and a warning.
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.ausgabe, "FEHLER: In diesem Ordner wurden keine DICOM-Schichten gefunden.\n");
}

TEST(Programm, PfadOhneSchalterWirdGeoeffnet) {
    const test::TempOrdner ordner;
    test::schreibeSerie(serie(0, 899), ordner / "dvt");
    // "--beenden" takes no value, so "dvt" after it counts as the folder. The second free argument
    // names nothing that exists and still changes neither status nor output: the first one is
    // opened.
    const Ergebnis e = starte(ordner, {"--beenden", "dvt", "noch-einer"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.ausgabe, normal);
}

TEST(Programm, SelbsttestOhneGpuAnsichtUndSchnappschuss) {
    const test::TempOrdner ordner;
    test::schreibeSerie(serie(0, 899), ordner / "dvt");
    // "--messtest" belongs to the self-test and adds nothing without the GPU
    // view; the self-test that could not run is a warning.
    const Ergebnis e = starte(ordner, {"--oeffne", "dvt", "--ohne-metal", "--selbsttest", "--messtest",
                                       "--schnappschuss", "fenster.PNG", "--beenden"});
    // The warning sets the status but does not stop the run: the snapshot switch that follows is
    // still carried out, as the image below shows.
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.ausgabe, normal + "Selbsttest: Metal-Ansicht nicht gefunden (Ersatzansicht aktiv)\n");
    EXPECT_EQ(e.fehler, "Kavoskop: „--selbsttest“: Die Metal-Ansicht wurde nicht gefunden; der Test lief nicht.\n");
    // A missing or unreadable file gives a null image of size 0 x 0 and fails the size check. The
    // upper-case ending is accepted here, whereas "--rohschicht" refuses ".RAW".
    const QImage bild(QString::fromStdString((ordner / "fenster.PNG").string()), "png");
    // The content area below the menu bar, at its first-start size.
    EXPECT_EQ(bild.size(), QSize(1500, 960));
}

// A raw slice is written only for a value of the form Z:DATEI.raw with an existing whole slice
// number. Anything else leaves the loaded volume and its report as they are and ends with status
// 2.
TEST(Programm, Rohschicht) {
    struct Fall {
        std::string name;
        bool gespiegelt;
        QString wert;
        std::string datei;
        bool geschrieben;  // else a warning and status 2
    };
    // The volume has slices 0 to 29, so 30 is the first number outside it.
    const std::vector<Fall> faelle{
        {"schicht 1", false, "1:schicht.raw", "schicht.raw", true},
        {"gespiegelt gespeichert", true, "1:schicht.raw", "schicht.raw", true},
        {"endung gross", false, "3:schicht.RAW", "schicht.RAW", false},
        {"z ausserhalb", false, "30:schicht.raw", "schicht.raw", false},
        {"drei teile", false, "1:a:schicht.raw", "schicht.raw", false},
        {"keine zahl", false, "1.0:schicht.raw", "schicht.raw", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const test::TempOrdner ordner;
        test::Serie s = serie(0, 899);
        s.gespiegelt = f.gespiegelt;
        test::schreibeSerie(s, ordner / "dvt");
        const Ergebnis e = starte(ordner, {"--oeffne", "dvt", "--rohschicht", f.wert, "--beenden"});
        EXPECT_EQ(e.status, f.geschrieben ? 0 : 2);
        EXPECT_EQ(e.ausgabe, normal);
        EXPECT_EQ(std::filesystem::exists(ordner / f.datei), f.geschrieben);
        if (f.geschrieben) {
            // The slice number is fixed at 1 because both cases that write a file ask for slice 1.
            // A new writing case with another Z needs its number here too.
            const std::vector<int16_t> werte = test::schicht(s, 1);
            std::vector<char> erwartet(werte.size() * 2);
            for (std::size_t i = 0; i < werte.size(); ++i) {
                // Two bytes per voxel, low byte first, built by hand so that the expectation does
                // not depend on the byte order of the machine. The value 133 becomes 0x85, 0x00.
                // The step through uint16_t keeps a sign from spreading into the shifted high
                // byte.
                erwartet[2 * i] = static_cast<char>(static_cast<uint16_t>(werte[i]) & 0xff);
                erwartet[2 * i + 1] = static_cast<char>(static_cast<uint16_t>(werte[i]) >> 8);
            }
            // Comparing whole vectors checks the length as well: 4 x 4 voxels make exactly 32
            // bytes, with no room for a header.
            EXPECT_EQ(liesDatei(ordner / f.datei), erwartet);
        }
    }
}

// Without any display: had the program started Qt, it would have had no
// platform to show a window on and ended with an error.
TEST(Programm, HilfeUndVersionOhneFenster) {
    const test::TempOrdner ordner;
    // Taken from the same function the program's command line model offers, so a reworded help
    // text needs no change here.
    const std::string hilfe = hilfeText();
    struct Fall {
        QStringList argumente;
        bool version;
    };
    // Of help and version, whichever stands first decides: "--help --version" prints the help,
    // "--version -h" the version. Both go before loading, so the folder "fehlt", which does not
    // exist, causes no error.
    for (const Fall& f : {Fall{{"--hilfe"}, false}, Fall{{"--help"}, false}, Fall{{"-h"}, false},
                          Fall{{"--help", "--beenden"}, false}, Fall{{"--oeffne", "fehlt", "--hilfe"}, false},
                          Fall{{"--help", "--version"}, false}, Fall{{"--version"}, true},
                          Fall{{"--version", "-h", "--beenden"}, true}}) {
        SCOPED_TRACE(f.argumente.join(' ').toStdString());
        const Ergebnis e = starte(ordner, f.argumente);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.fehler, "");
        // The version is matched as a pattern of three numbers, so a new release does not break
        // the test.
        if (f.version)
            EXPECT_TRUE(std::regex_match(e.ausgabe, std::regex("Kavoskop [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << e.ausgabe;
        else
            EXPECT_EQ(e.ausgabe, hilfe);
    }
    EXPECT_FALSE(std::filesystem::exists(ordner / "einstellungen")) << "no settings without a window";
}

// A bad switch changes nothing on standard output and adds its one warning
// line on standard error.
TEST(Programm, WarnungenAufDerFehlerausgabe) {
    const test::TempOrdner ordner;
    test::schreibeSerie(serie(0, 899), ordner / "dvt");
    const QStringList laden{"--oeffne", "dvt", "--beenden"};
    const Ergebnis ohne = starte(ordner, laden);
    // An assertion that ends the test, because every case below is compared with this output.
    ASSERT_EQ(ohne.ausgabe, normal);
    EXPECT_EQ(ohne.status, 0);
    // Not even Qt's own lines: standard error holds only the program's warnings.
    EXPECT_EQ(ohne.fehler, "");

    // Begins in the middle of the bracket: each case supplies the opening and the number word,
    // such as "(zwei", before it.
    const std::string zahlen = " Zahlen, durch Kommas getrennt, Dezimalpunkt, ohne Leerzeichen); der Schalter wird übergangen.";
    // Begins with the closing quotation mark, so a case only puts the opening mark and its switch
    // in front.
    const std::string gpu = "“ braucht die Grafikkarte, die hier nicht benutzt wird (--ohne-metal, keine Anzeige oder zu "
                            "wenig Grafikspeicher).";
    struct Fall {
        QStringList schalter;
        std::string warnung;
    };
    const std::vector<Fall> faelle{
        {{"--bilder", "x.png"}, "Unbekannter Schalter „--bilder“ wird übergangen."},
        {{"--markieren", "1200, 3000"}, "„--markieren 1200, 3000“: erwartet LO,HI (zwei" + zahlen},
        {{"--punkt", "50,50"}, "„--punkt 50,50“: erwartet X,Y,Z (drei" + zahlen},
        {{"--drehung", "30;20"}, "„--drehung 30;20“: erwartet GIER,NICK (zwei" + zahlen},
        {{"--messung", "1,2,3,4,5,x"}, "„--messung 1,2,3,4,5,x“: erwartet X1,Y1,Z1,X2,Y2,Z2 (sechs" + zahlen},
        {{"--schwelle"}, "Bei „--schwelle“ fehlt der Wert, erwartet W (eine Zahl, Dezimalpunkt, ohne Leerzeichen); "
                         "der Schalter wird übergangen."},
        {{"--bild", "ebenen.jpg"}, "„--bild ebenen.jpg“: erwartet einen Dateinamen auf .png; der Schalter wird "
                                   "übergangen."},
        {{"--rohschicht", "3:s.RAW"}, "„--rohschicht 3:s.RAW“: erwartet Z:DATEI.raw mit einer ganzen Schichtnummer Z "
                                      "ab 0; der Schalter wird übergangen."},
        {{"--rohschicht", "30:s.raw"}, "„--rohschicht“: Schicht 30 gibt es nicht, das Volumen hat 30 Schichten (0 bis "
                                       "29); der Schalter wird übergangen."},
        {{"--scanpunkte", "1,2,3;4,5,6;7,8,9;1,1,1", "--dvtpunkte", "1,2,3;4,5,6;7,8,9"},
         "„--scanpunkte“ hat 4 Punkte, „--dvtpunkte“ 3; zum Einpassen gehören gleich viele."},
        {{"--ohne-metal", "--markieren", "500,1500", "--saat", "50,50,50"}, "„--saat" + gpu},
        {{"--stl", "gebiet.stl"}, "„--stl“ wirkt nur mit „--markieren“ und wird übergangen."},
        {{"--ohne-metal", "--scan", "zahn.stl"}, "„--scan" + gpu},
        {{"--ohne-metal", "--ansicht", "ansicht.png"}, "„--ansicht" + gpu},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.schalter.join(' ').toStdString());
        // The switches under test go last. "--schwelle" without a value must be the final
        // argument, or the next one would stand where its value belongs.
        const Ergebnis e = starte(ordner, laden + f.schalter);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.ausgabe, ohne.ausgabe);
        // The exact comparison also proves that there is just one warning, even where a case
        // passes several switches.
        EXPECT_EQ(e.fehler, "Kavoskop: " + f.warnung + "\n");
    }
    // All cases share one folder, so a single look after the loop covers the refused files.
    EXPECT_FALSE(std::filesystem::exists(ordner / "s.raw"));
    EXPECT_FALSE(std::filesystem::exists(ordner / "ansicht.png"));
}

// On a pseudo-terminal (made by script) the load shows its name and
// percentage in place and erases it before the report; into a pipe nothing
// of it is written.
TEST(Programm, FortschrittNurAufEinemTerminal) {
    const test::TempOrdner ordner;
    test::schreibeSerie(serie(0, 899), ordner / "dvt");

    QProcess prozess;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // Without these variables the run under script has no display either.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) umgebung.remove(name);
    // Keeps the settings in the temporary folder, away from those of the person running the test.
    umgebung.insert("XDG_CONFIG_HOME", QString::fromStdString((ordner / "einstellungen").string()));
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(QString::fromStdString(ordner.pfad().string()));
    // With -e, script passes on the exit status of the program, which the check of exitCode below
    // relies on. The command goes through a shell, so the quotes hold a program path with spaces
    // together.
    prozess.start("script", {"-q", "-e", "-c", QStringLiteral("'%1' --oeffne dvt --beenden").arg(KAVOSKOP_PROGRAMM),
                             "terminal.txt"});
    // This also fails when script could not be started at all.
    ASSERT_TRUE(prozess.waitForFinished(60000)) << "script did not end";
    EXPECT_EQ(prozess.exitCode(), 0) << prozess.readAllStandardError().toStdString();
    std::ifstream datei(ordner / "terminal.txt", std::ios::binary);
    const std::string terminal{std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
    // The carriage return goes back to the start of the line and the sequence ESC [K clears what
    // is left to the right, so a shorter text leaves no remains of a longer one.
    EXPECT_TRUE(std::regex_search(terminal, std::regex("\rDVT wird geladen [0-9]+ %\x1b\\[K"))) << terminal;
    // Erased before the report's first line (Qt may write its own lines in between).
    const auto bericht = terminal.find("Volumen 4 x 4 x 30, ");
    ASSERT_NE(bericht, std::string::npos) << terminal;
    // Searches backwards from the report for the last erase that follows a carriage return
    // directly. A progress line cannot match, since its text stands between the two.
    const auto geloescht = terminal.rfind("\r\x1b[K", bericht);
    ASSERT_NE(geloescht, std::string::npos) << terminal;
    // The last percentage has to come before that erase, so no progress is drawn again between
    // erasing and reporting. If no percentage were found, npos, the largest value, would fail the
    // comparison too.
    EXPECT_LT(terminal.rfind(" %\x1b[K", bericht), geloescht) << terminal;

    const Ergebnis rohr = starte(ordner, {"--oeffne", "dvt", "--beenden"});
    EXPECT_EQ(rohr.ausgabe, normal);
    EXPECT_EQ(rohr.fehler.find("wird geladen"), std::string::npos) << rohr.fehler;
    // The carriage return is checked separately, because a bare erase would leave one behind
    // without any progress text.
    EXPECT_EQ(rohr.fehler.find('\r'), std::string::npos) << rohr.fehler;
}

}  // namespace
}  // namespace kavoskop
