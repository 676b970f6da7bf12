/*
 * Checks what liesDicom makes of bytes and files: a slice record, nothing, or a DicomFehler whose
 * text is compared word for word. ergebnis folds these three outcomes into one string, so that a
 * test can be a table of inputs and expected strings. datei and gekapselt build 2 x 2 slices in
 * memory, with native and with fragmented pixel data, and take callbacks that add or spoil single
 * elements. The later tests sweep prefixes and random bytes and compare the fields with what
 * pydicom reads.
 */
#include "dicom/dicom_datei.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <sys/stat.h>

#include "dicom/dicom_fehler.hpp"
#include "dicom_schreiben.hpp"
#include "dekoder_hilfe.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

using test::TempOrdner;

// The messages are spelled out here, so a change of wording in the reader shows up as a failure.
// The first half also serves alone as a prefix, where a test accepts this message whatever format
// it names.
const std::string kKomprimiertA = "Dieses DVT ist in einem Format gespeichert, das der Viewer nicht liest (";
const std::string kKomprimiertB = "). Bitte in der Röntgensoftware als unkomprimiertes DICOM exportieren.";
std::string komprimiert(const std::string& name) { return kKomprimiertA + name + kKomprimiertB; }
std::string unvollstaendig(const std::string& datei) {
    return "Eine Datei ist unvollständig (" + datei +
           "). Vielleicht wurde sie nicht ganz kopiert oder aus OneDrive noch nicht ganz geladen.";
}
std::string beschaedigt(const std::string& datei) {
    return "Eine komprimierte Schicht ließ sich nicht entpacken (" + datei +
           "). Die Datei ist beschädigt oder unvollständig.";
}

// Outcome of reading bytes: "record", "none" or the error message.
std::string ergebnis(std::span<const uint8_t> b, std::string_view name = "x.dcm") {
    // Only DicomFehler is turned into text. Any other exception passes through to the caller,
    // which ZufaelligeUndVerdorbeneBytes needs to tell a foreign exception from a message of the
    // reader.
    try {
        return liesDicom(b, name) ? "record" : "none";
    } catch (const DicomFehler& f) {
        return f.what();
    }
}

// 2 x 2 slice, signed 16-bit; `elemente` adds (or overrides) elements before
// the pixel data; the pixel data holds `frames` frames.
std::vector<uint8_t> datei(const std::function<void(DicomSchreiber&)>& elemente, int frames = 1,
                           std::string ts = ts::explizit, bool explizit = true) {
    DicomSchreiber d(explizit);
    d.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2").text(0x0008, 0x0060, "CS", "CT");
    d.us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 2).us(0x0028, 0x0100, 16).us(0x0028, 0x0103, 1);
    // The callback runs after the standard elements, so writing one of their tags again puts a
    // second occurrence into the file. The tests count on the later one winning: Rows 2 followed
    // by Rows 3 is read as 3.
    if (elemente) elemente(d);
    // One frame is 2 x 2 samples of 2 bytes, so 8 bytes. The size follows `frames` alone, even
    // when the elements announce another number of frames or rows.
    std::vector<uint8_t> pixel(static_cast<std::size_t>(8 * frames));
    for (std::size_t i = 0; i < pixel.size(); ++i) pixel[i] = static_cast<uint8_t>(i);
    d.element(0x7FE0, 0x0010, "OW", pixel);
    return mitMeta(d.bytes(), ts);
}

