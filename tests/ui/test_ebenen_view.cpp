// The CPU plane view and the view wrapper without a GPU (offscreen): clicks,
// drags, the wheel and the arrows move the point; the image cache is
// rebuilt only where the picture changed.
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include "testhilfen.hpp"
#include "ansichtshilfe.hpp"
#include "render/layout.hpp"
#include "ui/ansicht.hpp"
#include "ui/beschriftung.hpp"
#include "ui/ebenen_view.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {
namespace {

// 20 x 16 x 12 voxels of 1 x 1 x 1 mm with values rising along every axis.
test::Serie rampe() {
    test::Serie s;
    s.nx = 20;
    s.ny = 16;
    s.nz = 12;
    s.dx = s.dy = s.dz = 1.0;
    s.wert = [](int64_t x, int64_t y, int64_t z) { return static_cast<int16_t>(100 * (x + y + z)); };
    return s;
}

class EbenenViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner.emplace();
        test::schreibeSerie(rampe(), *ordner / "dvt");
    }
    static void TearDownTestSuite() { ordner.reset(); }
    void SetUp() override {
        modell = test::geladenesModell(*ordner / "dvt", nullptr);  // the view without GPU, also under a display
        ASSERT_TRUE(modell->vol());
        ASSERT_FALSE(modell->metal());
        view = std::make_unique<EbenenView>(*modell);
        view->resize(1000, 500);
        anordnung_ = anordnung(*modell->vol(), {18, 18, 1000 - 36, 500 - 36}, 18);
    }
    const Rechteck& rechteck(Ebene e) const { return anordnung_.rechte[static_cast<std::size_t>(e)]; }
    // Paints the view (as the window would) and returns the picture.
    QImage bild() { return view->grab().toImage(); }

    static inline std::optional<test::TempOrdner> ordner;
    std::unique_ptr<Modell> modell;
    std::unique_ptr<EbenenView> view;
    Anordnung anordnung_;
};

TEST_F(EbenenViewTest, KlickenUndZiehenSetzenDenPunkt) {
    const Rechteck a = rechteck(Ebene::axial), k = rechteck(Ebene::koronal), s = rechteck(Ebene::sagittal);
    struct Fall {
        const char* name;
        QPointF ort;
        Punkt soll;
        Ebene aktiv;
    };
    const Punkt mitte = modell->punkt();  // (10, 8, 6)
    for (const Fall& f : {
             Fall{"5 Punkte links der axialen Ebene: Randvoxel", {a.minX() - 5, a.midY()}, {0, 8, 6}, Ebene::axial},
             Fall{"10 Punkte darueber: nichts", {a.midX(), a.minY() - 10}, mitte, Ebene::axial},
             Fall{"koronal oben rechts", {k.maxX() - 0.01, k.minY()}, {19, 8, 11}, Ebene::koronal},
             Fall{"sagittal unten", {s.minX() + 0.5, s.maxY() + 4}, {10, 0, 0}, Ebene::sagittal},
         }) {
        SCOPED_TRACE(f.name);
        modell->setzePunkt(mitte);
        test::klicke(*view, f.ort);
        EXPECT_EQ(modell->punkt(), f.soll);
        EXPECT_EQ(view->aktiv(), f.aktiv);
    }
    // A drag far to the right of the axial image keeps x on the last column.
    modell->setzePunkt(mitte);
    test::druecke(*view, {a.midX(), a.midY()});
    test::ziehe(*view, {a.maxX() + 400, a.minY() - 50});
    EXPECT_EQ(modell->punkt(), (Punkt{19, 0, 6}));
}

