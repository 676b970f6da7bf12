// Binary STL output: layout, transform, peer reader, atomic replacement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "hilfen.hpp"
#include "surface/oberflaeche.hpp"
#include "surface/stl_schreiben.hpp"
#include "base/ersatzdatei.hpp"

namespace kavoskop {
namespace {

namespace fs = std::filesystem;

struct Dreieck {
    glm::vec3 normale, p[3];
    uint16_t attribut;
};

std::vector<Dreieck> zerlege(const std::vector<char>& datei, uint32_t& anzahl) {
    EXPECT_GE(datei.size(), 84u);
    std::memcpy(&anzahl, datei.data() + 80, 4);
    std::vector<Dreieck> d(anzahl);
    EXPECT_EQ(datei.size(), 84u + 50u * anzahl);
    if (datei.size() != 84u + 50u * anzahl) return {};
    for (uint32_t k = 0; k < anzahl; ++k) {
        const char* q = datei.data() + 84 + 50 * k;
        std::memcpy(&d[k].normale, q, 12);
        for (int e = 0; e < 3; ++e) std::memcpy(&d[k].p[e], q + 12 + 12 * e, 12);
        std::memcpy(&d[k].attribut, q + 48, 2);
    }
    return d;
}

void erwarteNah(glm::vec3 ist, glm::vec3 soll) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(ist[a], soll[a], 1e-5f) << "component " << a;
}

std::shared_ptr<Netz> kleinesNetz() {
    // The second triangle is degenerate: three points on the x axis.
    return std::make_shared<Netz>(NetzListe<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {3, 0, 0}},
                                  NetzListe<uint32_t>{0, 1, 2, 0, 1, 3});
}

TEST(SchreibeSTL, LayoutNormalenUndEntarteteDreiecke) {
    const test::TempOrdner ordner;
    const auto ziel = ordner / "netz.stl";
    schreibeSTL(*kleinesNetz(), ziel);
    const auto datei = test::liesDatei(ziel);
    ASSERT_EQ(datei.size(), 84u + 2 * 50u);
    for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(datei[i], 0) << "header byte " << i;
    uint32_t n = 0;
    const auto d = zerlege(datei, n);
    ASSERT_EQ(n, 2u);
    erwarteNah(d[0].normale, {0, 0, 1});
    erwarteNah(d[0].p[0], {0, 0, 0});
    erwarteNah(d[0].p[1], {1, 0, 0});
    erwarteNah(d[0].p[2], {0, 2, 0});
    EXPECT_EQ(d[1].normale, glm::vec3(0.0f));
    erwarteNah(d[1].p[2], {3, 0, 0});
    EXPECT_EQ(d[0].attribut, 0);
    EXPECT_EQ(d[1].attribut, 0);
}

TEST(SchreibeSTL, MatrixBewegtDieEckenOhneDivision) {
    const test::TempOrdner ordner;
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30));
    m = glm::rotate(m, glm::radians(90.0f), glm::vec3(1, 0, 0));
    m = glm::scale(m, glm::vec3(2.0f));
    m[0][3] = 0.5f;  // a fourth row that is not (0, 0, 0, 1) is ignored, not divided by
    schreibeSTL(*kleinesNetz(), ordner / "netz.stl", m);
    uint32_t n = 0;
    const auto d = zerlege(test::liesDatei(ordner / "netz.stl"), n);
    ASSERT_EQ(n, 2u);
    // Rotation by 90 degrees about x takes y to z.
    erwarteNah(d[0].p[0], {10, 20, 30});
    erwarteNah(d[0].p[1], {12, 20, 30});
    erwarteNah(d[0].p[2], {10, 20, 34});
    erwarteNah(d[0].normale, {0, -1, 0});
}

