// JPEG Lossless decoding, checked against DCMTK and GDCM and against streams
// built or damaged here on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "dekoder_hilfe.hpp"
#include "dicom/dekodierung.hpp"
#include "dicom/dicom_datei.hpp"
#include "dicom/dicom_fehler.hpp"
#include "hilfen.hpp"
#include "jpeg_kodierer.hpp"

namespace kavoskop {
namespace {

using test::alsSamples;
using test::kodiereJPEGLossless;
using test::JpegParameter;

constexpr int kBreite = 64;
constexpr int kHoehe = 48;

std::vector<uint16_t> maskiert(std::vector<uint16_t> samples, int bits) {
    for (auto& s : samples) s = uint16_t(s & ((1u << bits) - 1));
    return samples;
}

std::optional<std::vector<uint16_t>> dekodiere(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe) {
    auto bytes = dekodiereJPEGLossless(daten, breite, hoehe);
    if (!bytes) return std::nullopt;
    EXPECT_EQ(bytes->size(), size_t(breite * hoehe * 2));
    return alsSamples(*bytes);
}

// Deterministic test image: smooth areas, edges and noise, values below 2^bits.
std::vector<uint16_t> testbild(int breite, int hoehe, int bits, unsigned saat) {
    std::mt19937 zufall(saat);
    std::vector<uint16_t> bild(size_t(breite) * size_t(hoehe));
    const uint32_t maske = (1u << bits) - 1;
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x) {
            uint32_t wert = (x < breite / 2 ? 300u * uint32_t(y) : maske - 17u * uint32_t(x)) + static_cast<uint32_t>(zufall() % 64);
            if (y == 1) wert = static_cast<uint32_t>(zufall());
            bild[size_t(y) * size_t(breite) + size_t(x)] = uint16_t(wert & maske);
        }
    return bild;
}

// Offset of the first marker FF `marker` in a stream's headers.
size_t finde(const std::vector<uint8_t>& strom, uint8_t marker) {
    for (size_t i = 0; i + 1 < strom.size(); ++i)
        if (strom[i] == 0xFF && strom[i + 1] == marker) return i;
    ADD_FAILURE() << "Marker fehlt: " << int(marker);
    return 0;
}

struct Quelle {
    const char* name;
    int gespeichert;
    int vorzeichen;
};
constexpr Quelle kQuellen[] = {{"u16", 16, 0}, {"s16", 16, 1}, {"u12", 12, 0}, {"s12", 12, 1}};

// Every lossless form DCMTK writes (both transfer syntaxes, all predictors,
// point transforms, several fragments per frame), decoded bit for bit like
// DCMTK's own decoder, for signed and unsigned samples of 12 and 16 bits.
TEST(JPEGLossless, GleichDcmdjpeg) {
    struct Variante {
        const char* name;
        const char* optionen;
        int punkt;
    };
    const Variante varianten[] = {
        {"e1", "+e1", 0},          {"sv1", "+el +sv 1", 0},        {"sv2", "+el +sv 2", 0},
        {"sv3", "+el +sv 3", 0},   {"sv4", "+el +sv 4", 0},        {"sv5", "+el +sv 5", 0},
        {"sv6", "+el +sv 6", 0},   {"sv7", "+el +sv 7", 0},        {"pt1", "+el +sv 1 +pt 1", 1},
        {"pt3", "+el +sv 7 +pt 3", 3}, {"fs1", "+e1 +fs 1", 0},
    };
    test::TempOrdner ordner;
    std::vector<std::vector<uint16_t>> originale;
    for (const auto& q : kQuellen)
        originale.push_back(maskiert(alsSamples(test::schreibeQuelle(ordner / (std::string(q.name) + ".dcm"), 16,
                                                                     q.gespeichert, q.vorzeichen, kBreite, kHoehe,
                                                                     unsigned(q.gespeichert + q.vorzeichen))),
                                     q.gespeichert));
    std::vector<std::string> befehle;
    std::vector<std::vector<std::string>> auspacken;
    for (const auto& q : kQuellen)
        for (const auto& v : varianten) {
            const auto quelle = (ordner / q.name).string() + ".dcm";
            const auto jpeg = (ordner / q.name).string() + "." + v.name + ".dcm";
            befehle.push_back(std::string("dcmcjpeg ") + v.optionen + " '" + quelle + "' '" + jpeg + "' && dcmdjpeg '" +
                              jpeg + "' '" + jpeg + ".d.dcm'");
            auspacken.push_back({"fragmente", jpeg, jpeg + ".jls"});
            auspacken.push_back({"pixel", jpeg + ".d.dcm", jpeg + ".d.roh"});
        }
    ASSERT_TRUE(test::fuehreAus(befehle, ordner.pfad()));
    ASSERT_TRUE(test::fixtures(auspacken));

    for (size_t k = 0; k < std::size(kQuellen); ++k) {
        const auto& q = kQuellen[k];
        for (const auto& v : varianten) {
            SCOPED_TRACE(std::string(q.name) + " " + v.optionen);
            const auto jpeg = (ordner / q.name).string() + "." + v.name + ".dcm";
            const auto strom = test::liesDatei(jpeg + ".jls");
            const auto fragmente = test::liesDatei(jpeg + ".jls.anzahl");
            EXPECT_EQ(std::string(fragmente.begin(), fragmente.end()) != "1", std::string(v.name) == "fs1");
            const auto erwartet = maskiert(alsSamples(test::liesDatei(jpeg + ".d.roh")), q.gespeichert);
            const auto ergebnis = dekodiere(strom, kBreite, kHoehe);
            ASSERT_TRUE(ergebnis);
            EXPECT_EQ(maskiert(*ergebnis, q.gespeichert), erwartet);
            if (v.punkt == 0) {
                EXPECT_EQ(maskiert(*ergebnis, q.gespeichert), originale[k]);
            }
        }
    }
}

// GDCM's lossless JPEG writer, checked against the uncompressed source.
TEST(JPEGLossless, GdcmconvGleichQuelle) {
    test::TempOrdner ordner;
    std::vector<std::vector<std::string>> jobs;
    std::vector<std::vector<uint16_t>> originale;
    for (const auto& q : kQuellen) {
        const auto quelle = (ordner / q.name).string() + ".dcm";
        originale.push_back(maskiert(alsSamples(test::schreibeQuelle(quelle, 16, q.gespeichert, q.vorzeichen, kBreite,
                                                                     kHoehe, unsigned(40 + q.gespeichert))),
                                     q.gespeichert));
        ASSERT_TRUE(test::fuehreAus("gdcmconv --jpeg '" + quelle + "' '" + quelle + ".jpg.dcm'"));
        jobs.push_back({"fragmente", quelle + ".jpg.dcm", quelle + ".jls"});
    }
    ASSERT_TRUE(test::fixtures(jobs));
    for (size_t k = 0; k < std::size(kQuellen); ++k) {
        SCOPED_TRACE(kQuellen[k].name);
        const auto quelle = (ordner / kQuellen[k].name).string() + ".dcm";
        const auto ergebnis = dekodiere(test::liesDatei(quelle + ".jls"), kBreite, kHoehe);
        ASSERT_TRUE(ergebnis);
        EXPECT_EQ(maskiert(*ergebnis, kQuellen[k].gespeichert), originale[k]);
    }
}

// Restart intervals of one and of three rows: every interval starts like a
// first row; an interval that is not a whole number of rows is refused.
TEST(JPEGLossless, Restartintervalle) {
    const int breite = 13, hoehe = 9;
    for (int bits : {12, 16})
        for (int zeilen : {1, 3})
            for (int vorhersage = 1; vorhersage <= 7; ++vorhersage) {
                SCOPED_TRACE(testing::Message() << bits << " Bit, " << zeilen << " Zeilen, Vorhersage " << vorhersage);
                const auto bild = testbild(breite, hoehe, bits, unsigned(vorhersage));
                JpegParameter p{.praezision = bits, .vorhersage = vorhersage, .intervall = zeilen * breite};
                const auto strom = kodiereJPEGLossless(bild, breite, hoehe, p);
                size_t marker = 0;
                for (size_t i = 0; i + 1 < strom.size(); ++i) marker += strom[i] == 0xFF && (strom[i + 1] & 0xF8) == 0xD0;
                ASSERT_EQ(marker, size_t((hoehe - 1) / zeilen));
                EXPECT_EQ(dekodiere(strom, breite, hoehe), bild);
            }

    // One row per interval, so the decoded image is the same whatever the
    // predictor; the same rows decoded as one interval differ.
    const auto bild = testbild(breite, hoehe, 16, 99);
    auto strom = kodiereJPEGLossless(bild, breite, hoehe, {.intervall = breite});
    const size_t dri = finde(strom, 0xDD);
    for (int falsch : {breite + 1, breite / 2, 2 * breite - 1}) {
        auto kaputt = strom;
        kaputt[dri + 4] = uint8_t(falsch >> 8);
        kaputt[dri + 5] = uint8_t(falsch);
        EXPECT_FALSE(dekodiereJPEGLossless(kaputt, breite, hoehe)) << falsch;
    }
    // Data of the first interval cut short: the decoder runs into the RST
    // marker and must refuse rather than fill the row with zeros.
    const size_t rst = finde(strom, 0xD0);
    auto kurz = strom;
    kurz.erase(kurz.begin() + long(rst) - 3, kurz.begin() + long(rst));
    EXPECT_FALSE(dekodiereJPEGLossless(kurz, breite, hoehe));
}

// Hand-built scans whose result is known without any encoder: category 16
// reads no extra bits; a point transform scales the result and the start
// value 2^(P-Al-1).
TEST(JPEGLossless, KategorieSechzehnUndPunkttransformation) {
    auto strom = [](int praezision, int al, std::vector<uint8_t> dht, std::vector<uint8_t> daten, int breite, int hoehe) {
        std::vector<uint8_t> s{0xFF, 0xD8, 0xFF, 0xC3, 0, 11, uint8_t(praezision), 0, uint8_t(hoehe), 0,
                               uint8_t(breite), 1, 1, 0x11, 0, 0xFF, 0xC4, 0, uint8_t(2 + dht.size())};
        s.insert(s.end(), dht.begin(), dht.end());
        s.insert(s.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 0, uint8_t(al)});
        s.insert(s.end(), daten.begin(), daten.end());
        s.insert(s.end(), {0xFF, 0xD9});
        return s;
    };
    // Codes: category 0 = "0", category 16 = "10". Two samples "10" "10",
    // padded with 1s: 1010 1111.
    const std::vector<uint8_t> dht16{0x00, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    EXPECT_EQ(dekodiere(strom(16, 0, dht16, {0xAF}, 2, 1), 2, 1), (std::vector<uint16_t>{0, 32768}));
    // Only category 0 = "0": every difference is 0, so every sample is the
    // start value, 2^(12-2-1) = 512, shifted back by Al = 2.
    const std::vector<uint8_t> dht0{0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dekodiere(strom(12, 2, dht0, {0x03}, 3, 2), 3, 2), std::vector<uint16_t>(6, 2048));
    EXPECT_EQ(dekodiere(strom(16, 0, dht0, {0x03}, 3, 2), 3, 2), std::vector<uint16_t>(6, 32768));
    // A code the table does not define ("1") is refused.
    EXPECT_FALSE(dekodiereJPEGLossless(strom(16, 0, dht0, {0xFF, 0x00}, 2, 1), 2, 1));
}

// Every prefix of a real stream is refused up to its end-of-image marker;
// the marker itself is not needed. Behind the scan data at most 16 bytes
// (the end-of-image marker included) may follow.
TEST(JPEGLossless, PraefixeUndAnhang) {
    test::TempOrdner ordner;
    const auto quelle = (ordner / "q.dcm").string();
    test::schreibeQuelle(quelle, 16, 16, true, 24, 16, 5);
    ASSERT_TRUE(test::fuehreAus("dcmcjpeg +e1 '" + quelle + "' '" + quelle + ".j.dcm'"));
    ASSERT_TRUE(test::fixtures({{"fragmente", quelle + ".j.dcm", quelle + ".jls"}}));
    auto strom = test::liesDatei(quelle + ".jls");
    while (!strom.empty() && strom.back() == 0x00) strom.pop_back();  // even-length padding of the fragment
    ASSERT_GE(strom.size(), 2u);
    ASSERT_EQ(strom[strom.size() - 2], 0xFF);
    ASSERT_EQ(strom.back(), 0xD9);
    const auto voll = dekodiere(strom, 24, 16);
    ASSERT_TRUE(voll);
    for (size_t n = 0; n < strom.size() - 2; ++n)
        EXPECT_FALSE(dekodiereJPEGLossless(std::span(strom).first(n), 24, 16)) << n << " Bytes";
    EXPECT_EQ(dekodiere(std::span(strom).first(strom.size() - 2), 24, 16), voll);

    for (int anhang : {14, 15, 200}) {
        auto mehr = strom;
        mehr.insert(mehr.end(), size_t(anhang), uint8_t(0x5A));
        if (anhang <= 14)
            EXPECT_EQ(dekodiere(mehr, 24, 16), voll) << anhang;
        else
            EXPECT_FALSE(dekodiereJPEGLossless(mehr, 24, 16)) << anhang;
    }
}

// Damaged headers and tables are refused; the undamaged stream and harmless
// additions (other segments, fill bytes, an AC table) are accepted.
TEST(JPEGLossless, KopfUndTabellen) {
    const int breite = 10, hoehe = 7;
    const auto bild = testbild(breite, hoehe, 12, 3);
    const auto basis = kodiereJPEGLossless(bild, breite, hoehe, {.praezision = 12, .vorhersage = 4, .intervall = 2 * breite});
    ASSERT_EQ(dekodiere(basis, breite, hoehe), bild);
    const size_t sof = finde(basis, 0xC3), dht = finde(basis, 0xC4), sos = finde(basis, 0xDA), dri = finde(basis, 0xDD);

    using Aenderung = std::function<void(std::vector<uint8_t>&)>;
    auto setze = [](size_t pos, uint8_t wert) { return Aenderung([=](std::vector<uint8_t>& s) { s[pos] = wert; }); };
    auto einfuegen = [](size_t pos, std::vector<uint8_t> bytes) {
        return Aenderung([=](std::vector<uint8_t>& s) { s.insert(s.begin() + long(pos), bytes.begin(), bytes.end()); });
    };
    const std::vector<uint8_t> ac{0xFF, 0xC4, 0, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0};
    struct Fall {
        const char* name;
        Aenderung aendern;
        bool gut;
    };
    const Fall faelle[] = {
        {"APP1, Kommentar und Füllbytes", einfuegen(sof, {0xFF, 0xE1, 0, 4, 1, 2, 0xFF, 0xFE, 0, 2, 0xFF, 0xFF}), true},
        {"AC-Tabelle wird übergangen", einfuegen(dht, ac), true},
        {"kein SOI", setze(1, 0xD9), false},
        {"EOI vor dem Scan", einfuegen(sos, {0xFF, 0xD9}), false},
        {"Baseline-Rahmen", setze(sof + 1, 0xC0), false},
        {"arithmetischer Rahmen", setze(sof + 1, 0xCB), false},
        {"JPEG-LS", setze(sof + 1, 0xF7), false},
        {"drei Komponenten", setze(sof + 9, 3), false},
        {"Rahmenkopf zu kurz", setze(sof + 3, 10), false},
        {"Präzision 1", setze(sof + 4, 1), false},
        {"Präzision 17", setze(sof + 4, 17), false},
        {"andere Zeilenzahl", setze(sof + 6, hoehe + 1), false},
        {"andere Spaltenzahl", setze(sof + 8, breite - 1), false},
        {"Tabelle 4", setze(dht + 4, 0x04), false},
        // Four codes of length 2 leave no room for the longer ones.
        {"Code-Raum überlaufen", [=](std::vector<uint8_t>& s) { s[dht + 6] = 4; s[dht + 7] = 0; }, false},
        {"Symbol 17", setze(dht + 21, 17), false},
        {"Symbole über das Segment hinaus", setze(dht + 20, uint8_t(basis[dht + 20] + 1)), false},
        {"Intervall kein Vielfaches der Zeile", setze(dri + 5, breite + 3), false},
        {"zwei Komponenten im Scan", setze(sos + 4, 2), false},
        {"Scankopf zu kurz", setze(sos + 3, 7), false},
        {"Tabelle 1 nicht definiert", setze(sos + 6, 0x10), false},
        {"Td/Ta über 63", setze(sos + 6, 0x40), false},
        {"Vorhersage 0", setze(sos + 7, 0), false},
        {"Vorhersage 8", setze(sos + 7, 8), false},
        {"Al gleich P", setze(sos + 9, 12), false},
        {"Scan ohne Rahmen", [=](std::vector<uint8_t>& s) { s.erase(s.begin() + long(sof), s.begin() + long(sof) + 13); }, false},
    };
    for (const auto& fall : faelle) {
        auto strom = basis;
        fall.aendern(strom);
        const auto ergebnis = dekodiere(strom, breite, hoehe);
        if (fall.gut)
            EXPECT_EQ(ergebnis, bild) << fall.name;
        else
            EXPECT_FALSE(ergebnis) << fall.name;
    }
    // The size the caller expects must match the frame.
    EXPECT_FALSE(dekodiereJPEGLossless(basis, breite + 1, hoehe));
    EXPECT_FALSE(dekodiereJPEGLossless(basis, breite, hoehe - 1));
    EXPECT_FALSE(dekodiereJPEGLossless(basis, 0, hoehe));
    EXPECT_FALSE(dekodiereJPEGLossless(std::span(basis).first(4), breite, hoehe));
}

// Through the file reader: a 16-bit file decodes to its source, an 8-bit
// one is refused with its own message.
TEST(JPEGLossless, ImLeser) {
    test::TempOrdner ordner;
    const auto pfad = [&](const char* name) { return (ordner / name).string(); };
    const auto original = test::schreibeQuelle(pfad("u16.dcm"), 16, 16, false, 20, 10, 8);
    test::schreibeQuelle(pfad("u8.dcm"), 8, 8, false, 20, 10, 8);
    ASSERT_TRUE(test::fuehreAus("dcmcjpeg +e1 '" + pfad("u16.dcm") + "' '" + pfad("u16.j.dcm") + "'"));
    ASSERT_TRUE(test::fuehreAus("dcmcjpeg +e1 '" + pfad("u8.dcm") + "' '" + pfad("u8.j.dcm") + "'"));
    const auto schicht = liesDicom(pfad("u16.j.dcm"));
    ASSERT_TRUE(schicht);
    EXPECT_EQ(test::kopieVon(schicht->pixel), original);
    try {
        liesDicom(pfad("u8.j.dcm"));
        ADD_FAILURE() << "8-Bit-JPEG gelesen";
    } catch (const DicomFehler& f) {
        EXPECT_STREQ(f.what(), "Dieses DVT ist in einem Format gespeichert, das der Viewer nicht liest (JPEG Lossless "
                               "mit 8 Bit). Bitte in der Röntgensoftware als unkomprimiertes DICOM exportieren.");
    }
}

}  // namespace
}  // namespace kavoskop
