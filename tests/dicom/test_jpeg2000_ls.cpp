// JPEG 2000 and JPEG-LS decoding, checked against GDCM's encoders and
// decoders, against pydicom's files and against damaged streams.
#include <gtest/gtest.h>

#include <optional>

#include "dekoder_hilfe.hpp"
#include "dicom/dekodierung.hpp"
#include "dicom/dicom_datei.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

using Bytes = std::vector<uint8_t>;

// Width and height differ, so a decoder that swapped them would be caught. At two bytes per sample
// a slice is 64 * 48 * 2 = 6144 bytes.
constexpr int kBreite = 64, kHoehe = 48;

// Copies the decoder's buffer into a plain vector so that EXPECT_EQ can compare it with file
// contents. A failed decode stays nullopt and is not turned into an empty image.
std::optional<Bytes> als(std::optional<BildBytes> b) {
    if (!b) return std::nullopt;
    return Bytes(b->begin(), b->end());
}

// Gives both codecs one signature, so a table row can choose the decoder by a flag. `bytes` is the
// width of one sample, 1 or 2.
std::optional<Bytes> dekodiere(bool j2k, std::span<const uint8_t> strom, int64_t breite, int64_t hoehe, int bytes) {
    return als(j2k ? dekodiereJPEG2000(strom, breite, hoehe, bytes) : dekodiereJPEGLS(strom, breite, hoehe, bytes));
}

// The samples with only their `gespeichert` low bits (JPEG-LS keeps no
// sign; the volume's conversion extends it from the stored bits).
Bytes maskiert(Bytes b, int bits, int gespeichert) {
    // Of the sources below only s12 gets past this test; samples that fill their container are
    // compared unchanged.
    if (bits == 16 && gespeichert < 16)
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
            // Samples are little-endian. With 12 stored bits the mask is 0x0FFF, so -1, held as FF
            // FF, becomes FF 0F and equals a decoded value without sign extension.
            const auto w = static_cast<uint16_t>(static_cast<unsigned>(b[i] | b[i + 1] << 8) & ((1u << gespeichert) - 1));
            b[i] = static_cast<uint8_t>(w), b[i + 1] = static_cast<uint8_t>(w >> 8);
        }
    return b;
}

// `bits` is the container width and `gespeichert` the number of bits in use; `name` becomes part
// of the file names and so must be unique.
struct Quelle {
    const char* name;
    int bits, gespeichert;
    bool vorzeichen;
};
constexpr Quelle kQuellen[] = {{"u8", 8, 8, false}, {"u16", 16, 16, false}, {"s16", 16, 16, true}, {"s12", 16, 12, true}};

// `befehl` is the start of a shell command that source and target paths are appended to.
// `verlustbehaftet` is the flag expected from the header and also decides whether the source must
// come back exactly.
struct Kodierer {
    const char* name;
    const char* befehl;
    bool j2k;
    bool verlustbehaftet;
};
constexpr Kodierer kKodierer[] = {
    {"j2k", "gdcmconv --j2k", true, false},
    {"jls", "gdcmconv --jpegls", false, false},
    {"j2k-q30", "gdcmconv --j2k --lossy -q 30", true, true},
    {"j2k-97", "gdcmconv --j2k --lossy --irreversible", true, true},
    {"jls-e2", "gdcmconv --jpegls --lossy -e 2", false, true},
};

