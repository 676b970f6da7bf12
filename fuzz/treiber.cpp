// Replays every file of the given folders through the fuzz entry point, so
// inputs that once broke a reader stay tested in the ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int anzahl = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path ordner(argv[i]);
        if (!std::filesystem::is_directory(ordner)) continue;
        for (const auto& eintrag : std::filesystem::recursive_directory_iterator(ordner)) {
            if (!eintrag.is_regular_file()) continue;
            std::ifstream datei(eintrag.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(datei)), {});
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++anzahl;
        }
    }
    std::printf("%d Dateien abgespielt\n", anzahl);
    return 0;
}
