// Every output of the real program is either written or reported: a step
// that fails or cannot run prints its line, adds one warning on standard
// error and ends the run with status 2; an earlier file stays byte for byte;
// signals remove a temporary file; a second instance in another PID
// namespace leaves a running film alone. Without a display (Qt's offscreen
// platform, the CPU paths).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "filmpruefung.hpp"
#include "programmlauf.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

// 4 x 4 x 30 voxels of 0.5 x 0.25 x 0.75 mm (extents 2 x 1 x 22.5 mm),
// values 0 below slice 10 and 899 above.
void schreibeDvt(const fs::path& ordner) {
    test::Serie s;
    s.wert = [](int64_t, int64_t, int64_t z) -> int16_t { return z < 10 ? 0 : 899; };
    test::schreibeSerie(s, ordner);
}

std::string lies(const fs::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

void schreibe(const fs::path& pfad, const std::string& inhalt) { std::ofstream(pfad, std::ios::binary) << inhalt; }

// Standard output without the summary line.
std::string bericht(const std::string& ausgabe) {
    const auto ende = ausgabe.find('\n');
    return ende == std::string::npos ? std::string() : ausgabe.substr(ende + 1);
}

// Runs `skript` with sh in `ordner`; "$KAVOSKOP" is the program. No display,
// as for starteProgramm; `umgebung` adds variables.
test::ProgrammLauf starteSkript(const fs::path& ordner, const std::string& skript,
                                const QStringList& umgebung = {}) {
    QProcess prozess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((ordner / "einstellungen").string()));
    env.insert("KAVOSKOP", KAVOSKOP_PROGRAMM);
    for (const QString& paar : umgebung) env.insert(paar.section('=', 0, 0), paar.section('=', 1));
    prozess.setProcessEnvironment(env);
    prozess.setWorkingDirectory(QString::fromStdString(ordner.string()));
    prozess.start("sh", {"-c", QString::fromStdString(skript)});
    if (!prozess.waitForFinished(240000)) {
        prozess.kill();
        prozess.waitForFinished();
        ADD_FAILURE() << "the script did not end: " << skript;
        return {};
    }
    test::ProgrammLauf lauf;
    lauf.status = prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1;
    lauf.ausgabe = prozess.readAllStandardOutput().toStdString();
    lauf.fehler = prozess.readAllStandardError().toStdString();
    return lauf;
}

struct Fall {
    std::string name;
    QStringList schalter;
    std::string bericht;  // standard output after the summary
    std::string warnung;  // standard error, whole
    int status;
    std::string frueher = {};  // a file there before, which must stay as it was
};

void pruefe(const fs::path& ordner, const Fall& f) {
    SCOPED_TRACE(f.name);
    const std::string vorher = "früherer Inhalt";
    if (!f.frueher.empty()) schreibe(ordner / f.frueher, vorher);
    const test::ProgrammLauf lauf =
        test::starteProgramm(ordner, QStringList{"--oeffne", "dvt"} + f.schalter + QStringList{"--beenden"}, false);
    EXPECT_EQ(bericht(lauf.ausgabe), f.bericht);
    // "{regler}": the volume's value range as the summary line gives it.
    std::smatch regler;
    std::regex_search(lauf.ausgabe, regler, std::regex("Regler ([^ ]+ bis [^,]+),"));
    EXPECT_EQ(lauf.fehler, std::regex_replace(f.warnung, std::regex("\\{regler\\}"), regler.str(1)));
    EXPECT_EQ(lauf.status, f.status);
    if (!f.frueher.empty()) {
        EXPECT_EQ(lies(ordner / f.frueher), vorher);
    }
}

const std::string bildNicht = "Das Bild konnte nicht gespeichert werden. ";
const std::string fehlt = "Der Ordner oder die Datei existiert nicht.";