TEST(LiesDicom, FelderInAllenKodierungen) {
    CTSchicht s = test::kleineSchicht(8, 8, -500);
    s.ipp = std::array<double, 3>{-10.5, 20, 33.25};
    s.iop = std::array<double, 6>{1, 0, 0, 0, -1, 0};
    s.dicke = 0.3;
    s.abstand = 0.25;
    s.instanz = 42;
    s.slope = 2;
    s.inter = -1024;
    s.gespeichert = 12;
    s.serie = "1.2.3.4.5";

    // Builds a file whose meta group holds only the version element: 128 zero bytes, DICM,
    // (0002,0001), then the data set. With no transfer syntax given, the reader has to tell
    // explicit from implicit VR by the data set itself.
    auto ohneSyntax = [](bool explizit, const CTSchicht& vorlage) {
        CTSchicht t = vorlage;
        t.explizit = explizit;
        t.meta = false;
        DicomSchreiber meta(true);
        const uint8_t version[2] = {0, 1};
        meta.element(0x0002, 0x0001, "OB", version);
        std::vector<uint8_t> b(128, 0);
        for (char c : std::string("DICM")) b.push_back(static_cast<uint8_t>(c));
        b.insert(b.end(), meta.bytes().begin(), meta.bytes().end());
        auto ds = ctSchicht(t);
        b.insert(b.end(), ds.begin(), ds.end());
        return b;
    };
    struct Fall {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    CTSchicht implizit = s, nackt = s, nacktImplizit = s;
    implizit.explizit = false;
    nackt.meta = false;
    nacktImplizit.meta = false;
    nacktImplizit.explizit = false;
    std::vector<Fall> faelle = {
        {"explizit", ctSchicht(s)},
        {"implizit", ctSchicht(implizit)},
        {"ohne Meta, explizit", ctSchicht(nackt)},
        {"ohne Meta, implizit", ctSchicht(nacktImplizit)},
        {"DICM ohne Syntax, explizit", ohneSyntax(true, s)},
        {"DICM ohne Syntax, implizit", ohneSyntax(false, s)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = liesDicom(f.bytes, "a.dcm");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rows, 8);
        EXPECT_EQ(r->cols, 8);
        EXPECT_EQ(r->bits, 16);
        EXPECT_EQ(r->gespeichert, 12);
        EXPECT_EQ(r->samples, 1);
        EXPECT_EQ(r->frames, 1);
        EXPECT_TRUE(r->vorzeichen);
        EXPECT_TRUE(r->hatInstanz);
        EXPECT_EQ(r->instanz, 42);
        EXPECT_EQ(r->slope, 2.0);
        EXPECT_EQ(r->inter, -1024.0);
        EXPECT_EQ(r->dicke, 0.3);
        EXPECT_EQ(r->abstand, 0.25);
        // Two different values, so swapped row and column spacing would fail.
        EXPECT_EQ(r->spacing, (std::vector<double>{0.5, 0.25}));
        EXPECT_EQ(r->ipp, (std::vector<double>{-10.5, 20, 33.25}));
        EXPECT_EQ(r->iop, (std::vector<double>{1, 0, 0, 0, -1, 0}));
        EXPECT_EQ(r->serie, "1.2.3.4.5");
        EXPECT_EQ(test::kopieVon(r->pixel), s.pixel);
    }
}

// Big-endian and deflated files written by DCMTK from a little-endian one
// whose sequences hold binary values (and a Rows value that must not be
// taken), with sequences of explicit and of undefined length: the same
// record. Cut short, they read like a cut-short little-endian file.
TEST(LiesDicom, BigEndianUndDeflateVonDcmtk) {
    TempOrdner t;
    const auto le = datei([](DicomSchreiber& d) {
        const uint8_t fd[8] = {0, 0, 0, 0, 0, 0x40, 0x8F, 0x40};  // 1000.0
        // The Rows value 77 and, one sequence deeper, the Columns value 99 would replace the real
        // 2 x 2 if the reader took elements from inside sequences.
        d.sequenzAnfang(0x0040, 0x0260).itemAnfang().text(0x0008, 0x0100, "SH", "x").us(0x0028, 0x0010, 77);
        d.sequenzAnfang(0x0040, 0xA730).itemAnfang().element(0x0018, 0x9087, "FD", fd).us(0x0028, 0x0011, 99);
        d.itemEnde().sequenzEnde().itemEnde().sequenzEnde();
        // These come after the sequences, so they are found only if the reader left the sequences
        // at the right place.
        d.text(0x0020, 0x0013, "IS", "7").zahlen(0x0020, 0x0032, "DS", std::vector<double>{1.5, -2, 300});
    });
    schreibeDatei(t / "le.dcm", le);
    const auto erwartet = liesDicom(std::filesystem::path(t / "le.dcm"));
    ASSERT_TRUE(erwartet);
    ASSERT_EQ(erwartet->rows, 2);
    // Options of dcmconv: +tb writes big endian and +td deflated, both with explicit VR; -e gives
    // the sequences undefined length, without it their length is written.
    const char* varianten[][2] = {
        {"be", "+tb"}, {"be-undefiniert", "+tb -e"}, {"deflate", "+td"}, {"deflate-undefiniert", "+td -e"}};
    for (const auto& v : varianten) {
        SCOPED_TRACE(v[0]);
        const auto ziel = t / (std::string(v[0]) + ".dcm");
        ASSERT_TRUE(test::fuehreAus(std::string("dcmconv ") + v[1] + " '" + (t / "le.dcm").string() + "' '" +
                                    ziel.string() + "'"));
        const auto r = liesDicom(ziel);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rows, 2);
        EXPECT_EQ(r->cols, 2);
        EXPECT_TRUE(r->vorzeichen);
        EXPECT_EQ(r->instanz, 7);
        EXPECT_EQ(r->ipp, erwartet->ipp);
        // The pixels match byte for byte for the big-endian files as well, so the record holds
        // their 16-bit samples in little-endian order too.
        EXPECT_EQ(test::kopieVon(r->pixel), test::kopieVon(erwartet->pixel));

        // Without the pixel data's last byte: a slice that is missing its
        // pixels, like the little-endian file cut the same way.
        auto bytes = test::liesDatei(ziel);
        if (std::string(v[0]).starts_with("be")) {
            bytes.pop_back();
            // liesDicomKopf still gives a record for the cut file and flags it as incomplete,
            // where liesDicom gives none for pixel data one byte short (see KeinDatensatz).
            const auto kopf = liesDicomKopf(bytes, "kurz.dcm");
            ASSERT_TRUE(kopf);
            EXPECT_TRUE(kopf->unvollstaendig);
        } else {
            // A deflate stream cut short inflates to a data set that ends
            // early.
            bytes.resize(bytes.size() - 20);
            const auto kopf = liesDicomKopf(bytes, "kurz.dcm");
            ASSERT_TRUE(kopf);
            EXPECT_TRUE(kopf->unvollstaendig);
        }
    }
}