// GDCM's lossless and lossy writers on 8-, 12- and 16-bit slices: decoded
// exactly as GDCM decodes them (gdcmconv --raw), the lossless ones equal to
// the source; the lossy ones are marked so by liesDicomKopf, the lossless
// ones not. No cut-short stream decodes.
TEST(JPEG2000UndLS, GleichGdcm) {
    test::TempOrdner ordner;
    std::vector<Bytes> originale;
    std::vector<std::string> befehle;
    std::vector<std::vector<std::string>> jobs;
    // This loop only writes the sources and collects work; encoding and extraction then run in two
    // batches for all 4 * 5 = 20 combinations.
    for (const auto& q : kQuellen) {
        const auto quelle = (ordner / q.name).string() + ".dcm";
        // Pushed in the order of kQuellen, because the checking loop finds the original by the
        // same index.
        originale.push_back(
            test::schreibeQuelle(quelle, q.bits, q.gespeichert, q.vorzeichen, kBreite, kHoehe, unsigned(q.gespeichert)));
        for (const auto& k : kKodierer) {
            // For example u8.dcm.j2k.dcm. The checking loop builds this name again, so both places
            // must change together.
            const auto ziel = quelle + "." + k.name + ".dcm";
            befehle.push_back(std::string(k.befehl) + " '" + quelle + "' '" + ziel + "' 2>/dev/null && gdcmconv --raw '" +
                              ziel + "' '" + ziel + ".d.dcm'");
            // The compressed stream comes from the encoded file, the reference pixels from GDCM's
            // raw copy of it.
            jobs.push_back({"fragmente", ziel, ziel + ".strom"});
            jobs.push_back({"pixel", ziel + ".d.dcm", ziel + ".roh"});
        }
    }
    // Must come before the fixtures call, whose jobs read the files these commands create.
    ASSERT_TRUE(test::fuehreAus(befehle, ordner.pfad()));
    ASSERT_TRUE(test::fixtures(jobs));
    for (std::size_t i = 0; i < std::size(kQuellen); ++i)
        for (const auto& k : kKodierer) {
            const auto& q = kQuellen[i];
            SCOPED_TRACE(std::string(q.name) + " " + k.name);
            const auto ziel = (ordner / q.name).string() + ".dcm." + k.name + ".dcm";
            const Bytes strom = test::liesDatei(ziel + ".strom");
            const int bytes = q.bits / 8;
            const auto bild = dekodiere(k.j2k, strom, kBreite, kHoehe, bytes);
            ASSERT_TRUE(bild);
            EXPECT_EQ(maskiert(*bild, q.bits, q.gespeichert), maskiert(test::liesDatei(ziel + ".roh"), q.bits, q.gespeichert));
            if (!k.verlustbehaftet) {
                EXPECT_EQ(maskiert(*bild, q.bits, q.gespeichert), maskiert(originale[i], q.bits, q.gespeichert));
            }
            const auto kopf = liesDicomKopf(std::filesystem::path(ziel));
            ASSERT_TRUE(kopf);
            EXPECT_EQ(kopf->verlustbehaftet, k.verlustbehaftet);

            // Tries prefixes of 1/16 to 15/16 of the stream; 16/16 would be the whole stream,
            // which has to decode.
            for (std::size_t teil = 1; teil < 16; ++teil) {
                const std::size_t n = strom.size() * teil / 16;
                EXPECT_FALSE(dekodiere(k.j2k, std::span(strom).first(n), kBreite, kHoehe, bytes)) << n << " Bytes";
            }
            // The wrong geometry or sample width is refused before decoding.
            EXPECT_FALSE(dekodiere(k.j2k, strom, kBreite + 1, kHoehe, bytes));
            EXPECT_FALSE(dekodiere(k.j2k, strom, kBreite, kHoehe - 1, bytes));
            // For 8-bit sources a width of 1 is the correct one, so the refusal can only be
            // expected with 16 bits.
            if (q.bits == 16) {
                EXPECT_FALSE(dekodiere(k.j2k, strom, kBreite, kHoehe, 1));
            }
        }
}

// pydicom's bundled files: JPEG 2000 decoded like pydicom (through Pillow),
// JPEG-LS like GDCM, and both lossless files equal to their uncompressed twin.
TEST(JPEG2000UndLS, PydicomDateien) {
    const std::string d = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
    test::TempOrdner ordner;
    const auto o = [&](const std::string& n) { return (ordner / n).string(); };
    // Creates jls.d.dcm, which the last fixture job below reads.
    ASSERT_TRUE(test::fuehreAus("gdcmconv --raw '" + d + "MR_small_jpeg_ls_lossless.dcm' '" + o("jls.d.dcm") + "'"));
    ASSERT_TRUE(test::fixtures({{"dekodiert", d + "MR_small.dcm", o("mr.roh")},
                                {"dekodiert", d + "JPEG2000.dcm", o("j2k.roh")},
                                {"dekodiert", d + "693_J2KI.dcm", o("693.roh")},
                                {"pixel", o("jls.d.dcm"), o("jls.roh")}}));
    struct Fall {
        const char* datei;
        std::string erwartet;
        bool verlustbehaftet;
    };
    // The JPEG-LS file appears twice, once against the uncompressed twin and once against GDCM's
    // own decoding.
    const Fall faelle[] = {
        {"MR_small_jp2klossless.dcm", o("mr.roh"), false},
        {"MR_small_jpeg_ls_lossless.dcm", o("mr.roh"), false},
        {"MR_small_jpeg_ls_lossless.dcm", o("jls.roh"), false},
        {"JPEG2000.dcm", o("j2k.roh"), true},
        {"693_J2KI.dcm", o("693.roh"), true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.datei);
        const auto kopf = liesDicomKopf(std::filesystem::path(d + f.datei));
        ASSERT_TRUE(kopf);
        EXPECT_EQ(kopf->verlustbehaftet, f.verlustbehaftet);
        // Goes through the complete file reader, so finding the stream in the file is covered as
        // well as decoding it.
        const auto schicht = liesDicom(std::filesystem::path(d + f.datei));
        ASSERT_TRUE(schicht);
        EXPECT_EQ(test::kopieVon(schicht->pixel), test::liesDatei(f.erwartet));
    }
}

}  // namespace
}  // namespace kavoskop