TEST(Fehlerfaelle, JederMisslungeneSchrittWarntUndEndetMitStatusZwei) {
    const test::TempOrdner ordner;
    schreibeDvt(ordner / "dvt");
    fs::create_directory(ordner / "ordner.raw");
    fs::create_directory(ordner / "ordner.png");
    const std::string ausserhalb =
        "beide Punkte müssen im Volumen liegen (x 0 bis 2.0, y 0 bis 1.0, z 0 bis 22.5 mm); der Schalter wird "
        "übergangen.\n";
    const Fall faelle[] = {
        {"alles gelingt", {"--messung", "0.5,0.25,1,1.5,0.75,1", "--rohschicht", "1:s.raw"},
         "Messung gesetzt: 1,1 mm\n", "", 0},
        {"rohschicht: fehlender Ordner", {"--rohschicht", "1:fehlt/s.raw"}, "",
         "Kavoskop: „--rohschicht“: Die Schicht konnte nicht geschrieben werden. " + fehlt + "\n", 2},
        {"rohschicht: Ordner als Ziel", {"--rohschicht", "1:ordner.raw"}, "",
         "Kavoskop: „--rohschicht“: Die Schicht konnte nicht geschrieben werden. Das Ziel ist ein Ordner.\n", 2},
        {"bild: fehlender Ordner", {"--bild", "fehlt/b.png"}, "Bild: " + bildNicht + fehlt + "\n",
         "Kavoskop: „--bild“: " + bildNicht + fehlt + "\n", 2},
        {"bild: Ordner als Ziel", {"--bild", "ordner.png"}, "Bild: " + bildNicht + "Das Ziel ist ein Ordner.\n",
         "Kavoskop: „--bild“: " + bildNicht + "Das Ziel ist ein Ordner.\n", 2},
        {"schnappschuss: fehlender Ordner", {"--schnappschuss", "fehlt/f.png"}, "",
         "Kavoskop: „--schnappschuss“: " + bildNicht + fehlt + "\n", 2},
        {"scanstl ohne scan", {"--scanstl", "s.stl"}, "",
         "Kavoskop: „--scanstl“: Es ist kein Scan geladen (dafür „--scan“); der Schalter wird übergangen.\n", 2},
        {"fein und einpassen ohne scan", {"--einpassen", "--fein"}, "",
         "Kavoskop: „--einpassen“: Es ist kein Scan geladen (dafür „--scan“); der Schalter wird übergangen.\n"
         "Kavoskop: „--fein“: Es ist kein Scan geladen (dafür „--scan“); der Schalter wird übergangen.\n",
         2},
        {"messung: unendlich lang", {"--messung", "1e308,0.5,1,1,0.5,1"}, "",
         "Kavoskop: „--messung 1e308,0.5,1,1,0.5,1“: " + ausserhalb, 2},
        {"messung: ausserhalb des Volumens", {"--messung", "1,0.5,30,1,0.5,1"}, "",
         "Kavoskop: „--messung 1,0.5,30,1,0.5,1“: " + ausserhalb, 2},
        {"markieren: Bereich ausserhalb der Werte",
         {"--markieren", "3000,4000", "--stl", "m.stl"},
         "STL: Es ist nichts markiert, es gibt nichts zu schreiben.\n",
         "Kavoskop: „--markieren 3000,4000“: der Bereich liegt ganz außerhalb der Grauwerte des Volumens "
         "({regler}); es wird nichts markiert.\n"
         "Kavoskop: „--stl“: Es ist nichts markiert, es gibt nichts zu schreiben.\n",
         2, "m.stl"},
    };
    for (const Fall& f : faelle) pruefe(ordner, f);
    EXPECT_EQ(fs::file_size(ordner / "s.raw"), 4u * 4u * 2u);
    EXPECT_FALSE(fs::exists(ordner / "s.stl"));
}

