// RLE Lossless decoding, checked against DCMTK, GDCM and pydicom and against
// hand-built streams.
#include <gtest/gtest.h>

#include <optional>

#include "dekoder_hilfe.hpp"
#include "dicom/dekodierung.hpp"
#include "dicom/dicom_datei.hpp"
#include "dicom/dicom_fehler.hpp"
#include "dicom_schreiben.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

using Bytes = std::vector<uint8_t>;

// The decoder's result as a plain byte vector, to compare with expected bytes.
std::optional<Bytes> rleBytes(std::span<const uint8_t> daten, int64_t breite, int64_t hoehe, int bytes) {
    // The decoder's own buffer is copied into a plain vector and a refusal becomes nullopt, so one
    // EXPECT_EQ can check either the exact bytes or the refusal.
    auto bild = dekodiereRLE(daten, breite, hoehe, bytes);
    if (!bild) return std::nullopt;
    return Bytes(bild->begin(), bild->end());
}

// Header of `anzahl` segments (default: as many as given) followed by the
// segments as they are.
Bytes rleStrom(const std::vector<Bytes>& segmente, std::optional<uint32_t> anzahl = std::nullopt) {
    // The DICOM RLE header is 16 little-endian 32-bit words: the segment count, then 15 offsets.
    // Unused offsets stay zero. Pass at most 15 segments, since a 16th offset would land at byte
    // 64, on top of the segment data.
    Bytes s(64, 0);
    auto setze32 = [&](size_t pos, uint32_t wert) {
        for (int i = 0; i < 4; ++i) s[pos + size_t(i)] = uint8_t(wert >> (8 * i));
    };
    // `anzahl` changes only the count in the header; the offsets and data of all given segments
    // are still written, which lets a case announce fewer segments than the stream holds.
    setze32(0, anzahl.value_or(uint32_t(segmente.size())));
    for (size_t i = 0; i < segmente.size(); ++i) {
        // The offset must be taken before the insert, while the stream's size is still the
        // position where this segment will begin: 64 for the first, 69 for the second if the first
        // is 5 bytes long. No filler is added, so odd offsets occur.
        setze32(4 + 4 * i, uint32_t(s.size()));
        s.insert(s.end(), segmente[i].begin(), segmente[i].end());
    }
    return s;
}

// Overwrites one offset in a finished stream and leaves count and data alone. `segment` counts
// from 0, so segment 1 has its offset in bytes 8 to 11.
Bytes mitOffset(Bytes s, size_t segment, uint32_t offset) {
    for (int i = 0; i < 4; ++i) s[4 + 4 * segment + size_t(i)] = uint8_t(offset >> (8 * i));
    return s;
}

