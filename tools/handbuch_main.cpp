// Writes the manual page kavoskop(1) from the program's switch table to the
// file named by the one argument; the build installs it beside the program.
#include <cstdio>
#include <fstream>
#include <string>

#include "model/befehlszeile.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Aufruf: kavoskop_handbuch DATEI.1\n", stderr);
        return 2;
    }
    std::ofstream datei(argv[1], std::ios::binary | std::ios::trunc);
    datei << kavoskop::handbuchSeite(KAVOSKOP_VERSION);
    datei.close();
    if (!datei) {
        std::fprintf(stderr, "kavoskop_handbuch: %s lässt sich nicht schreiben\n", argv[1]);
        return 1;
    }
    return 0;
}