// A full disk (a tmpfs of 300 KiB, filled) and a read-only mount, in a
// private mount namespace: the step's line, its one warning with the German
// reason, status 2, and the earlier file byte for byte.
TEST(Fehlerfaelle, VolleUndSchreibgeschuetzteDatentraeger) {
    const test::TempOrdner ordner;
    if (test::ausgabeVon("unshare -m true 2>/dev/null && echo ja") != "ja\n")
        GTEST_SKIP() << "no mount namespace here (unshare -m refused)";
    schreibeDvt(ordner / "dvt");
    fs::create_directory(ordner / "platte");
    const std::string voll = "Auf dem Datenträger ist kein Platz mehr frei.";
    const std::string nurLesen = "Der Datenträger ist nur zum Lesen eingebunden.";
    struct MountFall {
        std::string name;
        std::string mount;  // after "mount -t tmpfs", the earlier file written before
        std::string danach;  // run after the earlier file is there
        std::string schalter;
        std::string ziel;
        std::string bericht;
        std::string warnung;
    };
    const std::string fuellen = "cat /dev/zero > platte/fuellung 2>/dev/null;";
    const std::string sperren = "mount -o remount,ro platte &&";
    const MountFall faelle[] = {
        {"voll: film", "-o size=300k", fuellen, "--film platte/alt.mp4", "platte/alt.mp4",
         "Film: Der Film konnte nicht geschrieben werden. " + voll + "\n",
         "Kavoskop: „--film“: Der Film konnte nicht geschrieben werden. " + voll + "\n"},
        {"voll: bild", "-o size=300k", fuellen, "--bild platte/alt.png", "platte/alt.png",
         "Bild: " + bildNicht + voll + "\n", "Kavoskop: „--bild“: " + bildNicht + voll + "\n"},
        {"voll: rohschicht", "-o size=300k", fuellen, "--rohschicht 1:platte/alt.raw", "platte/alt.raw", "",
         "Kavoskop: „--rohschicht“: Die Schicht konnte nicht geschrieben werden. " + voll + "\n"},
        {"nur lesbar: stl", "-o size=300k", sperren, "--markieren 500,1500 --stl platte/alt.stl", "platte/alt.stl",
         "STL: Die STL-Datei konnte nicht geschrieben werden. " + nurLesen + "\n",
         "Kavoskop: „--stl“: Die STL-Datei konnte nicht geschrieben werden. " + nurLesen + "\n"},
        {"nur lesbar: schnappschuss", "-o size=300k", sperren, "--schnappschuss platte/alt.png", "platte/alt.png", "",
         "Kavoskop: „--schnappschuss“: " + bildNicht + nurLesen + "\n"},
    };
    for (const MountFall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The program's status and the comparison go to files outside the
        // mount, which ends with the namespace.
        const std::string skript = "unshare -m sh -c 'mount -t tmpfs " + f.mount +
                                   " tmpfs platte && printf frueher > " + f.ziel + " && " + f.danach + " \"$KAVOSKOP\" "
                                   "--oeffne dvt " + f.schalter + " --beenden; echo $? > status; "
                                   "cmp -s " + f.ziel + " frueher && echo gleich > vergleich; ls -A platte > liste'";
        schreibe(ordner / "frueher", "frueher");
        fs::remove(ordner / "vergleich");
        const test::ProgrammLauf lauf = starteSkript(ordner, skript);
        EXPECT_EQ(bericht(lauf.ausgabe), f.bericht);
        EXPECT_EQ(lauf.fehler, f.warnung);
        EXPECT_EQ(lies(ordner / "status"), "2\n");
        EXPECT_EQ(lies(ordner / "vergleich"), "gleich\n") << "the earlier file changed";
        // Nothing but the earlier file (and the filling): no temporary file.
        const std::string name = fs::path(f.ziel).filename().string();
        const std::string liste = lies(ordner / "liste");
        EXPECT_TRUE(liste == name + "\n" || liste == "fuellung\n" + name + "\n" || liste == name + "\nfuellung\n")
            << liste;
    }
}

