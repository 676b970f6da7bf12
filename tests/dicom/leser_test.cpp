#include "dicom/leser.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "dicom_schreiben.hpp"

namespace kavoskop {
namespace {

std::vector<uint8_t> bytes(std::string_view t) { return {t.begin(), t.end()}; }

TEST(Leser, TextSchneidetLeerzeichenUndNulAbUndErsetztUngueltigesUtf8) {
    struct Fall {
        std::string roh;
        std::string erwartet;
    } faelle[] = {
        {std::string("1.2.3\0", 6), "1.2.3"},
        {"  CT  ", "CT"},
        {std::string("\0 x \0", 5), "x"},
        {"M\xC3\xBCller", "M\xC3\xBCller"},        // valid UTF-8 stays
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},         // invalid byte -> U+FFFD
        {"a\xC3", "a\xEF\xBF\xBD"},                 // cut-off sequence
        {std::string("\0\0", 2), ""},
    };
    for (const auto& f : faelle) {
        auto b = bytes(f.roh);
        Leser l{b};
        EXPECT_EQ(l.text(0, b.size()), f.erwartet) << f.roh;
    }
    auto b = bytes("abcd");
    Leser l{b};
    EXPECT_EQ(l.text(2, 3), "");  // past the end
    EXPECT_EQ(l.text(0, 0), "");
    EXPECT_EQ(l.text(SIZE_MAX, 2), "");  // offset + length wraps
}

TEST(Leser, ZahlenTeilenAmBackslashUndLassenUnlesbaresWeg) {
    struct Fall {
        std::string roh;
        std::vector<double> erwartet;
    } faelle[] = {
        {"0.3\\abc\\0.4", {0.3, 0.4}},
        {" 120 ", {120}},
        {"-3", {-3}},
        {"+2.5e1\\\\1E-2 ", {25, 0.01}},
        {"1.5abc", {}},
        {"", {}},
        {std::string("7\0", 2), {7}},
    };
    for (const auto& f : faelle) {
        auto b = bytes(f.roh);
        Leser l{b};
        EXPECT_EQ(l.zahlen(0, b.size()), f.erwartet) << f.roh;
    }
}

TEST(Leser, KopfExplizitKurzLangUndImplizit) {
    DicomSchreiber e(true);
    const uint8_t un[6] = {1, 2, 3, 4, 5, 6};
    e.us(0x0028, 0x0010, 5).element(0x0009, 0x0010, "UN", un).kopf(0xFFFE, 0xE000, "", 0xFFFFFFFFu);
    Leser l{e.bytes()};
    auto k = l.kopf();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->gruppe, 0x0028);
    EXPECT_EQ(k->element, 0x0010);
    EXPECT_EQ(k->laenge, 2);
    EXPECT_EQ(l.pos, 8u);
    l.pos += 2;
    k = l.kopf();  // UN has reserved bytes and a 4-byte length
    ASSERT_TRUE(k);
    EXPECT_EQ(k->laenge, 6);
    EXPECT_EQ(l.pos, 22u);
    l.pos += 6;
    k = l.kopf();  // items are always read with the implicit layout
    ASSERT_TRUE(k);
    EXPECT_EQ(k->laenge, -1);

    DicomSchreiber i(false);
    i.ul(0x0010, 0x0020, 0xFFFFFFFFu);
    Leser li{i.bytes(), 0, false};
    k = li.kopf();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->laenge, 4);
    EXPECT_EQ(li.pos, 8u);

    // A 2-byte length FFFF is a length, never "undefined".
    DicomSchreiber kurz(true);
    kurz.kopf(0x0010, 0x0010, "LO", 0xFFFF);
    Leser lk{kurz.bytes()};
    EXPECT_EQ(lk.kopf()->laenge, 0xFFFF);

    // A long header with fewer than 12 bytes left yields nothing and keeps pos.
    std::vector<uint8_t> knapp(e.bytes().begin() + 10, e.bytes().begin() + 20);
    Leser lz{knapp};
    EXPECT_FALSE(lz.kopf());
    EXPECT_EQ(lz.pos, 0u);
}

// A sequence of undefined length with `tiefe` levels of nesting in total.
std::vector<uint8_t> verschachtelt(int tiefe) {
    DicomSchreiber d(true);
    d.sequenzAnfang(0x0009, 0x1000);
    for (int i = 1; i < tiefe; ++i) d.itemAnfang();
    d.us(0x0009, 0x0010, 1);
    for (int i = 1; i < tiefe; ++i) d.itemEnde();
    d.sequenzEnde();
    d.us(0x0028, 0x0010, 7);
    return d.bytes();
}

TEST(Leser, UeberspringeBis16EbenenUndNichtTiefer) {
    for (int tiefe : {1, 2, 16, 17}) {
        auto b = verschachtelt(tiefe);
        Leser l{b};
        auto k = l.kopf();
        ASSERT_EQ(k->laenge, -1);
        const bool ok = l.ueberspringe(0);
        EXPECT_EQ(ok, tiefe <= 16) << tiefe;
        if (ok) {
            auto danach = l.kopf();  // the element after the sequence
            ASSERT_TRUE(danach);
            EXPECT_EQ(danach->gruppe, 0x0028);
        }
    }
    // A sequence that never ends, and one with an item whose length leaves the data.
    DicomSchreiber offen(true);
    offen.sequenzAnfang(0x0009, 0x1000).itemAnfang().us(0x0009, 0x0010, 1);
    Leser l{offen.bytes()};
    l.kopf();
    EXPECT_FALSE(l.ueberspringe(0));
    DicomSchreiber lang(true);
    lang.sequenzAnfang(0x0009, 0x1000).kopf(0xFFFE, 0xE000, "", 0xFFFFFFF0u);
    Leser l2{lang.bytes()};
    l2.kopf();
    EXPECT_FALSE(l2.ueberspringe(0));
}

}  // namespace
}  // namespace kavoskop