TEST(LiesDicom, Wertregeln) {
    auto text = [](uint16_t g, uint16_t e, const char* vr, std::string w) {
        // Captured by value: the element is written only when datei calls the function, after the
        // arguments of text are gone.
        return [=](DicomSchreiber& d) { d.text(g, e, vr, w); };
    };
    struct Fall {
        const char* name;
        std::function<void(DicomSchreiber&)> elemente;
        std::function<void(const Schicht&)> pruefe;
    };
    // Each case adds at most one element to datei's slice. A frame count that is no number, below
    // 1 or as large as 1e9 falls back to 1, while 2.9 is cut to 2. A slope of 0, which would map
    // every sample to the same value, becomes 1. The unreadable part of a list is dropped and the
    // rest kept. The slope with a NUL passes its length 4, because a std::string made from the
    // literal alone would end before the NUL.
    std::vector<Fall> faelle = {
        {"Bilder 120 mit Leerzeichen", text(0x0028, 0x0008, "IS", " 120 "), [](auto& s) { EXPECT_EQ(s.frames, 120); }},
        {"Bilder 0", text(0x0028, 0x0008, "IS", "0"), [](auto& s) { EXPECT_EQ(s.frames, 1); }},
        {"Bilder -3", text(0x0028, 0x0008, "IS", "-3"), [](auto& s) { EXPECT_EQ(s.frames, 1); }},
        {"Bilder keine Zahl", text(0x0028, 0x0008, "IS", "abc"), [](auto& s) { EXPECT_EQ(s.frames, 1); }},
        {"Bilder 1e9", text(0x0028, 0x0008, "DS", "1e9"), [](auto& s) { EXPECT_EQ(s.frames, 1); }},
        {"Bilder 2.9", text(0x0028, 0x0008, "DS", "2.9"), [](auto& s) { EXPECT_EQ(s.frames, 2); }},
        {"Bildnummer leer", text(0x0020, 0x0013, "IS", ""),
         [](auto& s) {
             // An element that is present but empty counts as present, with the value 0; the next
             // case, without the element, leaves hatInstanz false.
             EXPECT_TRUE(s.hatInstanz);
             EXPECT_EQ(s.instanz, 0);
         }},
        {"ohne Bildnummer", nullptr,
         [](auto& s) {
             // What a slice without the optional elements gets: slope 1 and intercept 0 leave the
             // values as stored, and gespeichert 0 means that the file did not state it.
             EXPECT_FALSE(s.hatInstanz);
             EXPECT_EQ(s.slope, 1.0);
             EXPECT_EQ(s.inter, 0.0);
             EXPECT_EQ(s.gespeichert, 0);
             EXPECT_TRUE(s.ipp.empty());
         }},
        {"Steigung 0", text(0x0028, 0x1053, "DS", "0"), [](auto& s) { EXPECT_EQ(s.slope, 1.0); }},
        {"Steigung mit NUL", text(0x0028, 0x1053, "DS", std::string("0.5\0", 4)), [](auto& s) { EXPECT_EQ(s.slope, 0.5); }},
        {"UID mit NUL", text(0x0020, 0x000E, "UI", "1.2.3"), [](auto& s) { EXPECT_EQ(s.serie, "1.2.3"); }},
        {"Pixelabstand mit Unlesbarem", text(0x0028, 0x0030, "DS", "0.3\\abc\\0.4"),
         [](auto& s) { EXPECT_EQ(s.spacing, (std::vector<double>{0.3, 0.4})); }},
        {"Vorzeichen 2", [](DicomSchreiber& d) { d.us(0x0028, 0x0103, 2); }, [](auto& s) { EXPECT_FALSE(s.vorzeichen); }},
        {"Vorzeichen mit einem Byte",
         [](DicomSchreiber& d) {
             const uint8_t b[1] = {1};
             // Head and byte are written separately to get a length of exactly 1. datei has
             // already written this tag with 1 (signed), so the expected false shows that a later
             // value too short for a US replaces the earlier one rather than being passed over.
             d.kopf(0x0028, 0x0103, "US", 1).roh(b);
         },
         [](auto& s) { EXPECT_FALSE(s.vorzeichen); }},
        {"doppeltes Element: das letzte gilt", text(0x0020, 0x0013, "IS", "9"), [](auto& s) { EXPECT_EQ(s.instanz, 9); }},
        {"Bits als OB statt US (VR wird nicht verglichen)",
         [](DicomSchreiber& d) {
             // The tag (0028,0100) already stands in the file as 16; the bytes 8, 0 are the
             // little-endian 8 that replaces it.
             const uint8_t b[2] = {8, 0};
             d.element(0x0028, 0x0100, "OB", b);
         },
         [](auto& s) { EXPECT_EQ(s.bits, 8); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Pixel data for 120 frames, 960 bytes, so that the case announcing 120 frames has enough.
        // The cases that come out at 1 or 2 frames leave bytes over, which the reader accepts.
        auto r = liesDicom(datei(f.elemente, 120), "a.dcm");
        ASSERT_TRUE(r);
        f.pruefe(*r);
    }
    // A UID padded with a NUL, written by hand, compares without it.
    auto r = liesDicom(datei([](DicomSchreiber& d) {
        const char uid[] = "1.2.3\0";
        // Length 6 takes in the five characters and the NUL written in the literal; the literal's
        // own terminator stays out.
        d.element(0x0020, 0x000E, "UI", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(uid), 6));
    }), "a.dcm");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serie, "1.2.3");
}

TEST(LiesDicom, ElementeUebersprungen) {
    // An "UN" with a 4-byte length, a sequence of undefined length with
    // nested items of undefined length and one of defined length.
    auto b = datei([](DicomSchreiber& d) {
        // 70000 bytes do not fit a 16-bit length (at most 65535), so a reader that takes only two
        // length bytes lands inside this value.
        std::vector<uint8_t> un(70000, 0x28);  // looks like tags if misread
        d.element(0x0009, 0x1001, "UN", un);
        d.sequenzAnfang(0x0009, 0x1002).itemAnfang().sequenzAnfang(0x0009, 0x1003).itemAnfang();
        d.us(0x0028, 0x0010, 999);  // inside the sequence: not read
        d.itemEnde().sequenzEnde().itemEnde();
        // These four bytes are the tag (0028,0010) in little-endian order. Read as an element
        // instead of being skipped by the item's length, they would look like the start of another
        // Rows.
        const uint8_t inhalt[4] = {0x28, 0x00, 0x10, 0x00};  // item of defined length: skipped whole
        d.kopf(0xFFFE, 0xE000, "", 4).roh(inhalt);
        d.sequenzEnde();
        // Written after the sequence: the 5 checked below shows that the reader found its end.
        d.text(0x0020, 0x0013, "IS", "5");
    });
    auto r = liesDicom(b, "a.dcm");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rows, 2);
    EXPECT_EQ(r->instanz, 5);
}