// A folder and a file name in Latin-1 (not UTF-8, as from an old share):
// every writer takes the bytes as they are.
TEST(Fehlerfaelle, OrdnerUndDateinamenDieKeinUtf8Sind) {
    const test::TempOrdner ordner;
    schreibeDvt(ordner / "dvt");
    const std::string ordnerName = "B\xe4nder";
    const std::string datei = "Gr\xf6\xdf" "e";
    const test::ProgrammLauf lauf = starteSkript(
        ordner, "d=$(printf 'B\\344nder'); n=$(printf 'Gr\\366\\337e'); mkdir \"$d\" && \"$KAVOSKOP\" --oeffne dvt "
                "--bild \"$d/$n.png\" --rohschicht \"1:$d/$n.raw\" --film \"$d/$n.mp4\" --schnappschuss "
                "\"$d/$n-fenster.png\" --beenden");
    EXPECT_EQ(bericht(lauf.ausgabe), "Bild: ok\nFilm: fertig\n");
    EXPECT_EQ(lauf.fehler, "");
    EXPECT_EQ(lauf.status, 0);
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner / ordnerName)) namen.push_back(e.path().filename().native());
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{datei + "-fenster.png", datei + ".mp4", datei + ".png", datei + ".raw"}));
    EXPECT_EQ(fs::file_size(ordner / ordnerName / (datei + ".raw")), 4u * 4u * 2u);
}

// Qt's own lines stay off standard error unless KAVOSKOP_QT_MELDUNGEN=1 lets
// them through.
TEST(Fehlerfaelle, QtZeilenNurAufWunsch) {
    const test::TempOrdner ordner;
    schreibeDvt(ordner / "dvt");
    const std::string aufruf = "\"$KAVOSKOP\" --oeffne dvt --beenden";
    const test::ProgrammLauf leise = starteSkript(ordner, aufruf, {"XDG_RUNTIME_DIR="});
    EXPECT_EQ(leise.status, 0);
    EXPECT_EQ(leise.fehler, "");
    const test::ProgrammLauf laut = starteSkript(ordner, aufruf, {"XDG_RUNTIME_DIR=", "KAVOSKOP_QT_MELDUNGEN=1"});
    EXPECT_EQ(laut.status, 0);
    EXPECT_EQ(laut.ausgabe, leise.ausgabe);
    EXPECT_NE(laut.fehler, "");
    EXPECT_EQ(laut.fehler.find("Kavoskop:"), std::string::npos) << laut.fehler;
}

// ---- Films in flight -----------------------------------------------------------

// 48 x 48 x 300 voxels, 24 x 24 x 37.5 mm: a slice run of 300 frames, long
// enough to be caught while it is written.
void schreibeLangeDvt(const fs::path& ordner) {
    test::Serie s;
    s.nx = 48, s.ny = 48, s.nz = 300;
    s.dx = 0.5, s.dy = 0.5, s.dz = 0.125;  // a low row of planes: frames of 1920 x about 640 pixels
    s.wert = [](int64_t x, int64_t y, int64_t z) -> int16_t { return static_cast<int16_t>((x * 7 + y * 13 + z * 5) % 900); };
    test::schreibeSerie(s, ordner);
}

// A temporary file of the program in `ordner`.
bool temporaereDatei(const fs::path& ordner) {
    for (const auto& e : fs::directory_iterator(ordner))
        if (e.path().filename().string().starts_with(".kavoskop-")) return true;
    return false;
}

// Waits up to `sekunden` for `bedingung`.
template <class F>
bool warte(F bedingung, int sekunden) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return bedingung();
}

// Starts `argumente` in `ordner` as a shell would (no display, default
// signal dispositions, nothing blocked), standard output and error into the
// files "ausgabe" and "fehler" there, "$KAVOSKOP" the program; returns the
// process number.
pid_t starteImHintergrund(const fs::path& ordner, const std::vector<std::string>& argumente) {
    std::vector<std::string> umgebung;
    for (char** e = environ; *e; ++e) {
        const std::string_view paar(*e);
        if (!paar.starts_with("QT_QPA_PLATFORM=") && !paar.starts_with("DISPLAY=") &&
            !paar.starts_with("WAYLAND_DISPLAY=") && !paar.starts_with("XDG_CONFIG_HOME="))
            umgebung.emplace_back(paar);
    }
    umgebung.push_back("XDG_CONFIG_HOME=" + (ordner / "einstellungen").string());
    umgebung.push_back(std::string("KAVOSKOP=") + KAVOSKOP_PROGRAMM);
    std::vector<char*> envp, argv;
    for (std::string& e : umgebung) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argumente;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addchdir_np(&aktionen, ordner.c_str());
    posix_spawn_file_actions_addopen(&aktionen, 1, "ausgabe", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&aktionen, 2, "fehler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attribute;
    posix_spawnattr_init(&attribute);
    sigset_t leer, standard;
    sigemptyset(&leer);
    sigemptyset(&standard);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&standard, s);
    posix_spawnattr_setsigmask(&attribute, &leer);
    posix_spawnattr_setsigdefault(&attribute, &standard);
    posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t kind = -1;
    if (posix_spawnp(&kind, argv[0], &aktionen, &attribute, argv.data(), envp.data()) != 0) kind = -1;
    posix_spawnattr_destroy(&attribute);
    posix_spawn_file_actions_destroy(&aktionen);
    return kind;
}

