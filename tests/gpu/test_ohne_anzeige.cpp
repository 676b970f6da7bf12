// Without a display (Qt's offscreen platform) there is no OpenGL context:
// no renderer, the CPU plane image, and no 3-D image.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/bild_export.hpp"
#include "export/png.hpp"
#include "gpu_hilfe.hpp"
#include "testhilfen.hpp"
#include "render/layout.hpp"
#include "render/schichtbild.hpp"
#include "render/shader.hpp"

namespace kavoskop {
namespace {

// Runs the image export with no renderer at all: the plane row must still come out, pixel for
// pixel as the CPU path draws it, while the 3-D image must be refused with a message and leave
// nothing on disk.
TEST(OhneAnzeige, KeinZeichnerEbenenVonDerCpuKeinDreiDBild) {
    // The platform has to be chosen in the environment before the application object exists. An
    // assertion ends the test here, because with a real display a renderer could appear and the
    // expectations below would not apply.
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    test::anwendung();
    // The shared renderer and a newly built one both report a missing context as null, not as an
    // exception.
    EXPECT_EQ(Zeichner::shared(), nullptr);
    EXPECT_EQ(Zeichner::erzeuge(shaderQuelle()), nullptr);

    // The value rises by 20 per voxel in x and 10 in z, from 0 to 20 * 59 + 10 * 39 = 1570, so the
    // window 0 to 1500 spreads nearly the whole ramp over the greys and clips only its top corner.
    auto vol = test::volumen(60, 50, 40, 0.5, 0.5, 0.5, [](int64_t x, int64_t, int64_t z) {
        return static_cast<int16_t>(20 * x + 10 * z);
    });
    Zustand zu;
    zu.punkt = {30, 25, 20};
    zu.lo = 0;
    zu.hi = 1500;
    const test::TempOrdner ordner;

    const std::filesystem::path ebenen = ordner / "DVT drei Ebenen.png";
    ASSERT_NO_THROW(exportiereBild(false, Zeichner::shared(), *vol, zu, ebenen));
    // Takes the same point, window, cross setting and width as the export, since any difference
    // would break the exact comparison below.
    const auto cpu = dreiEbenen(*vol, zu.punkt, zu.lo, zu.hi, zu.kreuz, 2880);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(test::pillowLiest(ebenen), "2880 " + std::to_string(cpu->height()) + " RGB");
    // QImage equality also compares the format, so the file is brought to RGB32 first.
    EXPECT_EQ(QImage(QString::fromStdString(ebenen.string())).convertToFormat(QImage::Format_RGB32), *cpu);

    const std::filesystem::path raum = ordner / "DVT 3D.png";
    try {
        exportiereBild(true, Zeichner::shared(), *vol, zu, raum);
        // Reached only when the export returns without throwing.
        ADD_FAILURE() << "3-D-Bild ohne Zeichner";
    } catch (const BildFehler& f) {
        EXPECT_STREQ(f.what(), "Das Bild konnte nicht gespeichert werden. Die 3D-Ansicht steht für dieses Volumen "
                               "nicht zur Verfügung.");
    }
    EXPECT_FALSE(std::filesystem::exists(raum));
    // The one entry is the plane image written above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}), 1);  // no temporary left
}

TEST(SchreibePNG, FehlschlagNenntGrundUndLaesstDieAlteDateiStehen) {
    test::anwendung();
    const test::TempOrdner ordner;
    QImage bild(4, 2, QImage::Format_RGB32);
    bild.fill(qRgb(10, 200, 30));
    const std::filesystem::path datei = ordner / "bild.png";
    ASSERT_TRUE(schreibePNG(bild, datei));
    EXPECT_EQ(test::pillowLiest(datei), "4 2 RGB");
    // Pixel (3, 1) is the last one of the 4 x 2 image.
    EXPECT_EQ(QImage(QString::fromStdString(datei.string())).pixel(3, 1), qRgb(10, 200, 30));
    const auto lies = [](const std::filesystem::path& p) {
        std::ifstream d(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(d), {});
    };
    const std::string vorher = lies(datei);

    struct Fall {
        QImage bild;
        std::filesystem::path ziel;
        std::string grund;
    };
    // The first case aims at the existing good file, so the byte comparison after the loop shows
    // that a failed save keeps the old content.
    const Fall faelle[] = {
        {QImage(), datei, "Es ist kein Bild entstanden."},
        {bild, ordner / "fehlt" / "bild.png", "Der Ordner oder die Datei existiert nicht."},
        {bild, ordner.pfad(), "Das Ziel ist ein Ordner."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.ziel.string());
        try {
            speicherePNG(f.bild, f.ziel);
            ADD_FAILURE() << "no error";
        } catch (const BildFehler& e) {
            EXPECT_EQ(std::string(e.what()), "Das Bild konnte nicht gespeichert werden. " + f.grund);
        }
    }
    EXPECT_EQ(lies(datei), vorher);
    // Still only bild.png: the failed saves neither created the folder fehlt nor left a partial
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}), 1);
}

