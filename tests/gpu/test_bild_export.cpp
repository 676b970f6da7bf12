// Image export with the GPU renderer (llvmpipe under xvfb-run).
#include <filesystem>

#include "export/bild_export.hpp"
#include "export/png.hpp"
#include "gpu_hilfe.hpp"
#include "testhilfen.hpp"
#include "render/layout.hpp"

namespace kavoskop {
namespace {

TEST(BildExport, EbenenreiheUndDreiDAufDerGrafikkarte) {
    test::anwendung();
    Zeichner* z = Zeichner::shared();
    ASSERT_NE(z, nullptr) << "kein OpenGL-3.3-Kontext; unter xvfb-run starten";
    // 100 x 80 x 60 mm.
    // Checkers above, solid below the middle slice.
    auto vol = test::volumen(200, 160, 120, 0.5, 0.5, 0.5, [](int64_t x, int64_t y, int64_t k) {
        return static_cast<int16_t>((x / 10 + y / 10) % 2 == 0 || k < 60 ? 1500 : 200);
    });
    ASSERT_TRUE(z->lade(vol));
    Zustand zu;
    zu.punkt = {100, 80, 60};
    zu.lo = 0;
    zu.hi = 2000;
    zu.schwelle = 1000;
    const test::TempOrdner ordner;

    const std::filesystem::path ebenen = ordner / "DVT drei Ebenen.png";
    ASSERT_NO_THROW(exportiereBild(false, z, *vol, zu, ebenen));
    const Bildgroesse g = bildgroesse(*vol, 2880);
    ASSERT_EQ(g.h % 2, 0);
    EXPECT_EQ(test::pillowLiest(ebenen), "2880 " + std::to_string(g.h) + " RGB");
    // The file holds what the renderer drew for the row.
    const FelderReihe reihe = felderReihe(*vol, 2880);
    const auto gpu = z->bild(2880, static_cast<int>(g.h), reihe.felder, zu);
    ASSERT_TRUE(gpu);
    EXPECT_EQ(QImage(QString::fromStdString(ebenen.string())).convertToFormat(QImage::Format_RGB32), *gpu);

    const std::filesystem::path raum = ordner / "DVT 3D.png";
    ASSERT_NO_THROW(exportiereBild(true, z, *vol, zu, raum));
    EXPECT_EQ(test::pillowLiest(raum), "2000 2000 RGB");
    const QImage gelesen(QString::fromStdString(raum.string()));
    EXPECT_NE(qRed(gelesen.pixel(1000, 1200)), 0);  // the solid lower half is hit
    EXPECT_EQ(qRed(gelesen.pixel(5, 5)), 0);        // corner: no volume there
}

}  // namespace
}  // namespace kavoskop