// The streams follow the PackBits rule: a control byte n of 0 to 127 copies the next n + 1 bytes,
// 129 to 255 repeats the next byte 257 - n times, and 128 does nothing. So 0x03 copies four bytes
// and 0xFD (253) repeats one byte four times.
TEST(RLE, HandgebauteStroeme) {
    struct Fall {
        const char* name;
        int64_t breite, hoehe;
        // Bytes per sample, which is also the number of segments the stream has to announce, one
        // for each byte position.
        int bytes;
        Bytes daten;
        // nullopt means the decoder has to refuse the stream.
        std::optional<Bytes> erwartet;
    };
    // Exactly fills one 2 x 2 byte plane, so a case using it fails for its header or size alone.
    // Two of them start at 64 and 69 and end at 74: offset 60 lies in the header, 70 puts the end
    // of segment 0 before its start, and 200 lies behind the stream.
    const Bytes vier{0x03, 'a', 'b', 'c', 'd'};
    const Fall faelle[] = {
        // High bytes 0x01 in segment 0, low bytes 0x02 in segment 1: 258
        // each, stored low byte first.
        {"258", 2, 2, 2, rleStrom({{0xFD, 0x01}, {0xFD, 0x02}}), Bytes{2, 1, 2, 1, 2, 1, 2, 1}},
        {"Literal und Wiederholung", 3, 2, 1, rleStrom({{0x01, 7, 8, 0xFD, 9}}), Bytes{7, 8, 9, 9, 9, 9}},
        {"-128 überspringt", 2, 2, 1, rleStrom({{0x80, 0x01, 'a', 'b', 0x80, 0xFF, 'c'}}), Bytes{'a', 'b', 'c', 'c'}},
        {"Füllbytes nach n Bytes", 2, 2, 1, rleStrom({{0x03, 'a', 'b', 'c', 'd', 0x00, 0x42}}), Bytes{'a', 'b', 'c', 'd'}},
        {"Füllbyte nach Segment 0", 2, 2, 2, rleStrom({{0xFD, 0x01, 0x00}, {0x03, 4, 5, 6, 7}}),
         Bytes{4, 1, 5, 1, 6, 1, 7, 1}},
        {"ein Segment für 16 Bit", 2, 2, 2, rleStrom({vier, vier}, 1), std::nullopt},
        {"zwei Segmente für 8 Bit", 2, 2, 1, rleStrom({vier, vier}), std::nullopt},
        {"ein Byte zu kurz", 2, 2, 1, rleStrom({{0x02, 'a', 'b', 'c'}}), std::nullopt},
        {"Literal über das Segmentende", 2, 2, 1, rleStrom({{0x03, 'a', 'b', 'c'}}), std::nullopt},
        {"Wiederholung ohne Wert", 2, 2, 1, rleStrom({{0x02, 'a', 'b', 'c', 0xFF}}), std::nullopt},
        {"Wiederholung über n", 2, 2, 1, rleStrom({{0xFB, 'x'}}), std::nullopt},
        {"Literal über n", 2, 2, 1, rleStrom({{0x04, 'a', 'b', 'c', 'd', 'e'}}), std::nullopt},
        {"Segment 0 überläuft in Segment 1", 2, 2, 2, rleStrom({{0x02, 1, 2, 3}, {0x03, 4, 5, 6, 7}}), std::nullopt},
        {"Segmentanfang im Kopf", 2, 2, 1, mitOffset(rleStrom({vier}), 0, 60), std::nullopt},
        {"Segmentende vor dem Anfang", 2, 2, 2, mitOffset(rleStrom({vier, vier}), 0, 70), std::nullopt},
        {"Segment hinter dem Ende", 2, 2, 2, mitOffset(rleStrom({vier, vier}), 1, 200), std::nullopt},
        {"3 Bytes pro Sample", 2, 2, 3, rleStrom({vier, vier, vier}), std::nullopt},
        {"Breite 0", 0, 2, 1, rleStrom({vier}), std::nullopt},
        {"negative Größe", -2, -2, 1, rleStrom({vier}), std::nullopt},
        {"Größe läuft über", int64_t(1) << 40, int64_t(1) << 40, 1, rleStrom({vier}), std::nullopt},
        {"mehr Bytes als der Strom tragen kann", int64_t(1) << 20, int64_t(1) << 20, 1, rleStrom({vier}), std::nullopt},
        {"kürzer als der Kopf", 1, 1, 1, Bytes(63, 0), std::nullopt},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(rleBytes(fall.daten, fall.breite, fall.hoehe, fall.bytes), fall.erwartet) << fall.name;
}

// DCMTK's and GDCM's RLE writers on 8- and 16-bit slices: decoded exactly
// like DCMTK's decoder (and like the source). No prefix of their streams
// decodes, except one that drops only a segment's trailing filler byte.
TEST(RLE, GleichDcmdrle) {
    struct Quelle {
        const char* name;
        // `bits` is the allocated size and sets the byte count; `gespeichert` is how many of those
        // bits are used. The s12 source therefore still takes two bytes per sample.
        int bits, gespeichert;
        bool vorzeichen;
    };
    const Quelle quellen[] = {{"u8", 8, 8, false}, {"s8", 8, 8, true}, {"u16", 16, 16, false}, {"s12", 16, 12, true}};
    // First the tag used in the file names, then the command to run.
    const char* kodierer[][2] = {{"dcmcrle", "dcmcrle"}, {"gdcm", "gdcmconv --rle"}};
    const int breite = 64, hoehe = 48;
    test::TempOrdner ordner;
    std::vector<Bytes> originale;
    std::vector<std::string> befehle;
    std::vector<std::vector<std::string>> jobs;
    for (const auto& q : quellen) {
        const auto quelle = (ordner / q.name).string() + ".dcm";
        // Pushed in the order of `quellen`, because the checks below look the source up by the
        // same index.
        originale.push_back(test::schreibeQuelle(quelle, q.bits, q.gespeichert, q.vorzeichen, breite, hoehe, unsigned(q.bits)));
        for (const auto& k : kodierer) {
            const auto rle = quelle + "." + k[0] + ".dcm";
            // DCMTK unpacks each compressed file again, whichever program wrote it, giving a
            // reference that does not depend on the decoder under test.
            befehle.push_back(std::string(k[1]) + " '" + quelle + "' '" + rle + "' && dcmdrle '" + rle + "' '" + rle + ".d.dcm'");
            jobs.push_back({"fragmente", rle, rle + ".rle"});
            jobs.push_back({"pixel", rle + ".d.dcm", rle + ".roh"});
        }
    }
    ASSERT_TRUE(test::fuehreAus(befehle, ordner.pfad()));
    ASSERT_TRUE(test::fixtures(jobs));
    for (size_t i = 0; i < std::size(quellen); ++i)
        for (const auto& k : kodierer) {
            SCOPED_TRACE(std::string(quellen[i].name) + " " + k[0]);
            // Has to rebuild the name used when compressing, for example u8.dcm.gdcm.dcm.
            const auto rle = (ordner / quellen[i].name).string() + ".dcm." + k[0] + ".dcm";
            const Bytes strom = test::liesDatei(rle + ".rle");
            const int bytes = quellen[i].bits / 8;
            const auto voll = rleBytes(strom, breite, hoehe, bytes);
            ASSERT_TRUE(voll);
            EXPECT_EQ(*voll, test::liesDatei(rle + ".roh"));
            EXPECT_EQ(*voll, originale[i]);
            // Stops at two bytes short of the full length. The prefix missing just one byte is
            // checked separately, because segments are padded to even length and that byte may be
            // filler.
            for (size_t n = 0; n + 1 < strom.size(); ++n)
                EXPECT_FALSE(rleBytes(std::span(strom).first(n), breite, hoehe, bytes)) << n << " Bytes";
            const auto fastVoll = rleBytes(std::span(strom).first(strom.size() - 1), breite, hoehe, bytes);
            if (fastVoll) {
                // If the shortened stream is accepted, the image must be complete; a refusal is
                // equally valid.
                EXPECT_EQ(*fastVoll, *voll);
            }
        }
}

// pydicom's RLE file against pydicom's decoding of its uncompressed twin,
// directly and through the file reader.
TEST(RLE, PydicomDateien) {
    // The sample files are expected where Debian's Python packages install them.
    const std::string dateien = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
    test::TempOrdner ordner;
    ASSERT_TRUE(test::fixtures({{"fragmente", dateien + "MR_small_RLE.dcm", (ordner / "mr.rle").string()},
                                {"dekodiert", dateien + "MR_small.dcm", (ordner / "mr.roh").string()}}));
    const Bytes erwartet = test::liesDatei(ordner / "mr.roh");
    // Checks the reference itself first: 64 x 64 samples of two bytes, 8192 in all.
    ASSERT_EQ(erwartet.size(), 64u * 64u * 2u);
    EXPECT_EQ(rleBytes(test::liesDatei(ordner / "mr.rle"), 64, 64, 2), erwartet);

    const auto schicht = liesDicom(dateien + "MR_small_RLE.dcm");
    ASSERT_TRUE(schicht);
    EXPECT_EQ(test::kopieVon(schicht->pixel), erwartet);
    // 32-bit samples are no image the volume can use: no record, no error.
    EXPECT_FALSE(liesDicom(dateien + "rtdose_rle.dcm"));
}

// How the file reader reports RLE files it cannot use.
TEST(RLE, MeldungenDesLesers) {
    test::TempOrdner ordner;
    // Only DicomFehler is turned into text. "keine Meldung" also comes back when the reader
    // returns no record without throwing, so a good file has to be read again and its result
    // checked.
    auto meldung = [](const std::filesystem::path& pfad) -> std::string {
        try {
            liesDicom(pfad);
        } catch (const DicomFehler& f) {
            return f.what();
        }
        return "keine Meldung";
    };
    // Two frames, compressed by DCMTK: both decoded, one after the other.
    CTSchicht zwei;
    zwei.rows = 8;
    zwei.cols = 8;
    zwei.frames = 2;
    // 8 x 16 samples in one piece, which is two frames of 8 x 8 in a row.
    zwei.pixel = test::ctPixel(16, 16, true, 8, 16, 1);
    schreibeDatei(ordner / "zwei.dcm", ctSchicht(zwei));
    ASSERT_TRUE(test::fuehreAus("dcmcrle '" + (ordner / "zwei.dcm").string() + "' '" + (ordner / "zwei.rle.dcm").string() + "'"));
    EXPECT_EQ(meldung(ordner / "zwei.rle.dcm"), "keine Meldung");
    const auto beide = liesDicom(ordner / "zwei.rle.dcm");
    ASSERT_TRUE(beide);
    EXPECT_EQ(test::kopieVon(beide->pixel), zwei.pixel);
    // An 8-bit file whose stream is broken: the damaged-slice message.
    CTSchicht kaputt;
    kaputt.rows = 2;
    kaputt.cols = 2;
    kaputt.bits = 8;
    kaputt.transferSyntax = ts::rle;
    // The run supplies three bytes where the 2 x 2 image needs four.
    kaputt.fragmente = {rleStrom({{0x02, 'a', 'b', 'c'}})};
    schreibeDatei(ordner / "kaputt.dcm", ctSchicht(kaputt));
    EXPECT_EQ(meldung(ordner / "kaputt.dcm"),
              "Eine komprimierte Schicht ließ sich nicht entpacken (kaputt.dcm). Die Datei ist beschädigt oder "
              "unvollständig.");
    // Only the stream changes, to a run of four bytes. That this file loads shows that the refusal
    // above came from the stream and not from the other fields.
    kaputt.fragmente = {rleStrom({{0x03, 'a', 'b', 'c', 'd'}})};
    schreibeDatei(ordner / "gut.dcm", ctSchicht(kaputt));
    const auto gut = liesDicom(ordner / "gut.dcm");
    ASSERT_TRUE(gut);
    EXPECT_EQ(test::kopieVon(gut->pixel), (Bytes{'a', 'b', 'c', 'd'}));
}

}  // namespace
}  // namespace kavoskop
