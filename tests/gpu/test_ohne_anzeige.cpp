// Without a display (Qt's offscreen platform) there is no OpenGL context:
// no renderer, the CPU plane image, and no 3-D image.
#include <filesystem>
#include <fstream>

#include "export/bild_export.hpp"
#include "export/png.hpp"
#include "gpu_hilfe.hpp"
#include "testhilfen.hpp"
#include "render/schichtbild.hpp"
#include "render/shader.hpp"

namespace kavoskop {
namespace {

TEST(OhneAnzeige, KeinZeichnerEbenenVonDerCpuKeinDreiDBild) {
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    test::anwendung();
    EXPECT_EQ(Zeichner::shared(), nullptr);
    EXPECT_EQ(Zeichner::erzeuge(shaderQuelle()), nullptr);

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
    const auto cpu = dreiEbenen(*vol, zu.punkt, zu.lo, zu.hi, zu.kreuz, 2880);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(test::pillowLiest(ebenen), "2880 " + std::to_string(cpu->height()) + " RGB");
    EXPECT_EQ(QImage(QString::fromStdString(ebenen.string())).convertToFormat(QImage::Format_RGB32), *cpu);

    const std::filesystem::path raum = ordner / "DVT 3D.png";
    try {
        exportiereBild(true, Zeichner::shared(), *vol, zu, raum);
        ADD_FAILURE() << "3-D-Bild ohne Zeichner";
    } catch (const BildFehler& f) {
        EXPECT_STREQ(f.what(), "Das Bild konnte nicht gespeichert werden.");
    }
    EXPECT_FALSE(std::filesystem::exists(raum));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}), 1);  // no temporary left
}

TEST(SchreibePNG, FehlschlagLaesstDieAlteDateiStehen) {
    test::anwendung();
    const test::TempOrdner ordner;
    QImage bild(4, 2, QImage::Format_RGB32);
    bild.fill(qRgb(10, 200, 30));
    const std::filesystem::path datei = ordner / "bild.png";
    ASSERT_TRUE(schreibePNG(bild, datei));
    EXPECT_EQ(test::pillowLiest(datei), "4 2 RGB");
    EXPECT_EQ(QImage(QString::fromStdString(datei.string())).pixel(3, 1), qRgb(10, 200, 30));

    const auto groesse = std::filesystem::file_size(datei);
    EXPECT_FALSE(schreibePNG(QImage(), datei));  // nothing to write
    EXPECT_EQ(std::filesystem::file_size(datei), groesse);
    EXPECT_FALSE(schreibePNG(bild, ordner / "fehlt" / "bild.png"));
    EXPECT_FALSE(schreibePNG(bild, ordner));  // a folder
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}), 1);
}

TEST(BildExport, FehlerMeldungWennDieDateiNichtGeschriebenWird) {
    test::anwendung();
    auto vol = test::volumen(20, 20, 20, 0.5, 0.5, 0.5, [](int64_t, int64_t, int64_t) { return int16_t{100}; });
    const test::TempOrdner ordner;
    EXPECT_THROW(exportiereBild(false, nullptr, *vol, Zustand{}, ordner / "fehlt" / "x.png"), BildFehler);
}

}  // namespace
}  // namespace kavoskop