TEST(LiesDicom, KeinDatensatz) {
    // Opens one sequence and ebenen - 1 items inside each other, all of undefined length, so that
    // ebenen counts the levels open at once. tief(16) has 1 + 15 and is skipped; tief(17) has 1 +
    // 16 and the file gives no record.
    auto tief = [](int ebenen) {
        return [ebenen](DicomSchreiber& d) {
            d.sequenzAnfang(0x0009, 0x1000);
            for (int i = 1; i < ebenen; ++i) d.itemAnfang();
            for (int i = 1; i < ebenen; ++i) d.itemEnde();
            d.sequenzEnde();
        };
    };
    auto ohnePixel = [] {
        DicomSchreiber d(true);
        d.us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 2);
        // Forty text elements of at least 15 bytes make 600 bytes or more, so the file is not a
        // short one; what it lacks is the pixel data.
        for (int i = 0; i < 40; ++i) d.text(0x0009, static_cast<uint16_t>(0x1000 + i), "LO", "Bericht");
        return mitMeta(d.bytes(), ts::explizit);
    };
    auto metaUndefiniert = [] {
        auto b = datei(nullptr);
        DicomSchreiber m(true);
        m.kopf(0x0002, 0x0010, "UN", 0xFFFFFFFFu);  // in the meta group
        // 132 is the 128-byte preamble plus DICM, so the element of undefined length becomes the
        // first of the meta group, ahead of those that mitMeta wrote.
        std::vector<uint8_t> aus(b.begin(), b.begin() + 132);
        aus.insert(aus.end(), m.bytes().begin(), m.bytes().end());
        aus.insert(aus.end(), b.begin() + 132, b.end());
        return aus;
    };
    auto metaZuLang = [] {
        std::vector<uint8_t> aus(128, 0);
        for (char c : std::string("DICM")) aus.push_back(static_cast<uint8_t>(c));
        DicomSchreiber m(true);
        // Announces 5000 bytes in a file that is filled up to just 600, so the meta element runs
        // past the end.
        m.kopf(0x0002, 0x0001, "OB", 5000);
        aus.insert(aus.end(), m.bytes().begin(), m.bytes().end());
        aus.resize(600, 0);
        return aus;
    };
    struct Fall {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto kurz = datei(nullptr);
    kurz.pop_back();  // pixel data one byte short of its length
    auto einBytZuWenig = datei([](DicomSchreiber& d) { d.us(0x0028, 0x0010, 3); });  // 2 x 3 needs 12 bytes, has 8
    std::vector<uint8_t> fremd(1000, 0);
    fremd[0] = 0x10;  // first group 0x0010, no DICM
    std::vector<uint8_t> leer256(256, 0);
    std::vector<Fall> faelle = {
        {"leer", {}},
        {"256 Bytes", leer256},
        {"keine DICM, Gruppe 0010", fremd},
        {"ohne Pixeldaten", ohnePixel()},
        {"Pixeldaten abgeschnitten", kurz},
        {"zu wenige Pixel", einBytZuWenig},
        {"Zeilen 0", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0010, 0); })},
        {"Zeilen 8193", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0010, 8193); })},
        {"Spalten 8193", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0011, 8193); })},
        {"Zeilen mit einem Byte", datei([](DicomSchreiber& d) {
             // One byte is too short for a US: no record comes out, although datei has written
             // Rows 2 before.
             const uint8_t b[1] = {2};
             d.kopf(0x0028, 0x0010, "US", 1).roh(b);
         })},
        {"drei Proben", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0002, 3); })},
        {"12 Bit", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0100, 12); })},
        {"32 Bit", datei([](DicomSchreiber& d) { d.us(0x0028, 0x0100, 32); })},
        {"Meta undefinierte Länge", metaUndefiniert()},
        {"Meta zu lang", metaZuLang()},
        {"Element über das Ende", datei([](DicomSchreiber& d) { d.kopf(0x0009, 0x1000, "UN", 0xFFFFFFF0u); })},
        {"16 Bilder, Pixel für 15", [] {
             // 16 frames need 128 bytes and 15 give 120: one missing frame is enough to refuse the
             // whole file.
             auto b = datei([](DicomSchreiber& d) { d.text(0x0028, 0x0008, "IS", "16"); }, 15);
             return b;
         }()},
        {"17 Ebenen", datei(tief(17))},
        {"gekapselte Syntax, Pixeldaten mit Länge", datei(nullptr, 1, ts::rle)},
    };
    for (const auto& f : faelle) EXPECT_EQ(ergebnis(f.bytes), "none") << f.name;
    // For contrast: 16 levels are skipped, extra pixel bytes are accepted.
    EXPECT_EQ(ergebnis(datei(tief(16))), "record");
    EXPECT_EQ(ergebnis(datei([](DicomSchreiber& d) { d.us(0x0028, 0x0010, 1); })), "record");
}