// An extracted surface written twice is the same file to the byte, and VTK's
// reader sees the same triangles, with no open edge once points are merged.
TEST(SchreibeSTL, ExtrahierteFlaecheStabilUndVonVtkLesbar) {
    const test::TempOrdner ordner;
    auto vol = test::volumen(20, 18, 16, 0, 0.3, 0.3, 0.5);
    for (int64_t z = 3; z < 12; ++z)
        for (int64_t y = 2; y < 15; ++y)
            for (int64_t x = 4; x < 17; ++x) test::wert(*vol, x, y, z) = static_cast<int16_t>(500 + 37 * ((x * y + z) % 11));
    test::wert(*vol, 10, 8, 7) = 0;  // a cavity
    bool zuGross = false;
    const auto netz = oberflaeche(*vol, 400, 3000, nullptr, zuGross);
    ASSERT_TRUE(netz);
    schreibeSTL(*netz, ordner / "a.stl");
    schreibeSTL(*netz, ordner / "b.stl");
    const auto a = test::liesDatei(ordner / "a.stl");
    EXPECT_EQ(a.size(), 84 + 50 * netz->dreiecke());
    EXPECT_TRUE(a == test::liesDatei(ordner / "b.stl"));

    const std::string skript = R"(
import sys, vtk
r = vtk.vtkSTLReader()
r.SetFileName(sys.argv[1])
r.Update()
kanten = vtk.vtkFeatureEdges()
kanten.SetInputConnection(r.GetOutputPort())
kanten.BoundaryEdgesOn()
kanten.FeatureEdgesOff()
kanten.NonManifoldEdgesOff()
kanten.ManifoldEdgesOff()
kanten.Update()
print(r.GetOutput().GetNumberOfCells(), kanten.GetOutput().GetNumberOfCells())
)";
    const std::string aus = test::python(ordner.pfad(), skript, "'" + (ordner / "a.stl").string() + "'");
    EXPECT_EQ(aus, std::to_string(netz->dreiecke()) + " 0\n");
}

std::vector<std::string> inhalt(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
}

TEST(SchreibeSTL, FehlschlagMeldetGrundUndLaesstAlles) {
    const test::TempOrdner ordner;
    fs::create_directories(ordner / "ordner.stl" / "drin");
    const auto vorher = inhalt(ordner.pfad());
    struct Fall {
        fs::path ziel;
        std::string grund;
    };
    const Fall faelle[] = {
        {ordner / "fehlt" / "netz.stl", "Der Ordner oder die Datei existiert nicht."},  // folder missing
        {ordner / "ordner.stl", "Das Ziel ist ein Ordner."},                           // target is a folder
        {ordner.pfad() / "", "Das Ziel ist ein Ordner."},                              // no file name at all
    };
    for (const Fall& f : faelle) {
        try {
            schreibeSTL(*kleinesNetz(), f.ziel);
            ADD_FAILURE() << "no error for " << f.ziel;
        } catch (const NetzFehler& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Die STL-Datei konnte nicht geschrieben werden. " + f.grund);
        }
        EXPECT_EQ(inhalt(ordner.pfad()), vorher) << "left something behind for " << f.ziel;
        EXPECT_TRUE(fs::is_directory(ordner / "ordner.stl" / "drin"));
    }
}

// A write that fails half way (the file size limit stands in for a full
// disk) keeps the earlier file as it was and removes the temporary file.
TEST(SchreibeSTL, AbgebrochenesSchreibenLaesstAlteDateiStehen) {
    const test::TempOrdner ordner;
    const auto ziel = ordner / "netz.stl";
    const std::string alt = "frueherer Inhalt";
    test::schreibeDatei(ziel, alt.data(), alt.size());
    ::chmod(ziel.c_str(), 0640);

    NetzListe<glm::vec3> punkte(3000, glm::vec3(1.0f));
    NetzListe<uint32_t> index(3000);
    for (uint32_t i = 0; i < 3000; ++i) index[i] = i;
    const Netz gross(punkte, index);  // 1000 triangles: 50,084 bytes

    rlimit vorher{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &vorher), 0);
    const auto altSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit knapp = vorher;
    knapp.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &knapp), 0);
    std::string meldung;
    try {
        schreibeSTL(gross, ziel);
    } catch (const NetzFehler& e) {
        meldung = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, altSignal);

    EXPECT_EQ(meldung, "Die STL-Datei konnte nicht geschrieben werden. Die Datei wäre zu groß für diesen Datenträger.");
    const auto jetzt = test::liesDatei(ziel);
    EXPECT_EQ(std::string(jetzt.begin(), jetzt.end()), alt);
    EXPECT_EQ(inhalt(ordner.pfad()), std::vector<std::string>{"netz.stl"});

    // Replacing it for real keeps its permission bits.
    schreibeSTL(gross, ziel);
    EXPECT_EQ(fs::file_size(ziel), 84u + 50u * 1000);
    struct stat st {};
    ASSERT_EQ(::stat(ziel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(inhalt(ordner.pfad()), std::vector<std::string>{"netz.stl"});
}

}  // namespace

