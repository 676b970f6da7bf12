#pragma once
// Helpers of the Qt-free test suites (and the app tests built on them): a
// temporary folder per test and a runner for Debian's Python.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kavoskop::test {

// A missing test peer (DCMTK, GDCM, pydicom, ffprobe, VTK, ...) fails the
// test: `make test` installs them all (tools/pakete.txt), so a peer that is
// not there is a fault of the machine, never a pass. For runs outside CI,
// KAVOSKOP_PARTNER_OPTIONAL=1 in the environment skips such a test instead.
inline bool partnerOptional() {
    const char* wert = std::getenv("KAVOSKOP_PARTNER_OPTIONAL");
    return wert != nullptr && std::string_view(wert) == "1";
}
#define KAVOSKOP_PARTNER_FEHLT(was)                                                                  \
    do {                                                                                             \
        if (::kavoskop::test::partnerOptional()) GTEST_SKIP() << (was);                              \
        FAIL() << (was) << " (tools/pakete.txt installiert ihn; KAVOSKOP_PARTNER_OPTIONAL=1 lässt " \
                           "den Test ohne ihn aus)";                                                  \
    } while (false)

// GCC announces its sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KAVOSKOP_MIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVOSKOP_MIT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KAVOSKOP_MIT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVOSKOP_MIT_TSAN 1
#endif
#endif

// Built with AddressSanitizer or ThreadSanitizer: much slower, and memory
// figures that say little about the program.
#if defined(KAVOSKOP_MIT_ASAN) || defined(KAVOSKOP_MIT_TSAN)
inline constexpr bool mitSanitizer = true;
#else
inline constexpr bool mitSanitizer = false;
#endif

// A fresh folder under the system's temp folder, removed at the end of the
// test. The name carries the test's name for reading leftovers, and the
// process id and a counter, so two build folders running the same test at
// the same time never share a folder.
class TempOrdner {
public:
    TempOrdner() {
        static std::atomic<unsigned> zaehler{0};
        std::string name = "kavoskop";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += std::string("-") + info->test_suite_name() + "-" + info->name();
            for (char& c : name) {
                if (c == '/') c = '_';
            }
        }
        name += "-" + std::to_string(::getpid()) + "-" + std::to_string(zaehler++);
        pfad_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(pfad_);
        std::filesystem::create_directories(pfad_);
    }
    ~TempOrdner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad_, ec);
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;

    const std::filesystem::path& pfad() const { return pfad_; }
    operator const std::filesystem::path&() const { return pfad_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return pfad_ / name; }

private:
    std::filesystem::path pfad_;
};

// Runs `skript` with Debian's python3 and the given arguments (already
// quoted for the shell); returns its standard output. Fails the test when
// the script fails.
inline std::string python(const std::filesystem::path& ordner, const std::string& skript,
                          const std::string& argumente) {
    const auto datei = ordner / "skript.py";
    {
        std::ofstream aus(datei, std::ios::binary);
        aus << skript;
    }
    const std::string befehl = std::string(KAVOSKOP_PYTHON) + " '" + datei.string() + "' " + argumente;
    std::string ausgabe;
    FILE* rohr = ::popen(befehl.c_str(), "r");
    if (!rohr) {
        ADD_FAILURE() << "popen: " << befehl;
        return ausgabe;
    }
    char puffer[4096];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, rohr)) > 0) ausgabe.append(puffer, n);
    const int status = ::pclose(rohr);
    EXPECT_EQ(status, 0) << befehl << "\n" << ausgabe;
    return ausgabe;
}

// The number of triangles VTK's STL reader finds in `datei`, as the script
// prints it ("N\n"); `ordner` takes the script.
inline std::string vtkStlDreiecke(const std::filesystem::path& ordner, const std::filesystem::path& datei) {
    const std::string skript = R"(
import sys, vtk
r = vtk.vtkSTLReader()
r.SetFileName(sys.argv[1])
r.Update()
print(r.GetOutput().GetNumberOfCells())
)";
    return python(ordner, skript, "'" + datei.string() + "'");
}

}  // namespace kavoskop::test