TEST(LiesDicom, TransferSyntaxen) {
    // 60 characters, to show that the message cuts an unknown identifier to its first 40.
    const std::string uid60 = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.234";
    ASSERT_EQ(uid60.size(), 60u);
    // The boundaries matter: .108 is still named as MPEG video and .109 already as unknown, and
    // .102.1 shows that a further part may follow the number. The syntaxes .80, .81, .90 and .91
    // get past the check of the identifier and give no image later, because their pixel data must
    // be encapsulated and datei writes it native.
    const std::map<std::string, std::string> faelle = {
        {"1.2.840.10008.1.2", "record"},
        {"1.2.840.10008.1.2.1", "record"},
        // Encapsulated syntaxes with native pixel data: no image.
        {"1.2.840.10008.1.2.4.90", "none"},
        {"1.2.840.10008.1.2.4.91", "none"},
        {"1.2.840.10008.1.2.4.80", "none"},
        {"1.2.840.10008.1.2.4.81", "none"},
        {"1.2.840.10008.1.2.4.50", komprimiert("JPEG, verlustbehaftet")},
        {"1.2.840.10008.1.2.4.51", komprimiert("JPEG, verlustbehaftet")},
        {"1.2.840.10008.1.2.4.92", komprimiert("JPEG 2000 mit mehreren Komponenten")},
        {"1.2.840.10008.1.2.4.93", komprimiert("JPEG 2000 mit mehreren Komponenten")},
        {"1.2.840.10008.1.2.4.100", komprimiert("MPEG-Video")},
        {"1.2.840.10008.1.2.4.102.1", komprimiert("MPEG-Video")},
        {"1.2.840.10008.1.2.4.108", komprimiert("MPEG-Video")},
        {"1.2.840.10008.1.2.4.109", komprimiert("Kennung 1.2.840.10008.1.2.4.109")},
        {"1.2.840.10008.1.2.4.10", komprimiert("Kennung 1.2.840.10008.1.2.4.10")},
        {"1.2.840.10008.1.2.4.201", komprimiert("Kennung 1.2.840.10008.1.2.4.201")},
        {uid60, komprimiert("Kennung " + uid60.substr(0, 40))},
    };
    for (const auto& [uid, erwartet] : faelle) {
        // Of these only 1.2.840.10008.1.2 means implicit VR. The data set has to be written to
        // match, or the case would test a wrong encoding instead of the identifier.
        const bool explizit = uid != "1.2.840.10008.1.2";
        EXPECT_EQ(ergebnis(datei(nullptr, 1, uid, explizit)), erwartet) << uid;
    }
    // The error comes before the data set is read: even without any image.
    std::vector<uint8_t> nurMeta = mitMeta(std::vector<uint8_t>(200, 0), "1.2.840.10008.1.2.4.50");
    EXPECT_EQ(ergebnis(nurMeta), komprimiert("JPEG, verlustbehaftet"));
}

// An encapsulated 2 x 2 file; `pixel` writes the pixel data element.
std::vector<uint8_t> gekapselt(const std::string& syntax, int bits,
                               const std::function<void(DicomSchreiber&)>& pixel,
                               const std::function<void(DicomSchreiber&)>& elemente = nullptr) {
    DicomSchreiber d(true);
    d.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    d.us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 2).us(0x0028, 0x0100, static_cast<uint16_t>(bits));
    d.text(0x0028, 0x0004, "CS", "MONOCHROME2").text(0x0008, 0x0060, "CS", "CT").text(0x0008, 0x0070, "LO", "Hersteller");
    if (elemente) elemente(d);
    pixel(d);
    return mitMeta(d.bytes(), syntax);
}

// RLE of a 2 x 2 image with one byte per sample: one segment, one literal run.
std::vector<uint8_t> rle8(std::array<uint8_t, 4> werte) {
    // The RLE header is 64 bytes of little-endian 32-bit numbers: the segment count, then the
    // offsets. The control byte 3 announces 3 + 1 = 4 literal bytes. Header, run and filler come
    // to 64 + 5 + 1 = 70 bytes, the even length a fragment needs.
    std::vector<uint8_t> s(64, 0);
    s[0] = 1;   // one segment
    s[4] = 64;  // starting right after the header
    s.push_back(3);
    s.insert(s.end(), werte.begin(), werte.end());
    s.push_back(0);  // filler
    return s;
}