// A process killed while writing (here by the file size limit, whose signal
// ends it) leaves its hidden temporary file, marked with this host and
// unlocked. A later write into the folder removes it once it has lain there
// for a few minutes; a young file, a locked one (its writer runs, perhaps in
// another PID namespace), one of another host and the user's own files stay.
TEST(SchreibeSTL, LiegengebliebeneTemporaereDateiRaeumtDerNaechsteWeg) {
    const test::TempOrdner ordner;
    NetzListe<glm::vec3> punkte(3000, glm::vec3(1.0f));
    NetzListe<uint32_t> index(3000);
    for (uint32_t i = 0; i < 3000; ++i) index[i] = i;
    const Netz gross(punkte, index);

    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit knapp{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &knapp);
        schreibeSTL(gross, ordner / "netz.stl");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const auto liegen = inhalt(ordner.pfad());
    ASSERT_EQ(liegen.size(), 1u);
    const std::string rest = liegen[0];
    EXPECT_TRUE(rest.starts_with(".kavoskop-" + rechnerMarke() + "-" + std::to_string(kind) + "-")) << rest;
    EXPECT_EQ(fs::file_size(ordner / rest), 4096u);

    // Young: it stays.
    schreibeSTL(*kleinesNetz(), ordner / "anderes.stl");
    EXPECT_TRUE(fs::exists(ordner / rest));

    const auto alt = fs::file_time_type::clock::now() - liegezeit - std::chrono::minutes(1);
    const std::string fremd = ".kavoskop-anderer_rechner-77-0-x.stl.tmp";
    const std::string gesperrt = ".kavoskop-" + rechnerMarke() + "-78-0-y.stl.tmp";
    const std::vector<std::string> bleiben = {fremd, gesperrt, ".kavoskop-notizen.tmp", "eigene.tmp"};
    for (const auto& n : bleiben) test::schreibeDatei(ordner / n, "x", 1);
    for (const auto& n : bleiben) fs::last_write_time(ordner / n, alt);
    fs::last_write_time(ordner / rest, alt);
    const int sperre = ::open((ordner / gesperrt).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sperre, 0);
    ASSERT_EQ(::flock(sperre, LOCK_EX), 0);

    schreibeSTL(*kleinesNetz(), ordner / "anderes.stl");
    ::close(sperre);
    std::vector<std::string> soll = bleiben;
    soll.push_back("anderes.stl");
    std::sort(soll.begin(), soll.end());
    EXPECT_EQ(inhalt(ordner.pfad()), soll);

    // Unlocked now, the same file goes with the next write.
    schreibeSTL(*kleinesNetz(), ordner / "anderes.stl");
    EXPECT_FALSE(fs::exists(ordner / gesperrt));
}

// SIGTERM, SIGINT and SIGHUP while a file is written remove the temporary
// file and end the process by the signal; the earlier file stays as it was.
// A signal the process ignores stays ignored.
TEST(Ersatzdatei, EndeSignalRaeumtTemporaereDateiWeg) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const test::TempOrdner ordner;
        test::schreibeDatei(ordner / "ziel.bin", "alt", 3);
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            Ersatzdatei datei(ordner / "ziel.bin");
            if (::write(datei.fd(), "neu", 3) != 3) ::_exit(3);
            ::raise(signal);
            ::_exit(4);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(inhalt(ordner.pfad()), std::vector<std::string>{"ziel.bin"});
        const auto jetzt = test::liesDatei(ordner / "ziel.bin");
        EXPECT_EQ(std::string(jetzt.begin(), jetzt.end()), "alt");
    }

    const test::TempOrdner ordner;
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        std::signal(SIGHUP, SIG_IGN);
        Ersatzdatei datei(ordner / "ziel.bin");
        ::raise(SIGHUP);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
}

}  // namespace kavoskop
