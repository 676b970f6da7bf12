// The H.264 writer and the slice run on the CPU, read back with ffprobe and
// ffmpeg: stream facts, frame count and rate, key frames, frame content, and
// what is left on disk after every kind of failure.
#include <unistd.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "export/film.hpp"
#include "film_hilfe.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

// FilmFehler::what() is this sentence followed by text(). Tests that call schreibeVideo directly
// compare text(), while the two mount tests read the output of the helper program, which prints
// what(), and so expect the sentence in front.
const std::string vorsatz = "Der Film konnte nicht geschrieben werden. ";

// A short film of the gradient frames; the error text, or absent on success.
std::optional<std::string> kurzfilm(const fs::path& nach, int w = 64, int h = 48, int64_t bilder = 3) {
    try {
        // Ten frames per second and no progress callback. Only FilmFehler is turned into a return
        // value below; any other exception type leaves this function and fails the calling test.
        schreibeVideo(w, h, bilder, 10, nach, {}, test::verlauf);
        return std::nullopt;
    } catch (const FilmFehler& f) {
        // Checked once here, so callers can compare the short text alone.
        EXPECT_EQ(std::string(f.what()), vorsatz + f.text());
        return f.text();
    }
}

TEST(Fahrplan, BilderUndRateNachSchichtzahl) {
    struct Fall {
        int64_t schichten;
        double sekunden;
        Fahrplan plan;
    };
    // Expected plans hold the step between slices, the number of frames and the frames per second.
    // The cases fit a step of slices / 400 rounded up, slices / step frames rounded up, and a rate
    // of frames / seconds, rounded and kept within 10 to 60. So 1000 slices in 10 s give step 3,
    // 334 frames and 33.4, hence 33. The step does not depend on the duration: 400 slices in 2 s
    // keep step 1 and hit the upper limit, as does a duration of 0.
    const Fall faelle[] = {
        {500, 10, {2, 250, 25}},
        {60, 10, {1, 60, 10}},   // 6 s at the lowest rate
        {1000, 10, {3, 334, 33}},
        {7, 10, {1, 7, 10}},     // fewer than 10 slices
        {400, 10, {1, 400, 40}},
        {401, 10, {2, 201, 20}},
        {250, 10, {1, 250, 25}},
        {245, 10, {1, 245, 25}},  // 24.5 rounds away from zero
        {400, 2, {1, 400, 60}},   // clamped at the top
        {30, 0, {1, 30, 60}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::to_string(f.schichten) + " slices, " + std::to_string(f.sekunden) + " s");
        EXPECT_EQ(fahrplan(f.schichten, f.sekunden), f.plan);
    }
}

TEST(Video, SchreibtH264HighMitJedemBildAlsSchluesselbild) {
    const test::TempOrdner ordner;
    std::vector<double> fortschritt;
    // Twelve frames at 12 per second make a film of one second.
    schreibeVideo(96, 64, 12, 12, ordner / "film.mp4", [&](double p) { fortschritt.push_back(p); }, test::verlauf);
    const test::FilmDaten d = test::liesFilm(ordner / "film.mp4");
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.profil, "High");
    EXPECT_EQ(d.pixelformat, "yuv420p");
    EXPECT_EQ(d.breite, 96);
    EXPECT_EQ(d.hoehe, 64);
    EXPECT_EQ(d.bildrate, "12/1");
    EXPECT_EQ(d.bilder, 12);
    EXPECT_EQ(d.alleBilder, 12);
    // As many key frames as frames: a player can jump to any slice without decoding the ones
    // before it.
    EXPECT_EQ(d.schluesselbilder, 12);
    ASSERT_EQ(fortschritt.size(), 12u);
    // Progress is reported once per frame as the finished share, from 1/12 up to exactly 1; there
    // is no report of 0 at the start.
    for (std::size_t i = 0; i < fortschritt.size(); ++i) EXPECT_DOUBLE_EQ(fortschritt[i], static_cast<double>(i + 1) / 12.0);

    // The frames come back in order and close to what was drawn.
    const auto bilder = test::entpackeFilm(ordner / "film.mp4", 96, 64);
    ASSERT_EQ(bilder.size(), 12u);
    for (int64_t i : {0, 5, 11}) {
        std::vector<uint8_t> soll(96 * 64 * 4);
        test::verlauf(i, Bildpuffer{soll.data(), 96 * 4, 96, 64});
        // H.264 is lossy and yuv420p halves the colour resolution, so closeness is measured
        // instead of equality. A wrong order would show: between frames 0 and 5 the gradient moves
        // by 40 levels.
        EXPECT_GE(test::psnr(bilder[static_cast<std::size_t>(i)], soll), 30) << "frame " << i;
    }
}

