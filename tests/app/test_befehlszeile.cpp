// Reading switch values and formatting report values.
#include <cmath>
#include <limits>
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

TEST(Befehlszeile, PfadeSindArgumenteOhneSchalterUndOhneWerte) {
    const Befehlszeile a({"kavoskop", "--schwelle", "-500", "erster", "--beenden", "--oeffne", "ordner", "zweiter",
                          "--projektion"});
    EXPECT_EQ(a.pfade(), (std::vector<std::string>{"erster", "zweiter"}));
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