// The path is taken byte for byte: a folder and a name in Latin-1 (not
// UTF-8) get exactly these bytes, and a symbolic link at the target is
// replaced by the file, as for every other output.
TEST(SchreibePNG, BytepfadUndVerknuepfung) {
    test::anwendung();
    const test::TempOrdner ordner;
    QImage bild(6, 4, QImage::Format_RGB32);
    bild.fill(qRgb(1, 2, 3));
    const std::filesystem::path latin = ordner / std::filesystem::path(std::string("B\xe4nder"));
    std::filesystem::create_directories(latin);
    // The literal is split because a hex escape takes every hex digit that follows, and the e
    // would otherwise join \xdf.
    const std::filesystem::path datei = latin / std::filesystem::path(std::string("Gr\xf6\xdf" "e.png"));
    ASSERT_NO_THROW(speicherePNG(bild, datei));
    std::vector<std::string> namen;
    // native() gives the raw bytes of the name, free of any text conversion.
    for (const auto& e : std::filesystem::directory_iterator(latin)) namen.push_back(e.path().filename().native());
    EXPECT_EQ(namen, std::vector<std::string>{"Gr\xf6\xdf" "e.png"});
    EXPECT_EQ(test::pillowLiest(datei), "6 4 RGB");

    const std::filesystem::path echt = ordner / "echt.png";
    // The temporary stream closes at the end of this statement, so the three bytes are on disk
    // before the link is used.
    std::ofstream(echt, std::ios::binary) << "alt";
    const std::filesystem::path link = ordner / "link.png";
    std::filesystem::create_symlink(echt, link);
    ASSERT_NO_THROW(speicherePNG(bild, link));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::pillowLiest(link), "6 4 RGB");
    // Writing through the link would have changed this size; three bytes means the old target was
    // left alone.
    EXPECT_EQ(std::filesystem::file_size(echt), 3u);
}

TEST(BildExport, FehlerMeldungWennDieDateiNichtGeschriebenWird) {
    test::anwendung();
    auto vol = test::volumen(20, 20, 20, 0.5, 0.5, 0.5, [](int64_t, int64_t, int64_t) { return int16_t{100}; });
    const test::TempOrdner ordner;
    EXPECT_THROW(exportiereBild(false, nullptr, *vol, Zustand{}, ordner / "fehlt" / "x.png"), BildFehler);

    // A column of 16 x 16 x 50000 voxels: the plane row 2880 pixels wide
    // would be millions of pixels high. Refused with its size before any
    // image is made.
    auto saeule = test::volumen(16, 16, 50000, 0.5, 0.5, 0.5, [](int64_t, int64_t, int64_t) { return int16_t{100}; });
    const FelderReihe reihe = felderReihe(*saeule, ebenenBreite);
    // Guards the case itself: the row must really be far too high for the refusal to be what is
    // tested.
    ASSERT_GT(reihe.h, 100000);
    try {
        exportiereBild(false, nullptr, *saeule, Zustand{}, ordner / "saeule.png");
        ADD_FAILURE() << "no error";
    } catch (const BildFehler& f) {
        // The height in the message must be the one the layout computed for the same volume and
        // width.
        EXPECT_EQ(std::string(f.what()), "Das Bild konnte nicht gespeichert werden. Das Bild wäre mit 2880 × " +
                                             std::to_string(reihe.h) + " Pixeln zu groß.");
    }
    // Covers both refused exports, the one into the absent folder and the oversized one.
    EXPECT_TRUE(std::filesystem::is_empty(ordner.pfad()));
}

}  // namespace
}  // namespace kavoskop