TEST(LiesDicom, GekapselteDaten) {
    auto fragmente = [](std::vector<std::vector<uint8_t>> f) {
        return [f](DicomSchreiber& d) { d.gekapselt(f); };
    };
    // Neither RLE nor JPEG can take this: it is shorter than the 64-byte RLE header and does not
    // begin with the JPEG marker FF D8.
    const std::vector<uint8_t> muell(10, 0xAB);

    // RLE, 8 bits: decoded with one byte per sample.
    auto r = liesDicom(gekapselt(ts::rle, 8, fragmente({rle8({1, 2, 3, 250})})), "r.dcm");
    ASSERT_TRUE(r);
    EXPECT_EQ(test::kopieVon(r->pixel), (std::vector<uint8_t>{1, 2, 3, 250}));
    // Fragments are joined in order: the same stream split in two and in three.
    auto ganz = rle8({9, 8, 7, 6});
    // The stream has 70 bytes. The cut at 30 goes through the RLE header and the one at 64 parts
    // it from the segment, giving pieces of 30, 34 and 6 bytes, so no piece can be decoded by
    // itself.
    std::vector<uint8_t> a(ganz.begin(), ganz.begin() + 30), b(ganz.begin() + 30, ganz.begin() + 64),
        c(ganz.begin() + 64, ganz.end());
    std::vector<uint8_t> bc(b);
    bc.insert(bc.end(), c.begin(), c.end());
    for (const auto& teile : {std::vector{a, bc}, std::vector{a, b, c}}) {
        r = liesDicom(gekapselt(ts::rle, 8, fragmente(teile)), "r.dcm");
        ASSERT_TRUE(r) << teile.size();
        EXPECT_EQ(test::kopieVon(r->pixel), (std::vector<uint8_t>{9, 8, 7, 6}))
            << teile.size();
    }

    struct Fall {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string erwartet;
    };
    // The expected texts separate the causes. Fragments that are found but do not decode are
    // reported as damaged; a broken chain of items, with a wrong tag or a length that is undefined
    // or too large, as incomplete; a sequence that ends before the first fragment gives no image
    // and no error. JPEG Lossless with 8 bits is refused by its name although it gets the same
    // broken bytes, so that check comes before decoding.
    std::vector<Fall> faelle = {
        {"RLE 8 Bit beschädigt", gekapselt(ts::rle, 8, fragmente({muell})), beschaedigt("f.dcm")},
        {"RLE 16 Bit beschädigt", gekapselt(ts::rle, 16, fragmente({muell})), beschaedigt("f.dcm")},
        {"JPEG Lossless 16 Bit beschädigt", gekapselt(ts::jpegLossless, 16, fragmente({muell})), beschaedigt("f.dcm")},
        {"JPEG Lossless (57) beschädigt", gekapselt(ts::jpegLossless57, 16, fragmente({muell})), beschaedigt("f.dcm")},
        {"JPEG Lossless 8 Bit", gekapselt(ts::jpegLossless, 8, fragmente({muell})), komprimiert("JPEG Lossless mit 8 Bit")},
        // Two frames, one fragment, no offset table: the frames cannot be found.
        {"mehrere Bilder, ein Fragment", gekapselt(ts::rle, 8, fragmente({muell}), [](DicomSchreiber& d) { d.text(0x0028, 0x0008, "IS", "2"); }),
         beschaedigt("f.dcm")},
        {"ohne komprimierte Syntax", gekapselt(ts::explizit, 16, fragmente({muell})),
         komprimiert("gekapselte Pixeldaten ohne bekanntes Verfahren")},
        {"Ende gleich nach der Offset-Tabelle", gekapselt(ts::rle, 8, fragmente({})), "none"},
        {"Ende statt Offset-Tabelle",
         gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).sequenzEnde(); }), "none"},
        {"erster Kopf fremde Gruppe",
         gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).us(0x0009, 0x0001, 1); }),
         unvollstaendig("f.dcm")},
        {"Offset-Tabelle undefiniert",
         gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).itemAnfang().sequenzEnde(); }),
         unvollstaendig("f.dcm")},
        {"Offset-Tabelle über das Ende",
         gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).kopf(0xFFFE, 0xE000, "", 400); }),
         unvollstaendig("f.dcm")},
        {"Fragment undefiniert",
         gekapselt(ts::rle, 8,
                   [](DicomSchreiber& d) {
                       // The item of length 0 is an empty offset table, which has to come first;
                       // only the item after it is taken as a fragment.
                       d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).kopf(0xFFFE, 0xE000, "", 0).itemAnfang().sequenzEnde();
                   }),
         unvollstaendig("f.dcm")},
        {"Fragment über das Ende",
         gekapselt(ts::rle, 8,
                   [&](DicomSchreiber& d) {
                       // The fragment announces 12 bytes and only 10 follow.
                       d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).kopf(0xFFFE, 0xE000, "", 0).kopf(0xFFFE, 0xE000, "", 12).roh(muell);
                   }),
         unvollstaendig("f.dcm")},
        {"ohne Sequenzende",
         gekapselt(ts::rle, 8,
                   [&](DicomSchreiber& d) {
                       // Here the length is right, but the file ends where the sequence delimiter
                       // or another item is due.
                       d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).kopf(0xFFFE, 0xE000, "", 0).kopf(0xFFFE, 0xE000, "", 10).roh(muell);
                   }),
         unvollstaendig("f.dcm")},
        {"fremdes Element zwischen Fragmenten",
         gekapselt(ts::rle, 8,
                   [&](DicomSchreiber& d) {
                       // An item delimiter shares the group FFFE with an item, so the reader has
                       // to check the element number as well.
                       d.kopf(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).kopf(0xFFFE, 0xE000, "", 0).kopf(0xFFFE, 0xE00D, "", 0).sequenzEnde();
                   }),
         unvollstaendig("f.dcm")},
    };
    for (const auto& f : faelle) EXPECT_EQ(ergebnis(f.bytes, "f.dcm"), f.erwartet) << f.name;
}