TEST_F(EbenenViewTest, RadUndPfeileBlaettern) {
    const QPointF axial(rechteck(Ebene::axial).midX(), rechteck(Ebene::axial).midY());
    const QPointF koronal(rechteck(Ebene::koronal).midX(), rechteck(Ebene::koronal).midY());
    modell->setzePunkt({10, 8, 6});
    // A plain wheel notch is one slice.
    test::rad(*view, axial, 120);
    EXPECT_EQ(modell->punkt().z, 7);
    // Touchpad deltas of a third of a slice add up; back by the same returns.
    for (int i = 0; i < 5; ++i) test::rad(*view, axial, 0, QPoint(0, 2));
    EXPECT_EQ(modell->punkt().z, 8);
    EXPECT_NEAR(view->rest(), 2.0 / 3, 1e-9);
    for (int i = 0; i < 5; ++i) test::rad(*view, axial, 0, QPoint(0, -2));
    EXPECT_EQ(modell->punkt().z, 7);
    EXPECT_NEAR(view->rest(), 0, 1e-9);
    // Outside all planes the wheel does nothing.
    test::rad(*view, {2, 2}, 120);
    EXPECT_EQ(modell->punkt().z, 7);

    // The wheel made koronal active; Shift+Up moves 10 and stops at the last row.
    test::rad(*view, koronal, 0);
    EXPECT_EQ(view->aktiv(), Ebene::koronal);
    test::taste(*view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(modell->punkt(), (Punkt{10, 15, 7}));
    test::taste(*view, Qt::Key_Down);
    EXPECT_EQ(modell->punkt().y, 14);
    test::taste(*view, Qt::Key_Down, Qt::ShiftModifier);
    test::taste(*view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(modell->punkt().y, 0);
}

TEST_F(EbenenViewTest, ZwischenspeicherNurWoSichDasBildAendert) {
    bild();
    EXPECT_EQ(view->tabellenGemacht(), 1);
    EXPECT_EQ(view->bilderGemacht(), 3);
    // Brightness: a new table and all three images.
    modell->setzeHelligkeit(0.3);
    bild();
    EXPECT_EQ(view->tabellenGemacht(), 2);
    EXPECT_EQ(view->bilderGemacht(), 6);
    // A click in the axial plane moves x and y: koronal and sagittal only.
    test::klicke(*view, {rechteck(Ebene::axial).minX() + 2, rechteck(Ebene::axial).minY() + 2});
    ASSERT_EQ(modell->punkt().z, 6);
    bild();
    EXPECT_EQ(view->tabellenGemacht(), 2);
    EXPECT_EQ(view->bilderGemacht(), 8);
    // Nothing changed: nothing is made again.
    bild();
    EXPECT_EQ(view->bilderGemacht(), 8);
    // Another volume: all three again.
    const Volumen& alt = *modell->vol();
    auto neu = std::make_shared<Volumen>(alt.nx, alt.ny, alt.nz, alt.dx, alt.dy, alt.dz);
    std::copy_n(alt.v, alt.anzahl(), neu->v);
    neu->autoLo = alt.autoLo;
    neu->autoHi = alt.autoHi;
    modell->setzeVol(neu);
    bild();
    EXPECT_EQ(view->bilderGemacht(), 11);
}

TEST_F(EbenenViewTest, EbenenTragenIhrenNamenOben) {
    // The ramp is dark at the top-left corner of every plane; the name and
    // slice written there are white.
    const QImage b = bild();
    for (const Ebene e : alleEbenen) {
        const Rechteck r = rechteck(e);
        int weiss = 0;
        for (int y = static_cast<int>(r.minY()) + 4; y < static_cast<int>(r.minY()) + 40; ++y)
            for (int x = static_cast<int>(r.minX()) + 4; x < static_cast<int>(r.minX()) + 70; ++x)
                weiss += qGray(b.pixel(x, y)) > 230;
        EXPECT_GT(weiss, 30) << name(e);
    }
}

TEST(Beschriftung, RichtungenUndMassstab) {
    EXPECT_EQ(richtungen(Ebene::axial), (Richtungen{"R", "L", "A", "P"}));
    EXPECT_EQ(richtungen(Ebene::koronal), (Richtungen{"R", "L", "K", "F"}));
    EXPECT_EQ(richtungen(Ebene::sagittal), (Richtungen{"A", "P", "K", "F"}));
    // The largest 1, 2 or 5 x 10^k mm up to a fifth of the field's width.
    for (const auto& [breite, soll] : {std::pair{0.5, 1.0}, {9.9, 1.0}, {10.0, 2.0}, {24.9, 2.0}, {25.0, 5.0},
                                       {76.8, 10.0}, {99.0, 10.0}, {100.0, 20.0}, {400.0, 50.0}, {1000.0, 200.0}})
        EXPECT_DOUBLE_EQ(balkenMM(breite), soll) << breite;
}

// Painting the aids for a part of the picture (clipped to it, as a paint
// event of that part is) gives there the pixels of painting them all, and
// leaves the rest as it was: bands through the letters at the edges' middles,
// the scale bar's corner, and a part without words.
TEST_F(EbenenViewTest, BeschriftungEinesTeilsGleichtDemGanzenBild) {
    const Volumen& vol = *modell->vol();
    const std::vector<Feld> fs = felder(anordnung_);
    const Punkt punkt{5, 7, 3};
    QImage grund(1000, 500, QImage::Format_RGB32);
    grund.fill(QColor(90, 110, 130));
    const auto male = [&](const QRegion* nur) {
        QImage bild = grund.copy();
        // As for a widget's paint event: a clip the painter's own clips lie within.
        if (nur != nullptr) bild.paintEngine()->setSystemClip(*nur);
        QPainter maler(&bild);
        zeichneOrientierung(maler, vol, fs, punkt, nur);
        return bild;
    };
    const QImage ganz = male(nullptr);
    const QRect a = QRectF(rechteck(Ebene::axial).x, rechteck(Ebene::axial).y, rechteck(Ebene::axial).breite,
                           rechteck(Ebene::axial).hoehe)
                        .toAlignedRect();
    struct Teil {
        const char* was;
        QRegion teil;
        bool mitWorten;
    };
    const QRect zeilen(a.x(), a.center().y() - 3, a.width(), 5), spalten(a.center().x() - 2, a.y(), 4, a.height());
    const std::vector<Teil> teile{
        {"row band through the side letters", zeilen, true},
        {"column band through the top and bottom letters", spalten, true},
        {"both bands", QRegion(zeilen) + spalten, true},
        {"the scale bar's corner", QRect(a.right() - 14, a.bottom() - 14, 8, 8), true},
        {"the whole picture", QRect(0, 0, 1000, 500), true},
        {"a part without words", QRect(a.center().x() + 20, a.center().y() + 20, 30, 30), false},
    };
    for (const auto& [was, teil, mitWorten] : teile) {
        const QImage bild = male(&teil);
        int worte = 0, anders = 0, ausserhalb = 0;
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x) {
                if (teil.contains(QPoint(x, y))) {
                    worte += ganz.pixel(x, y) != grund.pixel(x, y);
                    anders += bild.pixel(x, y) != ganz.pixel(x, y);
                } else {
                    ausserhalb += bild.pixel(x, y) != grund.pixel(x, y);
                }
            }
        EXPECT_EQ(anders, 0) << was;
        EXPECT_EQ(ausserhalb, 0) << was;
        if (mitWorten) EXPECT_GT(worte, 10) << was << ": the part holds words";
        else EXPECT_EQ(worte, 0) << was;
    }
}

TEST_F(EbenenViewTest, BildZeigtDieEbenenMitDerTabelle) {
    const QImage b = bild();
    // The crosshair point's voxel (10, 8, 6) has value 2400; the window
    // decides its gray. Sample the axial image beside the crosshair gap.
    const auto [lo, hi] = modell->fenster();
    const Rechteck a = rechteck(Ebene::axial);
    const Lage l = lage(*modell->vol(), Ebene::axial, {10, 8, 6});
    const int x = static_cast<int>(a.x + l.u * a.breite), y = static_cast<int>(a.y + l.v * a.hoehe);
    const int soll = tabelle(lo, hi)[2400 + 32768];
    EXPECT_NEAR(qGray(b.pixel(x, y)), soll, 3);
    EXPECT_EQ(qGray(b.pixel(3, 3)), 0);  // the border stays black
}

TEST_F(EbenenViewTest, OhneVolumenUndWaehrendEinerArbeitNichts) {
    const Punkt vorher = modell->punkt();
    modell->setzeArbeit(QStringLiteral("Film wird geschrieben"));
    test::klicke(*view, {rechteck(Ebene::axial).minX() + 1, rechteck(Ebene::axial).minY() + 1});
    test::rad(*view, {rechteck(Ebene::axial).midX(), rechteck(Ebene::axial).midY()}, 360);
    test::taste(*view, Qt::Key_Up);
    EXPECT_EQ(modell->punkt(), vorher);
    modell->setzeArbeit(std::nullopt);

    Modell leer(Befehlszeile({"kavoskop"}));
    EbenenView schwarz(leer);
    schwarz.resize(400, 300);
    test::klicke(schwarz, {200, 150});
    test::taste(schwarz, Qt::Key_Up);
    EXPECT_EQ(leer.punkt(), Punkt{});
    EXPECT_FALSE(schwarz.ebene({200, 150}));
    const QImage b = schwarz.grab().toImage();
    for (int y = 0; y < b.height(); y += 13)
        for (int x = 0; x < b.width(); x += 13) ASSERT_EQ(b.pixel(x, y) & 0xffffff, 0u) << x << "," << y;
}

TEST_F(EbenenViewTest, AnsichtWechseltMitMetalUndZeichntNurBeiAenderungen) {
    Ansicht ansicht(*modell);
    ansicht.resize(800, 500);
    ASSERT_NE(ansicht.ebenenView(), nullptr);
    EXPECT_EQ(ansicht.metalAnsicht(), nullptr);
    EbenenView& ebenen = *ansicht.ebenenView();
    ansicht.show();
    int gezeichnet = 0;
    QObject::connect(&ebenen, &EbenenView::gezeichnet, [&] { ++gezeichnet; });
    test::warteBis([&] { return gezeichnet > 0; });

    // Several changes before the next frame make one frame.
    const int vorher = gezeichnet;
    for (int z = 0; z < 5; ++z) modell->setzePunkt({3, 3, z});
    test::warteBis([&] { return gezeichnet > vorher; });
    QCoreApplication::processEvents();
    EXPECT_EQ(gezeichnet, vorher + 1);
    // A change that alters nothing drawn asks for no frame.
    modell->setzeFortschritt(0.5);
    modell->setzePunkt({3, 3, 4});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(gezeichnet, vorher + 1);
    ansicht.hide();

    // This platform cannot show OpenGL widgets: the planes stay even with
    // `metal` (the GPU view's swap is tested on the display).
    modell->setzeMetal(true);
    EXPECT_NE(ansicht.ebenenView(), nullptr);
    EXPECT_EQ(ansicht.metalAnsicht(), nullptr);
}

}  // namespace
}  // namespace kavoskop
