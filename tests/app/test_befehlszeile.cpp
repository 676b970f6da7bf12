// Reading switch values and formatting report values.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ausgabe.hpp"
#include "model/befehlszeile.hpp"

namespace kavoskop {
namespace {

Befehlszeile mit(const std::string& schalter, const std::string& wert) {
    return Befehlszeile({"kavoskop", schalter, wert, "--beenden"});
}

TEST(Befehlszeile, WertNimmtDasArgumentNachDemErstenVorkommen) {
    const Befehlszeile a({"kavoskop", "--oeffne", "a", "--oeffne", "b", "--schwelle"});
    EXPECT_EQ(a.wert("--oeffne"), "a");
    EXPECT_EQ(a.wert("--schwelle"), std::nullopt) << "last argument has no value";
    EXPECT_EQ(a.wert("--punkt"), std::nullopt);
    EXPECT_EQ(a.wert("--Oeffne"), std::nullopt) << "case matters";
    // The program path is no switch.
    EXPECT_FALSE(Befehlszeile({"--beenden"}).hat("--beenden"));
    EXPECT_TRUE(a.hat("--schwelle"));
}

TEST(Befehlszeile, Zahlen) {
    struct Fall {
        std::string wert;
        std::size_t anzahl;
        std::optional<std::vector<double>> erwartet;
    };
    const std::vector<Fall> faelle{
        {"10,20", 3, std::nullopt},
        {"10,,20,30", 3, std::vector<double>{10, 20, 30}},
        {"10,x,20,30", 3, std::vector<double>{10, 20, 30}},
        {"10,nan,20", 3, std::nullopt},
        {"10,inf,20", 3, std::nullopt},
        {"1e400,1,2", 3, std::nullopt},  // reads as infinity, not as a dropped piece
        {"1, 2,3", 3, std::nullopt},     // " 2" is dropped
        {"-5.5,+2,1e2", 3, std::vector<double>{-5.5, 2, 100}},
        {",,0.25,", 1, std::vector<double>{0.25}},
        {"0x10", 1, std::vector<double>{16}},
        {"1,5", 1, std::nullopt},        // no decimal comma
        {"", 1, std::nullopt},
    };
    for (const Fall& f : faelle) EXPECT_EQ(mit("--punkt", f.wert).zahlen("--punkt", f.anzahl), f.erwartet) << f.wert;
    EXPECT_EQ(Befehlszeile({"kavoskop", "--punkt"}).zahlen("--punkt", 0), std::nullopt);
}

TEST(Befehlszeile, Punktliste) {
    using L = std::vector<glm::vec3>;
    struct Fall {
        std::string wert;
        std::optional<L> erwartet;
    };
    const std::vector<Fall> faelle{
        {"1,2,3;4,5,6;7,8,9", L{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {";1,2,3;;4,5,6;7,8,9.5;", L{{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}}},
        {"1,2,3;4,5,6", std::nullopt},                      // two points
        {"1,2,3;4,5,6;7,8", std::nullopt},                  // a point with two coordinates
        {"1,2,3;4,5,6;7,8,9,10", std::nullopt},
        {"1,2,3;4,5,6;7,x,8,9", L{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},  // unreadable piece dropped
        {"1,2,3;4,5,6;7,8,nan", std::nullopt},
        {"1,2,3;4,5,6;7,8,1e39", std::nullopt},             // beyond float range
        {"1,1,1;2,2,2;3,3,3;4,4,4;5,5,5;6,6,6;7,7,7;8,8,8", L{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4},
                                                             {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}}},
        {"1,1,1;2,2,2;3,3,3;4,4,4;5,5,5;6,6,6;7,7,7;8,8,8;9,9,9", std::nullopt},  // nine points
    };
    for (const Fall& f : faelle) EXPECT_EQ(mit("--scanpunkte", f.wert).punktliste("--scanpunkte"), f.erwartet) << f.wert;
}

TEST(Befehlszeile, Anteil) {
    struct Fall {
        int64_t n;
        double prozent;
        int64_t erwartet;
    };
    for (const Fall& f : {Fall{512, 100, 511}, Fall{512, 50, 256}, Fall{512, -5, 0}, Fall{512, 0, 0},
                          Fall{512, 250, 511}, Fall{3, 66.7, 2}, Fall{3, 66.6, 1}, Fall{1, 100, 0}, Fall{0, 50, 0}})
        EXPECT_EQ(anteil(f.n, f.prozent), f.erwartet) << f.n << " " << f.prozent;
}

TEST(Befehlszeile, PfadeUndSchalterTrennenWerteAb) {
    const Befehlszeile a({"kavoskop", "--schwelle", "-500", "erster", "--beenden", "--oeffne", "ordner", "zweiter",
                          "--projektion", "--unbekannt", "dritter", "-h"});
    EXPECT_EQ(a.pfade(), (std::vector<std::string>{"erster", "zweiter", "dritter"}));
    EXPECT_EQ(a.schalter(), (std::vector<std::string>{"--schwelle", "--beenden", "--oeffne", "--projektion",
                                                      "--unbekannt", "-h"}));
}

TEST(Befehlszeile, DateiUndRohschicht) {
    EXPECT_EQ(mit("--scan", "a.PLY").datei("--scan"), "a.PLY");
    EXPECT_EQ(mit("--scan", "a.Stl").datei("--scan"), "a.Stl");
    EXPECT_EQ(mit("--scan", "a.obj").datei("--scan"), std::nullopt);
    EXPECT_EQ(mit("--bild", ".png").datei("--bild"), ".png");
    EXPECT_EQ(mit("--bild", "png").datei("--bild"), std::nullopt);
    EXPECT_EQ(Befehlszeile({"kavoskop", "--bild"}).datei("--bild"), std::nullopt);

    struct Fall {
        std::string wert;
        std::optional<int64_t> z;
    };
    for (const Fall& f : {Fall{"3:s.raw", 3}, Fall{"+3:s.raw", 3}, Fall{":3::s.raw", 3}, Fall{"3:s.RAW", {}},
                          Fall{"-1:s.raw", {}}, Fall{"1.0:s.raw", {}}, Fall{"1:a:s.raw", {}}, Fall{"1", {}}}) {
        const auto roh = mit("--rohschicht", f.wert).rohschicht();
        EXPECT_EQ(roh ? std::optional<int64_t>(roh->z) : std::nullopt, f.z) << f.wert;
        if (roh) {
            EXPECT_EQ(roh->pfad, "s.raw");
        }
    }
}

// The table is the one list of switches: the help text shows every entry,
// the sources read no switch it lacks, and the README carries its rows.
TEST(Schalter, TabelleHilfeQuellenUndReadme) {
    const std::string hilfe = hilfeText();
    std::set<std::string> namen;
    for (const Schalter& s : schalterTabelle()) {
        EXPECT_TRUE(namen.insert(std::string(s.name)).second) << s.name;
        EXPECT_NE(hilfe.find("  " + std::string(s.name)), std::string::npos) << s.name;
        EXPECT_EQ(findeSchalter(s.name), &s);
        for (std::string_view auch : teile(s.auch, ' ')) {
            EXPECT_NE(hilfe.find(std::string(auch)), std::string::npos) << auch;
            EXPECT_EQ(findeSchalter(auch), &s);
        }
        EXPECT_EQ(s.art == Wertart::datei, !s.endungen.empty()) << s.name;
        EXPECT_EQ(s.art == Wertart::keiner, s.form.empty()) << s.name;
    }
    EXPECT_EQ(findeSchalter("--Beenden"), nullptr);

    const std::filesystem::path quelle(KAVOSKOP_QUELLE);
    const std::regex schalterText(R"re("(--?[a-z][a-z0-9-]*)")re");
    std::size_t gelesen = 0;
    for (const auto& eintrag : std::filesystem::recursive_directory_iterator(quelle / "src")) {
        if (!eintrag.is_regular_file()) continue;
        std::ifstream datei(eintrag.path());
        const std::string text{std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
        for (std::sregex_iterator it(text.begin(), text.end(), schalterText), ende; it != ende; ++it) {
            ++gelesen;
            EXPECT_NE(findeSchalter((*it)[1].str()), nullptr)
                << (*it)[1].str() << " in " << eintrag.path() << " fehlt in der Schaltertabelle";
        }
    }
    EXPECT_GT(gelesen, 20u) << "the sources were not found under " << quelle;

    std::ifstream readme(quelle / "README.md");
    const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    const std::string anfang = "<!-- Schaltertabelle: gleich dem Text von \"kavoskop --hilfe\"; ein Test vergleicht beide. -->\n";
    const std::string ende = "<!-- Ende der Schaltertabelle -->";
    const auto a = text.find(anfang), e = text.find(ende);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(e, std::string::npos);
    EXPECT_EQ(text.substr(a + anfang.size(), e - a - anfang.size()), schalterMarkdown())
        << "README.md: replace the switch table with the text above";
}

TEST(Schalter, Warnungen) {
    struct Fall {
        std::vector<std::string> argumente;
        std::vector<std::string> erwartet;
    };
    const std::string zahlen2 = "(zwei Zahlen, durch Kommas getrennt, Dezimalpunkt, ohne Leerzeichen)";
    const std::vector<Fall> faelle{
        {{"--oeffne", "dvt", "--beenden", "--punkt", "10,,20,30", "--scan", "a.ply", "dvt2"}, {}},
        {{"--bilder", "x.png", "--Beenden", "-style"},
         {"Unbekannter Schalter „--bilder“ wird übergangen.", "Unbekannter Schalter „--Beenden“ wird übergangen."}},
        {{"--markieren", "1200, 3000"},
         {"„--markieren 1200, 3000“: erwartet LO,HI " + zahlen2 + "; der Schalter wird übergangen."}},
        {{"--beenden", "--drehung"},
         {"Bei „--drehung“ fehlt der Wert, erwartet GIER,NICK " + zahlen2 + "; der Schalter wird übergangen."}},
        {{"--oeffne"}, {"Bei „--oeffne“ fehlt der Wert, erwartet einen Pfad; der Schalter wird übergangen."}},
        {{"--scan", "zahn.obj"},
         {"„--scan zahn.obj“: erwartet einen Dateinamen auf .stl oder .ply; der Schalter wird übergangen."}},
        {{"--rohschicht", "3:s.RAW"},
         {"„--rohschicht 3:s.RAW“: erwartet Z:DATEI.raw mit einer ganzen Schichtnummer Z ab 0; der Schalter wird "
          "übergangen."}},
        {{"--schwelle", "nan"},
         {"„--schwelle nan“: erwartet W (eine Zahl, Dezimalpunkt, ohne Leerzeichen); der Schalter wird übergangen."}},
        {{"--scanpunkte", "1,2,3;4,5,6", "--dvtpunkte", "1,2,3;4,5,6;7,8,9"},
         {"„--scanpunkte 1,2,3;4,5,6“: erwartet X,Y,Z;X,Y,Z;… (3 bis 8 Punkte aus je drei Zahlen, Punkte durch "
          "Semikolons getrennt); der Schalter wird übergangen."}},
        {{"--scanpunkte", "1,2,3;4,5,6;7,8,9;1,1,1", "--dvtpunkte", "1,2,3;4,5,6;7,8,9"},
         {"„--scanpunkte“ hat 4 Punkte, „--dvtpunkte“ 3; zum Einpassen gehören gleich viele."}},
        {{"--dvtpunkte", "1,2,3;4,5,6;7,8,9"}, {"„--dvtpunkte“ wirkt nur mit „--scanpunkte“ und wird übergangen."}},
        {{"--saat", "1,2,3", "--stl", "a.stl", "--markieren", "1"},
         {"„--markieren 1“: erwartet LO,HI " + zahlen2 + "; der Schalter wird übergangen.",
          "„--saat“ wirkt nur mit „--markieren“ und wird übergangen.",
          "„--stl“ wirkt nur mit „--markieren“ und wird übergangen."}},
        {{"--saat", "1,2,3", "--stl", "a.stl", "--markieren", "1,2"}, {}},
    };
    for (const Fall& f : faelle) {
        std::vector<std::string> argumente{"kavoskop"};
        argumente.insert(argumente.end(), f.argumente.begin(), f.argumente.end());
        EXPECT_EQ(warnungen(Befehlszeile(argumente)), f.erwartet) << ::testing::PrintToString(f.argumente);
    }

    // The GPU switches, only where they would otherwise act.
    const Befehlszeile gpu({"kavoskop", "--saat", "1,2,3", "--scan", "a.stl", "--bild3d", "b.png", "--ansicht",
                            "c.jpg", "--drehfilm", "d.mp4", "--bild", "e.png"});
    std::vector<std::string> genannt;
    for (const std::string& w : gpuWarnungen(gpu)) genannt.push_back(w.substr(0, w.find("“") + 3));
    EXPECT_EQ(genannt, (std::vector<std::string>{"„--saat“", "„--scan“", "„--bild3d“", "„--drehfilm“"}));
    EXPECT_TRUE(gpuWarnungen(gpu).front().ends_with("braucht die Grafikkarte, die hier nicht benutzt wird "
                                                    "(--ohne-metal, keine Anzeige oder zu wenig Grafikspeicher)."));
}

TEST(Ausgabe, ZahlenInKuerzesterFormMitNachkommastelle) {
    EXPECT_EQ(zahlText(450.0), "450.0");
    EXPECT_EQ(zahlText(0.3), "0.3");
    EXPECT_EQ(zahlText(-5.0), "-5.0");
    EXPECT_EQ(zahlText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(zahlText(std::round(449.5)), "450.0");
    EXPECT_EQ(zahlText(std::round(-449.5)), "-450.0");
    EXPECT_EQ(zahlText(1e-05), "1e-05");
    EXPECT_EQ(zahlText(0.1f), "0.1") << "a float prints its own shortest form";
    EXPECT_EQ(zahlText(3.0f), "3.0");
    EXPECT_EQ(zahlText(int64_t{-512}), "-512");
    EXPECT_EQ(zahlText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(wahrText(false), "false");
    EXPECT_EQ(punktText(Punkt{128, 384, 200}), "Punkt(x: 128, y: 384, z: 200)");
    EXPECT_EQ(vektorText(glm::vec3(12.5f, 40.0f, -3.25f)), "SIMD3<Float>(12.5, 40.0, -3.25)");
    EXPECT_EQ(kommaText(12.34, 1), "12,3");
    EXPECT_EQ(kommaText(3.0, 2), "3,00");
}

}  // namespace
}  // namespace kavoskop