TEST(LiesDicom, JedesAbgeschnitteneStueck) {
    // Native: every proper prefix gives no record. Encapsulated: no record or
    // the cut-short message. Each prefix is its own allocation, so a read past
    // its end shows under AddressSanitizer.
    auto nativ = ctSchicht(test::kleineSchicht(2, 3));
    auto rle = gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.gekapselt({rle8({1, 2, 3, 4})}); });
    for (std::size_t n = 0; n < nativ.size(); ++n) {
        std::vector<uint8_t> stueck(nativ.begin(), nativ.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(ergebnis(stueck), "none") << n;
    }
    EXPECT_EQ(ergebnis(nativ), "record");
    for (std::size_t n = 0; n < rle.size(); ++n) {
        std::vector<uint8_t> stueck(rle.begin(), rle.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string e = ergebnis(stueck, "f.dcm");
        // Which of the two comes depends on the place of the cut: before the pixel data the file
        // is one without an image, inside the fragments the chain of items breaks off.
        EXPECT_TRUE(e == "none" || e == unvollstaendig("f.dcm")) << n << ": " << e;
    }
    EXPECT_EQ(ergebnis(rle), "record");
}

TEST(LiesDicom, ZufaelligeUndVerdorbeneBytes) {
    // Never a crash or another exception type; every error is one of the
    // reader's messages.
    std::mt19937 zufall(1234);
    // rfind from position 0 tests for a prefix, so any format name is accepted. The seed is fixed,
    // so a failing round can be repeated.
    auto gueltig = [](const std::string& e) {
        return e == "none" || e == "record" || e.rfind(kKomprimiertA, 0) == 0 || e == unvollstaendig("x.dcm") ||
               e == beschaedigt("x.dcm");
    };
    std::vector<std::vector<uint8_t>> vorlagen = {
        ctSchicht(test::kleineSchicht(3, 3)),
        gekapselt(ts::rle, 8, [](DicomSchreiber& d) { d.gekapselt({rle8({1, 2, 3, 4})}); }),
        datei([](DicomSchreiber& d) {
            d.sequenzAnfang(0x0009, 0x1002).itemAnfang().us(0x0009, 0x0010, 1).itemEnde().sequenzEnde();
        }),
    };
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b;
        // Every third round takes fresh random bytes, up to 1499 of them. If i is odd and there
        // are more than 132 bytes, DICM is put at offset 128, so that the reader gets past the
        // signature. The other rounds change up to 8 bytes of a valid file, which leaves the bulk
        // of its structure in place.
        if (i % 3 == 0) {
            b.resize(zufall() % 1500);
            for (auto& x : b) x = static_cast<uint8_t>(zufall());
            if (b.size() > 132 && i % 2) std::memcpy(&b[128], "DICM", 4);
        } else {
            b = vorlagen[zufall() % vorlagen.size()];
            const int aenderungen = 1 + static_cast<int>(zufall() % 8);
            for (int k = 0; k < aenderungen; ++k) b[zufall() % b.size()] = static_cast<uint8_t>(zufall());
        }
        std::string e;
        try {
            e = ergebnis(b);
        } catch (const std::exception& x) {
            // gueltig does not accept this text, so a foreign exception is reported with its round
            // and the loop goes on.
            e = std::string("fremde Ausnahme: ") + x.what();
        }
        EXPECT_TRUE(gueltig(e)) << i << ": " << e;
    }
}

TEST(LiesDicom, DateiVomPfad) {
    TempOrdner t;
    auto s = test::kleineSchicht(4, 3, 7);
    schreibeDatei(t / "a.dcm", ctSchicht(s));
    auto r = liesDicom(t / "a.dcm");
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->pixel.halter());  // keeps the mapping after the call
    EXPECT_EQ(test::kopieVon(r->pixel), s.pixel);

    EXPECT_FALSE(liesDicom(t / "fehlt.dcm"));
    EXPECT_FALSE(liesDicom(t.pfad()));  // a folder
    schreibeDatei(t / "leer.dcm", {});
    EXPECT_FALSE(liesDicom(t / "leer.dcm"));
    // A FIFO without a writer would block a plain open.
    ASSERT_EQ(::mkfifo((t / "rohr.dcm").c_str(), 0600), 0);
    EXPECT_FALSE(liesDicom(t / "rohr.dcm"));

    // The message names the file.
    schreibeDatei(t / "kaputt.dcm", gekapselt(ts::rle, 16, [](DicomSchreiber& d) { d.gekapselt({std::vector<uint8_t>(10, 1)}); }));
    try {
        liesDicom(t / "kaputt.dcm");
        ADD_FAILURE() << "kein Fehler";
    } catch (const DicomFehler& f) {
        EXPECT_EQ(f.art(), DicomFehler::Art::format);
        // The message has the file name alone, without its folder.
        EXPECT_EQ(f.what(), beschaedigt("kaputt.dcm"));
    }
}

// Third-party files: Debian's python3-pydicom test files.
const std::filesystem::path kPydicom = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// Like ergebnis, but through the path, so that the messages carry the real file name, as the table
// in DateienVonPydicom expects for its damaged file.
std::string pydicomErgebnis(const std::string& name) {
    try {
        return liesDicom(kPydicom / name) ? "record" : "none";
    } catch (const DicomFehler& f) {
        return f.what();
    }
}

TEST(LiesDicom, DateienVonPydicom) {
    if (!std::filesystem::exists(kPydicom / "CT_small.dcm")) KAVOSKOP_PARTNER_FEHLT("python3-pydicom fehlt");
    const std::map<std::string, std::string> faelle = {
        {"CT_small.dcm", "record"},
        {"MR_small.dcm", "record"},
        {"MR_small_implicit.dcm", "record"},
        {"MR_small_padded.dcm", "record"},
        {"MR_small_RLE.dcm", "record"},
        {"MR_small_bigendian.dcm", "record"},
        {"MR_small_expb.dcm", "record"},
        {"MR_small_jp2klossless.dcm", "record"},
        {"JPEG2000.dcm", "record"},
        {"MR_small_jpeg_ls_lossless.dcm", "record"},
        {"JPEG-lossy.dcm", komprimiert("JPEG, verlustbehaftet")},
        {"SC_rgb_jpeg_dcmtk.dcm", komprimiert("JPEG, verlustbehaftet")},
        {"GDCMJ2K_TextGBR.dcm", komprimiert("JPEG 2000 mit mehreren Komponenten")},
        {"image_dfl.dcm", "record"},
        {"rtdose_expb.dcm", "none"},        // 32 bits, big endian
        // The delimiter's bytes overwrite the codestream's width: it does not
        // match the file's Columns.
        {"JPEG2000-embedded-sequence-delimiter.dcm", beschaedigt("JPEG2000-embedded-sequence-delimiter.dcm")},
        {"MR_truncated.dcm", "none"},       // pixel data cut short
        {"no_meta.dcm", "none"},            // first group is no 0002 or 0008
        {"ExplVR_LitEndNoMeta.dcm", "none"},  // no pixel data
        {"meta_missing_tsyntax.dcm", "none"},  // no rows and columns
        {"reportsi.dcm", "none"},
        {"rtplan.dcm", "none"},
        {"rtdose.dcm", "none"},             // 32 bits
        {"SC_rgb_rle.dcm", "none"},         // three samples, refused before decoding
        {"SC_rgb_jpeg_gdcm.dcm", "none"},   // JPEG Lossless, three samples
        {"SC_rgb_small_odd.dcm", "none"},
        {"liver_1frame.dcm", "none"},       // 1 bit
        {"nested_priv_SQ.dcm", "none"},
        {"UN_sequence.dcm", "none"},
        {"waveform_ecg.dcm", "none"},
    };
    for (const auto& [name, erwartet] : faelle) EXPECT_EQ(pydicomErgebnis(name), erwartet) << name;

    // Every other file there gives one of the outcomes, without a crash.
    for (const auto& e : std::filesystem::directory_iterator(kPydicom)) {
        // Listed files were compared above. They have to be left out here, because one of them
        // expects the message for a damaged file, which the check below does not accept: an
        // unlisted file that gives it fails the test.
        if (e.path().extension() != ".dcm" || faelle.count(e.path().filename().string())) continue;
        const std::string r = pydicomErgebnis(e.path().filename().string());
        EXPECT_TRUE(r == "record" || r == "none" || r.rfind(kKomprimiertA, 0) == 0) << e.path() << ": " << r;
    }
}