TEST(Video, FuelleBeachtetDieZeilenlaengeDesPuffers) {
    const std::vector<uint8_t> quelle{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2 pixels
    // Rows start 12 bytes apart but carry only 2 x 4 = 8 bytes of pixels. The filler 0xee reveals
    // any write into the 4 bytes left over.
    std::vector<uint8_t> puffer(2 * 12, 0xee);
    fuelle(quelle, Bildpuffer{puffer.data(), 12, 2, 2}, 2, 2);
    // The second row begins at byte 12. Copying all 16 source bytes in one go would put it at byte
    // 8 and overwrite the first row's padding.
    const std::vector<uint8_t> soll{1, 2, 3, 4, 5, 6, 7, 8, 0xee, 0xee, 0xee, 0xee,
                                    9, 10, 11, 12, 13, 14, 15, 16, 0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(puffer, soll);
}

TEST(Video, ZielfaelleUndUngueltigeGroessen) {
    const test::TempOrdner ordner;
    fs::create_directory(ordner / "ordner.mp4");
    test::schreibeText(ordner / "alt.mov", "mov");
    // An existing target counts as MP4 by its name, in upper case too, even though its content is
    // no film. The mode 0640 set next lets the test see whether the replacement takes it over.
    test::schreibeText(ordner / "ALT.MP4", "kein Film");
    ::chmod((ordner / "ALT.MP4").c_str(), 0640);
    ::symlink("alt.mov", (ordner / "verweis.mp4").c_str());

    struct Fall {
        const char* ziel;
        std::optional<std::string> fehler;  // absent: written
        int w = 64, h = 48;
    };
    // An odd width fails because yuv420p stores one colour sample per 2 x 2 pixels; the encoder
    // side's own message is passed on. The size limit has a message of its own, which names the
    // requested size.
    const Fall faelle[] = {
        {"ordner.mp4", "Das Ziel ist keine MP4-Datei."},
        {"alt.mov", "Das Ziel ist keine MP4-Datei."},
        {"ALT.MP4", std::nullopt},
        {"verweis.mp4", std::nullopt},  // a link to a file named .mov: the link is replaced
        {"neu.mov", std::nullopt},      // a path that does not exist is taken as it is
        {"fehlt/film.mp4", "Der Ordner oder die Datei existiert nicht."},
        {"ungerade.mp4", "Invalid argument", 63, 48},
        {"leer.mp4", "Invalid argument", 0, 48},
        {"riesig.mp4", "Der Film wäre mit 64 × 20000 Pixeln zu groß; möglich sind höchstens 16384 Pixel je Seite.", 64,
         20000},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.ziel);
        // kurzfilm returns nothing on success, so one comparison covers both refusals and written
        // films.
        EXPECT_EQ(kurzfilm(ordner / f.ziel, f.w, f.h), f.fehler);
    }
    EXPECT_TRUE(fs::is_directory(ordner / "ordner.mp4"));
    // This file was refused as a target and is also what verweis.mp4 pointed to. Its unchanged
    // content shows that replacing the link did not write through it.
    EXPECT_EQ(test::dateiInhalt(ordner / "alt.mov"), "mov");
    EXPECT_EQ(test::liesFilm(ordner / "ALT.MP4").bilder, 3);
    EXPECT_EQ(fs::status(ordner / "ALT.MP4").permissions(), fs::perms(0640)) << "permissions carry over";
    EXPECT_FALSE(fs::is_symlink(ordner / "verweis.mp4"));
    EXPECT_EQ(test::liesFilm(ordner / "neu.mov").bilder, 3);
    EXPECT_EQ(test::namenIn(ordner.pfad()), (std::set<std::string>{"ordner.mp4", "alt.mov", "ALT.MP4", "verweis.mp4",
                                                                  "neu.mov"}))
        << "no film and no temporary file after a refusal";
}

TEST(Video, AbbruchImFuellerLaesstDenFrueherenFilmStehen) {
    const test::TempOrdner ordner;
    const fs::path ziel = ordner / "film.mp4";
    ASSERT_EQ(kurzfilm(ziel), std::nullopt);
    const std::string frueher = test::dateiInhalt(ziel);

    // Counts completed fills: frames 0 to 4 raise it to 5, and the throw for frame 5 comes before
    // the increment.
    int gefuellt = 0;
    EXPECT_THROW(schreibeVideo(64, 48, 10, 10, ziel, {},
                               [&](int64_t i, const Bildpuffer& p) {
                                   if (i == 5) throw std::runtime_error("Abbruch");
                                   test::verlauf(i, p);
                                   ++gefuellt;
                               }),
                 std::runtime_error);
    EXPECT_EQ(gefuellt, 5);
    // Comparing all bytes also catches a target that was opened and partly overwritten before the
    // filler threw.
    EXPECT_EQ(test::dateiInhalt(ziel), frueher);
    EXPECT_EQ(test::namenIn(ordner.pfad()), std::set<std::string>{"film.mp4"});
}

// Runs `skript` as root of a private mount namespace (a user namespace when
// the tests do not run as root); absent when the system allows neither.
std::optional<std::string> inEigenemMountRaum(const std::string& skript) {
    // The plain form needs root; -r maps the user to root in a new user namespace. The probe
    // prints "ja" only if unshare itself worked, so a failure of the script is not mistaken for
    // missing support.
    for (const char* aufruf : {"unshare -m", "unshare -r -m"}) {
        if (test::ausgabeVon(std::string(aufruf) + " true 2>/dev/null && echo ja") != "ja\n") continue;
        // The script is placed in single quotes and must not contain any itself. Error output is
        // merged in, so a failed mount shows up in the compared text. The mount vanishes with the
        // shell, leaving the outer folder as it was.
        return test::ausgabeVon(std::string(aufruf) + " sh -c '" + skript + "' 2>&1");
    }
    return std::nullopt;
}

TEST(Video, VolleFestplatteLaesstNurDenFrueherenFilm) {
    const test::TempOrdner ordner;
    const fs::path frueher = ordner / "frueher.mp4";
    // The earlier film is made outside the small file system and copied in, so the same bytes
    // remain available for the cmp afterwards.
    ASSERT_EQ(kurzfilm(frueher), std::nullopt);
    fs::create_directory(ordner / "klein");
    const std::string k = (ordner / "klein").string();
    // 300 KiB hold the earlier film but not 40 frames of noise at 16 Mbit/s.
    const auto ausgabe = inEigenemMountRaum(
        "mount -t tmpfs -o size=300k tmpfs " + k + " && cp " + frueher.string() + " " + k + "/film.mp4 && " +
        KAVOSKOP_FILMSCHREIBER + " " + k + "/film.mp4 256 256 40; ls -A " + k + "; cmp -s " + frueher.string() +
        " " + k + "/film.mp4 && echo gleich");
    if (!ausgabe) GTEST_SKIP() << "no mount namespace for a small tmpfs";
    // Three outputs in a row: the writer's message, the listing, and the result of cmp. The
    // semicolons let the last two run although the writer exits with 1, and ls -A would also show
    // a temporary file whose name starts with a dot.
    EXPECT_EQ(*ausgabe, vorsatz + "Auf dem Datenträger ist kein Platz mehr frei.\nfilm.mp4\ngleich\n");
}

TEST(Video, SchreibgeschuetzterOrdner) {
    const test::TempOrdner ordner;
    if (::geteuid() != 0) {
        // Write permission is restored before anything is checked, so the folder can be cleaned up
        // whatever the outcome.
        fs::permissions(ordner.pfad(), fs::perms(0555));
        const auto fehler = kurzfilm(ordner / "film.mp4");
        fs::permissions(ordner.pfad(), fs::perms(0755));
        EXPECT_EQ(fehler, "Keine Berechtigung für diesen Ort.");
        EXPECT_TRUE(fs::is_empty(ordner.pfad()));
        return;
    }
    // Root writes into any folder: a read-only mount stands in.
    const std::string k = ordner.pfad().string();
    const auto ausgabe = inEigenemMountRaum("mount -t tmpfs -o ro,size=64k tmpfs " + k + " && " +
                                            KAVOSKOP_FILMSCHREIBER + " " + k + "/film.mp4 64 48 3; ls -A " + k);
    if (!ausgabe) GTEST_SKIP() << "no mount namespace for a read-only folder";
    // Nothing follows the message because ls -A finds the fresh tmpfs empty.
    EXPECT_EQ(*ausgabe, vorsatz + "Der Datenträger ist nur zum Lesen eingebunden.\n");
}

// ---- Slice runs on the CPU ---------------------------------------------------

TEST(Fahrt, CPUBilderZeigenDieDreiEbenenJederSchicht) {
    test::anwendung();
    const test::TempOrdner ordner;
    const auto vol = test::wellen();
    Zustand zustand;
    zustand.punkt = {20, 15, 9};
    // The window spans nearly all values of wellen(), which lie between -900 and 500 + 400 + 45 *
    // 29 = 2205, so slices are not clipped to the same black or white.
    zustand.lo = -900;
    zustand.hi = 2200;
    constexpr int64_t breite = 320;
    const FelderReihe reihe = felderReihe(*vol, breite);
    const int w = static_cast<int>(reihe.w), h = static_cast<int>(reihe.h);

    for (Ebene ebene : alleEbenen) {
        SCOPED_TRACE(std::string(name(ebene)));
        const fs::path film = ordner / (std::string(name(ebene)) + ".mp4");
        std::vector<double> fortschritt;
        // Without a renderer the frames are drawn on the CPU.
        schreibeFilm(nullptr, *vol, ebene, zustand, film, 2, breite, [&](double p) { fortschritt.push_back(p); });

        const int64_t n = schichten(*vol, ebene);
        const Fahrplan plan = fahrplan(n, 2);
        // The checks below equate frame i with slice i, which holds only for step 1. The volume
        // has at most 48 slices along an axis, far below the 400 where steps begin.
        ASSERT_EQ(plan.bilder, n);
        test::erwarteFilm(film, w, h, n, std::to_string(plan.fps) + "/1");
        EXPECT_EQ(fortschritt.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(fortschritt.back(), 1.0);

        // Frame i is the CPU row image with the point on slice i; the row
        // of another slice is clearly farther away.
        const auto bilder = test::entpackeFilm(film, w, h);
        ASSERT_EQ(static_cast<int64_t>(bilder.size()), n);
        const auto reiheAuf = [&](int64_t s) {
            // A copy of the point in which only the coordinate across the plane is replaced; the
            // other two stay at the state's values, as in the film.
            Punkt p = zustand.punkt;
            (ebene == Ebene::axial ? p.z : ebene == Ebene::koronal ? p.y : p.x) = s;
            return test::bgraVon(*dreiEbenen(*vol, p, zustand.lo, zustand.hi, true, breite));
        };
        for (int64_t i : {int64_t{0}, n / 2, n - 1}) {
            const auto& bild = bilder[static_cast<std::size_t>(i)];
            EXPECT_GE(test::psnr(bild, reiheAuf(i)), 35) << "frame " << i;
            // The modulo keeps the other slice in range: with 30 slices, frame 29 is compared with
            // slice 9. Without this upper bound, a film showing one fixed slice might pass if the
            // slices looked alike.
            EXPECT_LT(test::psnr(bild, reiheAuf((i + n / 3) % n)), 30) << "frame " << i;
        }
    }
}

TEST(Fahrt, TausendSchichtenGebenJedeDritteAlsBild) {
    test::anwendung();
    const test::TempOrdner ordner;
    // 1000 thin slices: every third one, 334 frames at 33 per second.
    auto vol = test::volumen(8, 8, 1000, 0.5, 0.5, 0.05, [](int64_t, int64_t, int64_t z) {
        return static_cast<int16_t>(z);
    });
    Zustand zustand;
    zustand.hi = 1000;
    schreibeFilm(nullptr, *vol, Ebene::axial, zustand, ordner / "lang.mp4", 10, 64);
    const test::FilmDaten d = test::liesFilm(ordner / "lang.mp4");
    // Slices 0, 3, ..., 999: the last slice is still reached, since 333 * 3 = 999.
    EXPECT_EQ(d.bilder, 334);
    EXPECT_EQ(d.bildrate, "33/1");
}

TEST(Drehfilm, OhneGrafikkarteNichts) {
    const test::TempOrdner ordner;
    // schreibeFilm falls back to the CPU when given no renderer; the rotation has no such fallback
    // and throws.
    EXPECT_EQ(test::filmFehlerText([&] { schreibeDrehfilm(nullptr, Zustand{}, ordner / "drehung.mp4", 1, 64); }),
              "Die 3D-Ansicht steht für dieses Volumen nicht zur Verfügung.");
    EXPECT_TRUE(fs::is_empty(ordner.pfad()));
}

}  // namespace
}  // namespace kavoskop