// SIGTERM, SIGINT and SIGHUP while a film is written: the temporary file is
// removed, the earlier film stays byte for byte, and the program ends by the
// signal (a shell shows 128 + signal).
TEST(Fehlerfaelle, SignalWaehrendEinesFilms) {
    const test::TempOrdner ordner;
    schreibeLangeDvt(ordner / "dvt");
    const std::string frueher = "ein früherer Film";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        schreibe(ordner / "film.mp4", frueher);
        const pid_t kind =
            starteImHintergrund(ordner, {KAVOSKOP_PROGRAMM, "--oeffne", "dvt", "--film", "film.mp4", "--beenden"});
        ASSERT_GT(kind, 0);
        const bool erwischt = warte([&] { return temporaereDatei(ordner); }, 120);
        ::kill(kind, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        ASSERT_TRUE(erwischt) << "no film was being written: " << lies(ordner / "ausgabe") << lies(ordner / "fehler");
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(temporaereDatei(ordner));
        EXPECT_EQ(lies(ordner / "film.mp4"), frueher);
    }
}

// Two instances in separate PID namespaces write into one folder. The first
// one's program runs as process 2 of its namespace (below a shell), a number
// the second one's namespace does not have: its clean-up must still leave
// the running film's temporary file alone, and the film completes.
TEST(Fehlerfaelle, ZweiteInstanzInAnderemPidRaumLaesstDenFilm) {
    const test::TempOrdner ordner;
    if (test::ausgabeVon("unshare -p -f --mount-proc true 2>/dev/null && echo ja") != "ja\n")
        GTEST_SKIP() << "no PID namespace here (unshare -p refused)";
    schreibeLangeDvt(ordner / "dvt");
    const pid_t erste = starteImHintergrund(
        ordner, {"unshare", "-p", "-f", "--mount-proc", "sh", "-c",
                 "\"$KAVOSKOP\" --oeffne dvt --film film.mp4 --beenden; exit $?"});
    ASSERT_GT(erste, 0);
    const bool laeuft = warte([&] { return temporaereDatei(ordner); }, 120);
    // The second one writes small files into the same folder while the film runs.
    const test::TempOrdner zweiterOrt;
    for (int i = 0; i < 3 && laeuft; ++i) {
        const test::ProgrammLauf zweite = starteSkript(
            zweiterOrt, "unshare -p -f --mount-proc \"$KAVOSKOP\" --oeffne '" + (ordner / "dvt").string() +
                            "' --rohschicht '1:" + (ordner / "schicht.raw").string() + "' --beenden");
        EXPECT_EQ(zweite.status, 0) << zweite.fehler;
        EXPECT_EQ(zweite.fehler, "");
        EXPECT_TRUE(temporaereDatei(ordner) || fs::exists(ordner / "film.mp4")) << "the film's file is gone";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(erste, &status, 0), erste);
    ASSERT_TRUE(laeuft) << "no film was being written";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << lies(ordner / "fehler");
    EXPECT_EQ(bericht(lies(ordner / "ausgabe")), "Film: fertig\n");
    EXPECT_EQ(test::liesFilm(ordner / "film.mp4").bilder, 300);
    EXPECT_EQ(fs::file_size(ordner / "schicht.raw"), 48u * 48u * 2u);
}

}  // namespace
}  // namespace kavoskop