TEST(LiesDicom, FelderWiePydicom) {
    if (!std::filesystem::exists(kPydicom / "CT_small.dcm")) KAVOSKOP_PARTNER_FEHLT("python3-pydicom fehlt");
    // pydicom reads the same elements; the pixel bytes are compared by sum.
    const char* skript = R"(
import sys, pydicom, numpy
for name in sys.argv[1:]:
    d = pydicom.dcmread(name)
    nativ = d.file_meta.TransferSyntaxUID in ('1.2.840.10008.1.2', '1.2.840.10008.1.2.1')
    raw = d.PixelData if nativ else d.pixel_array.astype(d.pixel_array.dtype.newbyteorder('<')).tobytes()
    n = int(d.Rows) * int(d.Columns) * int(d.BitsAllocated) // 8
    s = sum((i + 1) * b for i, b in enumerate(raw[:n])) % 1000000007
    print(d.Rows, d.Columns, d.BitsAllocated, d.PixelRepresentation, float(d.get('RescaleSlope', 1)),
          float(d.get('RescaleIntercept', 0)), int(d.get('InstanceNumber') or 0), d.get('SeriesInstanceUID', ''),
          ' '.join(repr(float(x)) for x in d.get('ImagePositionPatient', [])), s)
)";
    // The script prints one line per file in the order of its arguments, and the loop below reads
    // the lines in that order, so both go through this one array.
    const char* namen[] = {"CT_small.dcm",          "MR_small.dcm",          "MR_small_implicit.dcm",
                           "MR_small_RLE.dcm",      "MR_small_bigendian.dcm", "MR_small_expb.dcm",
                           "MR_small_jp2klossless.dcm", "image_dfl.dcm"};
    TempOrdner t;
    std::string argumente;
    for (auto n : namen) argumente += " '" + (kPydicom / n).string() + "'";
    const std::string ausgabe = test::python(t.pfad(), skript, argumente);
    ASSERT_FALSE(HasFailure()) << "the script failed";
    std::istringstream zeilen(ausgabe);
    for (auto n : namen) {
        SCOPED_TRACE(n);
        std::string zeile;
        ASSERT_TRUE(std::getline(zeilen, zeile));
        auto r = liesDicom(kPydicom / n);
        ASSERT_TRUE(r);
        // The bytes of one frame, the same count as n in the script, so that padding after the
        // pixels does not enter the sum.
        const std::size_t bytes = static_cast<std::size_t>(r->rows * r->cols * r->bits / 8);
        uint64_t summe = 0;
        const auto pixel = test::kopieVon(r->pixel);
        // The weight i + 1 makes the sum depend on the order: bytes 1, 2 give 1 + 4 = 5, bytes 2,
        // 1 give 2 + 2 = 4. Taking the remainder at each step gives the same result as the
        // script's single one at the end.
        for (std::size_t i = 0; i < bytes; ++i) summe = (summe + (i + 1) * pixel[i]) % 1000000007;
        std::ostringstream ich;
        ich << r->rows << " " << r->cols << " " << r->bits << " " << (r->vorzeichen ? 1 : 0) << " ";
        // to_chars gives the shortest digits that read back to the same double, as repr does, but
        // writes whole numbers bare: 1 has to become 1.0, while 0.5 stays. An exponent, inf or nan
        // is recognised by its e or n and left alone.
        auto py = [](double w) {  // like Python's repr of a float
            char b[64];
            std::string s(b, std::to_chars(b, b + sizeof b, w).ptr);
            if (s.find_first_of(".en") == std::string::npos) s += ".0";
            return s;
        };
        ich << py(r->slope) << " " << py(r->inter) << " " << r->instanz << " " << r->serie << " ";
        // Spaces go only between the values, as join puts them; without a position both sides have
        // two spaces before the sum.
        for (std::size_t i = 0; i < r->ipp.size(); ++i) ich << py(r->ipp[i]) << (i + 1 < r->ipp.size() ? " " : "");
        ich << " " << summe;
        EXPECT_EQ(ich.str(), zeile);
    }
}

}  // namespace
}  // namespace kavoskop
