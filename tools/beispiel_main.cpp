// kavoskop_beispiel ZIEL [--klein] [--groesse NX,NY,NZ] [--voxel MM] [--seed N] [--ohne-scan]
// Writes the synthetic sample set to ZIEL (dvt/, scan.stl, scan_wahr.txt).
#include <chrono>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "beispiel.hpp"

namespace {

// Printed to stdout for the help option and to stderr after a usage error.
constexpr const char* gebrauch =
    "Aufruf: kavoskop_beispiel ZIEL [--klein] [--groesse NX,NY,NZ] [--voxel MM] [--seed N] [--ohne-scan]\n"
    "  Schreibt ein synthetisches DVT nach ZIEL/dvt/ und einen passenden Scan der oberen\n"
    "  Zahnkronen nach ZIEL/scan.stl mit seiner wahren Lage in ZIEL/scan_wahr.txt.\n"
    "  Standard: 320,320,240 Voxel zu 0.25 mm; --klein: 96,96,72 zu 0.8 mm.\n";

// Accepts a number only if it fills the whole text: "12x", an empty string, a leading blank or an
// out-of-range value gives nullopt, and so does "-1" for an unsigned type.
template <class T>
std::optional<T> lies(std::string_view s) {
    T w{};
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), w);
    if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
    return w;
}

// Returns the exit code for usage errors, 2, so that main can report and leave in one statement;
// failures while writing give 1.
int falsch(const std::string& was) {
    std::fprintf(stderr, "kavoskop_beispiel: %s\n%s", was.c_str(), gebrauch);
    return 2;
}

}  // namespace

// Options are first collected and applied after the loop, so their order on the command line does
// not matter.
int main(int argc, char** argv) {
    kavoskop::BeispielOptionen o;
    std::optional<std::string> ziel;
    bool klein = false;
    std::optional<std::array<int64_t, 3>> groesse;
    std::optional<double> voxel;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option.
        auto wert = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (a == "--hilfe" || a == "-h" || a == "--help") {
            std::fputs(gebrauch, stdout);
            return 0;
        } else if (a == "--klein") {
            klein = true;
        } else if (a == "--ohne-scan") {
            o.scan = false;
        } else if (a == "--seed") {
            const auto w = wert();
            const auto n = w ? lies<uint64_t>(*w) : std::nullopt;
            if (!n) return falsch("--seed braucht eine ganze Zahl ab 0.");
            o.seed = *n;
        } else if (a == "--voxel") {
            const auto w = wert();
            const auto v = w ? lies<double>(*w) : std::nullopt;
            // Written as a negated range so that "nan", which from_chars accepts, is refused too:
            // its comparisons are false.
            if (!v || !(*v >= 0.01 && *v <= 10.0)) return falsch("--voxel braucht eine Größe in mm von 0.01 bis 10.");
            voxel = *v;
        } else if (a == "--groesse") {
            const auto w = wert();
            std::array<int64_t, 3> g{};
            std::string_view rest = w.value_or("");
            bool gut = w.has_value();
            for (std::size_t k = 0; k < 3 && gut; ++k) {
                // The first two numbers need a comma after them, the third takes all that is left.
                // "512,512" fails for lack of a second comma, "1,2,3,4" because "3,4" is not a
                // number.
                const auto komma = k < 2 ? rest.find(',') : rest.size();
                const auto n = komma == std::string_view::npos ? std::nullopt : lies<int64_t>(rest.substr(0, komma));
                gut = n && *n >= 8 && *n <= 4096;
                if (gut) g[k] = *n, rest = k < 2 ? rest.substr(komma + 1) : std::string_view();
            }
            if (!gut) return falsch("--groesse braucht drei Voxelzahlen von 8 bis 4096, z. B. 512,512,400.");
            groesse = g;
        } else if (!a.starts_with("--") && !ziel) {
            // Only the first free argument becomes the target; a second one falls through to the
            // error below.
            ziel = std::string(a);
        } else {
            return falsch("Unbekannte Angabe: " + std::string(a));
        }
    }
    if (!ziel) return falsch("Es fehlt der Zielordner.");
    if (klein) {
        // The small set replaces the whole struct, so the scan switch and the seed are carried
        // across.
        const bool scan = o.scan;
        const uint64_t seed = o.seed;
        o = kavoskop::kleineBeispielOptionen();
        o.scan = scan, o.seed = seed;
    }
    // Applied after the small set so that explicit sizes win: --klein --voxel 0.4 keeps 96 x 96 x
    // 72 voxels but makes them 0.4 mm.
    if (groesse) o.nx = (*groesse)[0], o.ny = (*groesse)[1], o.nz = (*groesse)[2];
    if (voxel) o.voxel = *voxel;

    try {
        const auto start = std::chrono::steady_clock::now();
        const kavoskop::BeispielErgebnis e = kavoskop::schreibeBeispiel(*ziel, o);
        const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("dvt: %s\n", e.ordner.string().c_str());
        std::printf("voxel: %lld x %lld x %lld zu %g mm\n", static_cast<long long>(o.nx),
                    static_cast<long long>(o.ny), static_cast<long long>(o.nz), o.voxel);
        std::printf("dateien: %lld\n", static_cast<long long>(e.dateien));
        std::printf("bytes_dvt: %llu\n", static_cast<unsigned long long>(e.bytesDVT));
        // Without a scan these two lines are left out rather than printed as zeros.
        if (o.scan) {
            std::printf("scan_dreiecke: %zu\n", e.scanDreiecke);
            std::printf("bytes_scan: %llu\n", static_cast<unsigned long long>(e.bytesScan));
        }
        std::printf("sekunden: %.2f\n", sekunden);
    } catch (const std::exception& ex) {
        // Errors thrown while generating or writing end here, for example the refusal of a dvt
        // folder that holds other files.
        std::fprintf(stderr, "kavoskop_beispiel: %s\n", ex.what());
        return 1;
    }
    return 0;
}
