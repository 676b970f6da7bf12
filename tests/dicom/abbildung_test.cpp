// Files cut short while they are mapped: the missing part reads as zeros
// instead of ending the process with SIGBUS, the mapping says so, and the
// volume assembly turns it into the message for an incomplete file.
#include "base/abbildung.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <numeric>
#include <vector>

#include "dicom/dicom_datei.hpp"
#include "dicom/dicom_fehler.hpp"
#include "dicom/laden.hpp"
#include "dicom_schreiben.hpp"
#include "hilfen.hpp"

namespace kavoskop {
namespace {

using test::kleineSchicht;
using test::TempOrdner;

constexpr std::size_t kSeite = 4096;

TEST(Abbildung, GekuerzteDateiLiestSichAlsNullenUndDasLesenMeldetEs) {
    TempOrdner t;
    std::vector<uint8_t> inhalt(5 * kSeite);
    for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<uint8_t>(1 + i % 251);
    schreibeDatei(t / "a.bin", inhalt);
    schreibeDatei(t / "b.bin", inhalt);
    const uint64_t ganz = std::accumulate(inhalt.begin(), inhalt.end(), uint64_t{0});
    auto summe = [](std::span<const uint8_t> b) { return std::accumulate(b.begin(), b.end(), uint64_t{0}); };

    const auto a = Abbildung::oeffne(t / "a.bin");
    const auto b = Abbildung::oeffne(t / "b.bin");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->lies(summe), ganz);

    // Cut a in the middle of its second page: the rest of that page reads as
    // zeros by the kernel's rule, the three pages after it would raise SIGBUS.
    const std::size_t rest = kSeite + kSeite / 2;
    std::filesystem::resize_file(t / "a.bin", rest);
    uint64_t gelesen = 0;
    uint8_t letztes = 1;
    EXPECT_THROW(a->lies([&](std::span<const uint8_t> bytes) {
        gelesen = summe(bytes);
        letztes = bytes.back();
    }),
                 DateiGekuerzt);
    EXPECT_EQ(gelesen, std::accumulate(inhalt.begin(), inhalt.begin() + static_cast<std::ptrdiff_t>(rest), uint64_t{0}));
    EXPECT_EQ(letztes, 0);
    // Whatever the reader made of the zeros, the cut is what is reported.
    EXPECT_THROW(a->lies([](std::span<const uint8_t>) -> int { throw std::runtime_error("Unsinn"); }), DateiGekuerzt);
    // A view into the cut mapping reports it too (as a record's pixels
    // would); other mappings and buffers do not.
    EXPECT_EQ(b->lies(summe), ganz);
    EXPECT_EQ(GehalteneBytes(inhalt, nullptr).lies(summe), ganz);
    EXPECT_THROW(a->lies([](std::span<const uint8_t> bytes) {
        GehalteneBytes(bytes.subspan(3 * kSeite, 8), nullptr).lies([](std::span<const uint8_t>) {});
    }),
                 DateiGekuerzt);
}

// The registry of mappings has no fixed size: with more mappings alive than
// any table of the past held, a file cut short is still caught.
TEST(Abbildung, MehrAbbildungenAlsJedeFesteTabelleUndEineWirdGekuerzt) {
    TempOrdner t;
    constexpr int kAnzahl = 17'000;
    std::vector<std::shared_ptr<const Abbildung>> offen;
    offen.reserve(kAnzahl + 1);
    for (int i = 0; i < kAnzahl; ++i) {
        const auto pfad = t / ("d" + std::to_string(i));
        { std::ofstream(pfad).put('x'); }
        offen.push_back(Abbildung::oeffne(pfad));
        ASSERT_TRUE(offen.back()) << i;
    }
    std::vector<uint8_t> inhalt(4 * kSeite, 9);
    schreibeDatei(t / "letzte.bin", inhalt);
    offen.push_back(Abbildung::oeffne(t / "letzte.bin"));
    ASSERT_TRUE(offen.back());
    EXPECT_GE(Abbildung::anzahlLebend(), std::size_t{kAnzahl + 1});

    std::filesystem::resize_file(t / "letzte.bin", kSeite);
    uint64_t summe = 0;
    EXPECT_THROW(offen.back()->lies([&summe](std::span<const uint8_t> bytes) {
        summe = std::accumulate(bytes.begin(), bytes.end(), uint64_t{0});
    }),
                 DateiGekuerzt);
    EXPECT_EQ(summe, 9 * kSeite);
    EXPECT_EQ(offen.front()->lies([](std::span<const uint8_t> bytes) { return bytes[0]; }), 'x');
    offen.clear();
}

// A SIGBUS outside the mappings goes on to whoever handled it before: the
// default action ends the process, AddressSanitizer (in the sanitizer build)
// reports it.
TEST(AbbildungDeathTest, FremderSigbusBeendetDasProgrammWeiterhin) {
    TempOrdner t;
    schreibeDatei(t / "c.bin", std::vector<uint8_t>(4 * kSeite, 7));
#if defined(KAVOSKOP_MIT_ASAN)
    const auto ende = ::testing::ExitedWithCode(1);
    const char* meldung = "AddressSanitizer: BUS";
#else
    const auto ende = ::testing::KilledBySignal(SIGBUS);
    const char* meldung = "";
#endif
    EXPECT_EXIT(
        {
            (void)Abbildung::oeffne(t / "c.bin");  // the handler is in place from here on
            const int fd = ::open((t / "c.bin").c_str(), O_RDONLY);
            auto* p = static_cast<volatile const uint8_t*>(::mmap(nullptr, 4 * kSeite, PROT_READ, MAP_PRIVATE, fd, 0));
            std::filesystem::resize_file(t / "c.bin", 0);
            const uint8_t wert = p[2 * kSeite];  // a mapping made without Abbildung
            std::exit(wert);
        },
        ende, meldung);
}

TEST(Abbildung, SchichtDateiNachDemLesenGekuerztGibtDieMeldungFuerUnvollstaendig) {
    TempOrdner t;
    std::vector<Schicht> schichten;
    for (int k = 0; k < 3; ++k) {
        CTSchicht c = kleineSchicht(256, 256, static_cast<int16_t>(1000 * k));
        c.ipp = std::array<double, 3>{0, 0, 2.0 * k};
        const auto datei = t / ("s" + std::to_string(k) + ".dcm");
        schreibeDatei(datei, ctSchicht(c));
        auto s = liesDicom(datei);
        ASSERT_TRUE(s);
        schichten.push_back(std::move(*s));
    }
    // The pixels of s1.dcm stay a view into its mapping until the volume is
    // built; the file loses all but its first page before that.
    std::filesystem::resize_file(t / "s1.dcm", kSeite);
    try {
        baue(std::move(schichten), {}, {});
        FAIL() << "no error";
    } catch (const DicomFehler& f) {
        EXPECT_EQ(std::string(f.what()), "Eine Datei ist unvollständig (s1.dcm). Vielleicht wurde sie nicht ganz "
                                         "kopiert oder aus OneDrive noch nicht ganz geladen.");
    }
}

}  // namespace
}  // namespace kavoskop
