// Writes a film of noise frames (which compress badly) with schreibeVideo:
//   film_schreiber ZIEL BREITE HOEHE BILDER
// Prints nothing on success; on FilmFehler its message and exit status 1.
// The film tests run it inside a mount namespace with a small or read-only
// tmpfs at the target.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "export/video.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "film_schreiber ZIEL BREITE HOEHE BILDER\n");
        return 2;
    }
    std::mt19937 zufall(7);
    try {
        kavoskop::schreibeVideo(std::atoi(argv[2]), std::atoi(argv[3]), std::atoll(argv[4]), 10, argv[1], {},
                                [&](int64_t, const kavoskop::Bildpuffer& p) {
                                    for (int y = 0; y < p.h; ++y)
                                        for (int x = 0; x < 4 * p.w; ++x)
                                            p.daten[static_cast<std::ptrdiff_t>(y) * p.zeilenBytes + x] =
                                                static_cast<uint8_t>(zufall());
                                });
    } catch (const kavoskop::FilmFehler& f) {
        std::printf("%s\n", f.what());
        return 1;
    }
    return 0;
}
