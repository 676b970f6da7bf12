// The GPU view on the real renderer (llvmpipe under xvfb-run), fed with
// synthetic Qt events: crosshair, paging, both cameras, measuring, point
// pairs, seeds and hand adjustment, nothing while a job runs, and frames
// that follow the model without a backlog.
#include <cmath>
#include <functional>
#include <numbers>

#include <QImage>
#include <QScreen>
#include <QWindow>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "testhilfen.hpp"
#include "ansichtshilfe.hpp"
#include "beispiel.hpp"
#include "render/layout.hpp"
#include "render/zeichner.hpp"
#include "scan/scan_lage.hpp"
#include "ui/ansicht.hpp"
#include "ui/beschriftung.hpp"
#include "ui/metal_ansicht.hpp"

namespace kavoskop {
namespace {

// The small synthetic sample (96 x 96 x 72 voxels of 0.8 mm) and its scan,
// written once for all tests here.
class MetalAnsichtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner.emplace();
        schreibeBeispiel(*ordner, kleineBeispielOptionen());
    }
    static void TearDownTestSuite() { ordner.reset(); }

    void SetUp() override {
        modell = test::geladenesModell(*ordner / "dvt", Zeichner::shared());
        ASSERT_TRUE(modell->vol());
        ASSERT_TRUE(modell->metal()) << "the renderer did not take the volume; run under xvfb-run";
        view = std::make_unique<MetalAnsicht>(*modell);
        // 76.8 x 76.8 x 57.6 mm at exactly 5 points per mm: (814 - 32 - 14) / 153.6.
        view->resize(814, 800);
        felder = view->felder();
        ASSERT_EQ(felder.size(), 4u);
        ASSERT_DOUBLE_EQ(felder[0].pxProMM, 5.0);
    }
    const Feld& feld(Feldmodus m) const {
        for (const Feld& f : felder)
            if (f.modus == m) return f;
        throw std::logic_error("no such field");
    }
    static QPointF mitte(const Feld& f) { return {f.rect.midX(), f.rect.midY()}; }
    void ladeScan() {
        modell->ladeScan(*ordner / "scan.stl");
        test::warteAufArbeit(*modell);
        ASSERT_TRUE(modell->scan()) << modell->meldung().value_or(QString()).toStdString();
    }

    static inline std::optional<test::TempOrdner> ordner;
    std::unique_ptr<Modell> modell;
    std::unique_ptr<MetalAnsicht> view;
    std::vector<Feld> felder;
};

TEST_F(MetalAnsichtTest, KlickSetztDasKreuzMitSiebenPunktenSpiel) {
    const Rechteck a = feld(Feldmodus::axial).rect, k = feld(Feldmodus::koronal).rect;
    const Punkt start = modell->punkt();  // (48, 48, 36)
    struct Fall {
        const char* name;
        QPointF ort;
        std::optional<Feldmodus> aktiv;
        Punkt soll;
    };
    for (const Fall& f : {
             Fall{"5 Punkte links der axialen Ebene", {a.minX() - 5, a.midY()}, Feldmodus::axial, {0, 48, 36}},
             Fall{"5 Punkte unter der axialen Ebene", {a.maxX() + 5, a.maxY() + 5}, Feldmodus::axial, {95, 95, 36}},
             Fall{"10 Punkte links: kein Feld", {a.minX() - 10, a.midY()}, std::nullopt, start},
             Fall{"koronal links oben", {k.minX(), k.minY()}, Feldmodus::koronal, {0, 48, 71}},
             Fall{"3-D-Feld setzt keinen Punkt", mitte(feld(Feldmodus::volumen)), Feldmodus::volumen, start},
         }) {
        SCOPED_TRACE(f.name);
        modell->setzePunkt(start);
        test::klicke(*view, f.ort);
        EXPECT_EQ(view->aktiv(), f.aktiv);
        EXPECT_EQ(modell->punkt(), f.soll);
    }
    // Dragging in a plane moves the crosshair with the mouse.
    test::druecke(*view, mitte(feld(Feldmodus::axial)));
    test::ziehe(*view, {a.minX() + 0.5 * 5 * 0.8 * 10, a.minY() - 30});
    EXPECT_EQ(modell->punkt(), (Punkt{5, 0, 36}));
}

TEST_F(MetalAnsichtTest, RadUndPfeileBlaetternUndZoomen) {
    const QPointF axial = mitte(feld(Feldmodus::axial));
    // Three touchpad scrolls of 0.4 steps: one slice, 0.2 left.
    for (int i = 0; i < 3; ++i) test::rad(*view, axial, 48);
    EXPECT_EQ(modell->punkt().z, 37);
    EXPECT_NEAR(view->rest(), 0.2, 1e-9);
    // A plain wheel notch is one slice; pixel deltas count a sixth each.
    test::rad(*view, axial, 120);
    EXPECT_EQ(modell->punkt().z, 38);
    test::rad(*view, axial, 0, QPoint(0, 5));
    EXPECT_EQ(modell->punkt().z, 39);
    EXPECT_NEAR(view->rest(), 0.2 + 5.0 / 6 - 1, 1e-9);
    // Shift+Up moves 10 and stops at the last slice.
    test::taste(*view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(modell->punkt().z, 49);
    for (int i = 0; i < 3; ++i) test::taste(*view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(modell->punkt().z, 71);
    test::taste(*view, Qt::Key_Down);
    EXPECT_EQ(modell->punkt().z, 70);
    // Left and right page nothing outside hand adjustment.
    test::taste(*view, Qt::Key_Left);
    EXPECT_EQ(modell->punkt(), (Punkt{48, 48, 70}));

    // The wheel zooms the 3-D view within 0.6 .. 8.
    const QPointF raum = mitte(feld(Feldmodus::volumen));
    const double zoom = modell->zoom();
    test::rad(*view, raum, 120);
    EXPECT_NEAR(modell->zoom(), zoom * std::exp(0.04), 1e-12);
    for (int i = 0; i < 100; ++i) test::rad(*view, raum, 120);
    EXPECT_EQ(modell->zoom(), 8);
    for (int i = 0; i < 200; ++i) test::rad(*view, raum, -120);
    EXPECT_EQ(modell->zoom(), 0.6);
    EXPECT_EQ(modell->punkt(), (Punkt{48, 48, 70}));
}

TEST_F(MetalAnsichtTest, ZiehenDrehtDieKameraUndDasNickenStehtBei1_5) {
    const QPointF raum = mitte(feld(Feldmodus::volumen));
    modell->setzeGier(0);
    modell->setzeNick(0.25);
    test::druecke(*view, raum);
    test::ziehe(*view, raum + QPointF(50, 25));
    EXPECT_NEAR(modell->gier(), 0.4, 1e-12);
    EXPECT_NEAR(modell->nick(), 0.45, 1e-12);
    test::ziehe(*view, raum + QPointF(50, 300));
    EXPECT_EQ(modell->nick(), 1.5);
    test::ziehe(*view, raum + QPointF(50, -600));
    EXPECT_EQ(modell->nick(), -1.5);
    test::lasse(*view, raum + QPointF(50, -600));
    EXPECT_EQ(modell->punkt(), (Punkt{48, 48, 36}));
}

TEST_F(MetalAnsichtTest, MessenMitZweiKlickenUndGummiband) {
    modell->setzeMessen(true);
    const Rechteck a = feld(Feldmodus::axial).rect;
    // 5 points per mm: 50 points apart across, 40 down: a 10 x 8 mm offset.
    const QPointF p1(a.minX() + 100, a.minY() + 100), p2(a.minX() + 150, a.minY() + 140);
    test::klicke(*view, p1);
    ASSERT_TRUE(modell->messung());
    EXPECT_FALSE(modell->messung()->b);
    EXPECT_EQ(modell->messung()->schicht, 36);
    EXPECT_NEAR(glm::distance(modell->messung()->a, glm::vec3(20, 20, 29.2f)), 0.0f, 1e-4f);
    EXPECT_EQ(modell->punkt(), (Punkt{48, 48, 36}));  // measuring leaves the crosshair
    test::klicke(*view, p2);
    ASSERT_TRUE(modell->messung()->laenge());
    EXPECT_NEAR(*modell->messung()->laenge(), std::sqrt(164.0f), 1e-4f);

    // Rubber band: a press starts a new one, a drag over 3 points drags its end.
    test::druecke(*view, p1);
    EXPECT_FALSE(modell->messung()->b);
    test::ziehe(*view, p1 + QPointF(2, 0));
    EXPECT_FALSE(modell->messung()->b);
    test::ziehe(*view, p1 + QPointF(25, 0));
    ASSERT_TRUE(modell->messung()->laenge());
    EXPECT_NEAR(*modell->messung()->laenge(), 5.0f, 1e-4f);
    test::lasse(*view, p1 + QPointF(25, 0));

    // On another slice a click starts a new measurement.
    test::druecke(*view, p1);  // first end on slice 36
    modell->setzePunkt({48, 48, 40});
    test::klicke(*view, p2);
    EXPECT_EQ(modell->messung()->schicht, 40);
    EXPECT_FALSE(modell->messung()->b);
}

TEST_F(MetalAnsichtTest, PunktpaareInEbenenRaumUndScan) {
    ladeScan();
    modell->setzeAnsichtScan(false);
    modell->setzePunkteSetzen(true);
    felder = view->felder();
    const Rechteck a = feld(Feldmodus::axial).rect;

    // Plane clicks add the clicked voxel's centre; a ninth adds nothing.
    for (int i = 0; i < 9; ++i) test::klicke(*view, {a.minX() + 20 + 30 * i, a.minY() + 50});
    ASSERT_EQ(modell->punkteDVT().size(), 8u);
    // The eighth at (230, 50) points: 46 x 10 mm, voxel (57, 12) on slice 36.
    EXPECT_NEAR(glm::distance(modell->punkteDVT()[7], glm::vec3(57.5f * 0.8f, 12.5f * 0.8f, 36.5f * 0.8f)), 0.0f,
                1e-4f);

    // The 3-D field: the ray hits the bone at or above the threshold.
    modell->setzePunkteDVT({});
    const QPointF raum = mitte(feld(Feldmodus::volumen));
    modell->setzeProjektion(true);
    test::klicke(*view, raum);
    EXPECT_TRUE(modell->punkteDVT().empty()) << "maximum projection: no surface to hit";
    modell->setzeProjektion(false);
    test::klicke(*view, raum);
    ASSERT_EQ(modell->punkteDVT().size(), 1u);
    const glm::vec3 h = modell->punkteDVT()[0];
    const auto wert = modell->vol()->wertAnzeige({h.x, h.y, h.z});
    ASSERT_TRUE(wert);
    EXPECT_GE(*wert, modell->schwelle());
    const Volumen& v = *modell->vol();
    EXPECT_EQ(modell->punkt(), (Punkt{static_cast<int64_t>(h.x / v.dx), static_cast<int64_t>(h.y / v.dy),
                                      static_cast<int64_t>(h.z / v.dz)}));
    // A drag in the 3-D field turns the camera and adds nothing.
    test::druecke(*view, raum);
    test::ziehe(*view, raum + QPointF(20, 0));
    test::lasse(*view, raum + QPointF(20, 0));
    EXPECT_EQ(modell->punkteDVT().size(), 1u);

    // The scan-only field picks on the mesh: a click where a vertex shows
    // hits the mesh on that vertex's viewing ray.
    modell->setzeAnsichtScan(true);
    felder = view->felder();
    const Feld& scan = feld(Feldmodus::scan);
    const Netz& netz = *modell->scan();
    const Kamera k = kamera(modell->gierScan(), modell->nickScan());
    const glm::vec3 ecke = netz.punkte[netz.punkte.size() / 2];
    const glm::vec2 px = projiziert(scan.rect, k, ecke, netz.mitte, netz.diagonale, modell->zoomScan());
    test::klicke(*view, {px.x, px.y});
    ASSERT_EQ(modell->punkteScan().size(), 1u);
    const glm::vec3 w = modell->punkteScan()[0] - ecke;
    EXPECT_LT(glm::length(w - glm::dot(w, k.blickt) * k.blickt), 0.05f) << "the hit lies on the vertex's ray";
    // Outside the mesh nothing is hit.
    test::klicke(*view, {scan.rect.minX() + 1, scan.rect.minY() + 1});
    EXPECT_EQ(modell->punkteScan().size(), 1u);
}

TEST_F(MetalAnsichtTest, HandjustierungZiehenUndPfeileMitEinemRueckgaengigSchritt) {
    ladeScan();
    modell->setzeEingepasst(true);
    modell->setzeNachjustieren(true);
    const glm::mat4 start = modell->scanMatrix();
    const QPointF k = mitte(feld(Feldmodus::koronal));

    // (10, -5) points at 5 px/mm in the koronal plane, in two moves: (2, 0, 1) mm.
    test::druecke(*view, k);
    test::ziehe(*view, k + QPointF(4, -1));
    test::ziehe(*view, k + QPointF(10, -5));
    test::lasse(*view, k + QPointF(10, -5));
    const glm::vec4 versatz = modell->scanMatrix()[3] - start[3];
    EXPECT_NEAR(glm::distance(glm::vec3(versatz), glm::vec3(2, 0, 1)), 0.0f, 1e-5f);
    EXPECT_EQ(modell->punkt(), (Punkt{48, 48, 36}));  // the crosshair stays
    ASSERT_TRUE(modell->kannZurueck());
    modell->rueckgaengig();
    EXPECT_EQ(modell->scanMatrix(), start) << "one drag is one undo step";

    // With Ctrl (Strg), or Alt where it arrives: 10 points turn 2 degrees
    // about y through the point.
    for (const Qt::KeyboardModifier taste : {Qt::ControlModifier, Qt::AltModifier}) {
        SCOPED_TRACE(taste);
        test::druecke(*view, k);
        test::ziehe(*view, k + QPointF(10, 0), taste);
        const glm::mat4 soll = gedrehteLage(start, {0, 1, 0}, 2.0f * 3.1415925f / 180.0f, modell->punktMM());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(glm::distance(modell->scanMatrix()[i], soll[i]), 0.0f, 1e-5f) << i;
        test::lasse(*view, k + QPointF(10, 0));
        modell->rueckgaengig();
        EXPECT_EQ(modell->scanMatrix(), start);
    }

    // Arrows in the active (koronal) plane: 0.1 mm, 1 mm with Shift; a
    // repeated key stores no new undo position.
    test::taste(*view, Qt::Key_Right);
    test::taste(*view, Qt::Key_Up, Qt::ShiftModifier, true);
    EXPECT_NEAR(glm::distance(glm::vec3(modell->scanMatrix()[3] - start[3]), glm::vec3(0.1f, 0, 1)), 0.0f, 1e-5f);
    modell->rueckgaengig();
    EXPECT_EQ(modell->scanMatrix(), start);
}

TEST_F(MetalAnsichtTest, WaehrendEinerArbeitAendertNichts) {
    ladeScan();
    modell->setzeEingepasst(true);
    modell->setzeNachjustieren(true);
    const QPointF k = mitte(feld(Feldmodus::koronal)), raum = mitte(feld(Feldmodus::volumen));
    test::klicke(*view, k);  // the koronal plane is active for the arrows
    ASSERT_EQ(view->aktiv(), Feldmodus::koronal);
    modell->setzeArbeit(QStringLiteral("Film wird geschrieben"));
    const Zustand vorher = modell->zustand();
    test::taste(*view, Qt::Key_Right);
    test::taste(*view, Qt::Key_Down);
    test::druecke(*view, k);
    EXPECT_FALSE(view->aktiv());
    test::ziehe(*view, k + QPointF(30, 30));
    test::lasse(*view, k + QPointF(30, 30));
    test::taste(*view, Qt::Key_Right);
    test::taste(*view, Qt::Key_Up);
    test::rad(*view, k, 360);
    test::rad(*view, raum, 360);
    test::druecke(*view, raum);
    test::ziehe(*view, raum + QPointF(40, 40));
    EXPECT_EQ(modell->zustand(), vorher);
    EXPECT_FALSE(modell->kannZurueck());
}

TEST_F(MetalAnsichtTest, SaatKlickStartetDasGebiet) {
    modell->setzeMarkieren(true);
    modell->setzeGebietWaehlen(true);
    // A voxel well inside the marked range on the middle axial slice; a
    // voxel is 4 points wide at 5 points per mm.
    const Rechteck a = feld(Feldmodus::axial).rect;
    const Volumen& v = *modell->vol();
    std::optional<QPointF> knochen;
    for (int64_t y = 0; y < v.ny && !knochen; ++y)
        for (int64_t x = 0; x < v.nx && !knochen; ++x) {
            const int16_t w = v.v[x + v.nx * (y + v.ny * 36)];
            if (w >= modell->segLo() + 300 && w <= modell->segHi())
                knochen = QPointF(a.minX() + (static_cast<double>(x) + 0.5) * 4, a.minY() + (static_cast<double>(y) + 0.5) * 4);
        }
    ASSERT_TRUE(knochen);
    test::klicke(*view, *knochen);
    EXPECT_TRUE(modell->arbeit()) << "the click starts growing the region";
    test::warteAufArbeit(*modell);
    EXPECT_TRUE(modell->gebiet()) << modell->meldung().value_or(QString()).toStdString();
    EXPECT_FALSE(modell->gebietWaehlen());
}

// Pixels of `nur` (widget points, scaled to the image) in which the two
// images differ by more than 2 levels in a channel.
int abweichend(const QImage& schirm, const QImage& soll, const Rechteck& nur, double skala) {
    int anders = 0;
    for (int y = static_cast<int>(nur.minY() * skala) + 1; y < static_cast<int>(nur.maxY() * skala) - 1; ++y)
        for (int x = static_cast<int>(nur.minX() * skala) + 1; x < static_cast<int>(nur.maxX() * skala) - 1; ++x) {
            const QRgb s = schirm.pixel(x, y), o = soll.pixel(x, y);
            anders += std::abs(qRed(s) - qRed(o)) > 2 || std::abs(qGreen(s) - qGreen(o)) > 2 ||
                      std::abs(qBlue(s) - qBlue(o)) > 2;
        }
    return anders;
}

TEST_F(MetalAnsichtTest, MesslaengeStehtNebenDerLinieUndBleibtNachDemMessen) {
    view->show();
    test::warteBis([&] { return view->windowHandle() && view->windowHandle()->isExposed(); });
    auto* schicht = view->findChild<Beschriftung*>();
    ASSERT_NE(schicht, nullptr);
    // A line of 200 points = 40 mm across the middle of the axial field.
    const Rechteck r = feld(Feldmodus::axial).rect;
    const double y = r.midY() + 20;
    modell->setzeMessen(true);
    test::klicke(*view, {r.midX() - 100, y});
    test::klicke(*view, {r.midX() + 100, y});
    ASSERT_TRUE(modell->messung() && modell->messung()->b);
    EXPECT_NEAR(*modell->messung()->laenge(), 40.0f, 0.01f);
    modell->setzeMessen(false);
    ASSERT_TRUE(modell->messung()) << "stays visible after Messen is switched off";
    view->neuZeichnen();
    // White text above the middle of the line, on the layer over the picture.
    const auto text = [&](const QImage& b) {
        int n = 0;
        for (int py = static_cast<int>(y) - 40; py < static_cast<int>(y) - 2; ++py)
            for (int px = static_cast<int>(r.midX()) - 60; px < static_cast<int>(r.midX()) + 60; ++px)
                n += qAlpha(b.pixel(px, py)) > 200 && qGray(b.pixel(px, py)) > 230;
        return n;
    };
    EXPECT_GT(text(schicht->grab().toImage()), 20);
    modell->setzeMessung(std::nullopt);
    EXPECT_EQ(text(schicht->grab().toImage()), 0);
}

TEST_F(MetalAnsichtTest, BilderFolgenDemModellOhneRueckstau) {
    // In the wrapper, which asks the view for frames on model changes.
    view.reset();
    Ansicht ansicht(*modell);
    ansicht.resize(814, 800);
    ansicht.show();
    MetalAnsicht* gpu = ansicht.metalAnsicht();
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(ansicht.ebenenView(), nullptr);
    EXPECT_EQ(ansicht.focusProxy(), gpu);
    int gezeichnet = 0;
    QObject::connect(gpu, &MetalAnsicht::gezeichnet, [&] { ++gezeichnet; });
    // The 3-D field's coarse image first, then its full one.
    test::warteBis([&] { return gezeichnet > 0 && !gpu->raumGrob(); });
    const int vorher = gezeichnet;
    // A wheel burst of 20 slices draws one frame with the last state.
    const QPointF axial = mitte(feld(Feldmodus::axial));
    for (int i = 0; i < 20; ++i) test::rad(*gpu, axial, 120);
    test::warteBis([&] { return gezeichnet > vorher; });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(gezeichnet, vorher + 1);
    EXPECT_EQ(modell->punkt().z, 56);
    // Changes that draw nothing new ask for no frame.
    modell->setzeFortschritt(0.3);
    modell->setzePunkt(modell->punkt());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(gezeichnet, vorher + 1);

    // The frame is the renderer's picture of this state (off screen, same fields).
    const QImage schirm = gpu->bildschirm();
    ASSERT_EQ(schirm.size(), QSize(814, 800) * gpu->devicePixelRatio());
    const auto soll = Zeichner::shared()->bild(schirm.width(), schirm.height(), felder, modell->zustand());
    ASSERT_TRUE(soll);
    EXPECT_EQ(abweichend(schirm, *soll, Rechteck{0, 0, 814, 800}, 1), 0);
    // Not black: the bone shows in the axial plane.
    int hell = 0;
    const Rechteck a = feld(Feldmodus::axial).rect;
    for (int y = static_cast<int>(a.minY()); y < static_cast<int>(a.maxY()); y += 4)
        for (int x = static_cast<int>(a.minX()); x < static_cast<int>(a.maxX()); x += 4)
            hell += qGray(schirm.pixel(x, y)) > 100;
    EXPECT_GT(hell, 100);

    // `metal` off swaps in the CPU planes, on again the GPU view.
    modell->setzeMetal(false);
    EXPECT_EQ(ansicht.metalAnsicht(), nullptr);
    ASSERT_NE(ansicht.ebenenView(), nullptr);
    modell->setzeMetal(true);
    EXPECT_NE(ansicht.metalAnsicht(), nullptr);
    EXPECT_EQ(ansicht.ebenenView(), nullptr);
}

TEST_F(MetalAnsichtTest, RaumbildBleibtBeiEbenenklicksUndWirdNachDerDrehungScharf) {
    view.reset();
    Ansicht ansicht(*modell);
    ansicht.resize(814, 800);
    ansicht.show();
    MetalAnsicht* gpu = ansicht.metalAnsicht();
    ASSERT_NE(gpu, nullptr);
    // Long enough that no coarse frame is missed on a busy machine.
    gpu->setzeRuhezeit(1500);
    int gezeichnet = 0;
    QObject::connect(gpu, &MetalAnsicht::gezeichnet, [&] { ++gezeichnet; });
    test::warteBis([&] { return gezeichnet > 0; });
    EXPECT_TRUE(gpu->raumGrob()) << "the first frame cannot show the full 3-D image yet";
    test::warteBis([&] { return !gpu->raumGrob(); });
    const auto naechstesBild = [&](const std::function<void()>& aendere) {
        const int vorher = gezeichnet;
        aendere();
        test::warteBis([&] { return gezeichnet > vorher; });
    };
    // The whole frame: the planes drawn with the 3-D field, and kept when
    // only the 3-D field's image is read back.
    const Rechteck ganz{0, 0, 814, 800};
    const QPointF raumMitte = mitte(feld(Feldmodus::volumen));
    const auto vergleiche = [&] {
        const QImage schirm = gpu->bildschirm();
        const double skala = gpu->devicePixelRatio();
        std::vector<Feld> pixel = felder;
        for (Feld& f : pixel) {
            f.rect = {f.rect.x * skala, f.rect.y * skala, f.rect.breite * skala, f.rect.hoehe * skala};
            f.pxProMM *= skala;
        }
        const auto soll = Zeichner::shared()->bild(schirm.width(), schirm.height(), pixel, modell->zustand());
        EXPECT_TRUE(soll);
        return soll ? abweichend(schirm, *soll, ganz, skala) : -1;
    };
    // The coarse image and the full one, made in bands.
    const int64_t erstes = gpu->raumBilder();
    EXPECT_EQ(erstes, 2);

    // What only the planes show: a click in a plane, the gray window, a measurement.
    naechstesBild([&] { test::klicke(*gpu, mitte(feld(Feldmodus::koronal))); });
    naechstesBild([&] { modell->setzeHelligkeit(0.2); });
    naechstesBild([&] {
        modell->setzeMessung(Messung{Ebene::axial, modell->punkt().z, {10, 10, 10}, glm::vec3(20, 20, 10)});
    });
    EXPECT_EQ(gpu->raumBilder(), erstes);
    EXPECT_EQ(vergleiche(), 0) << "the kept 3-D image is the picture of the present state";

    // Turning: coarse while the mouse moves, the full picture after the pause.
    test::druecke(*gpu, raumMitte);
    naechstesBild([&] { test::ziehe(*gpu, raumMitte + QPointF(25, 10)); });
    EXPECT_TRUE(gpu->raumGrob());
    EXPECT_EQ(gpu->raumBilder(), erstes + 1);
    EXPECT_GT(vergleiche(), 100) << "half resolution differs from the full picture";
    test::lasse(*gpu, raumMitte + QPointF(25, 10));
    test::warteBis([&] { return !gpu->raumGrob(); });
    EXPECT_EQ(gpu->raumBilder(), erstes + 2) << "at rest only the full image is made; the coarse one stands";
    EXPECT_EQ(vergleiche(), 0) << "the full image made in bands is the renderer's picture";

    // A wheel burst over the 3-D field zooms coarsely, too.
    naechstesBild([&] {
        for (int i = 0; i < 5; ++i) test::rad(*gpu, raumMitte, 120);
    });
    EXPECT_TRUE(gpu->raumGrob());
    test::warteBis([&] { return !gpu->raumGrob(); });

    // A change at rest (the threshold): the coarse image first, then the full one.
    naechstesBild([&] { modell->setzeSchwelle(modell->schwelle() + 100); });
    EXPECT_TRUE(gpu->raumGrob());
    test::warteBis([&] { return !gpu->raumGrob(); });
    EXPECT_EQ(vergleiche(), 0);
}

// Each frame after a change of what the planes show is, pixel for pixel, the
// renderer's picture of that state, in a window whose fields end within a
// pixel (the pixels beside a field, which its overlays may touch, matter).
TEST_F(MetalAnsichtTest, NachJederEbenenaenderungGenauDasBildDesZeichners) {
    ladeScan();
    modell->setzeAnsichtScan(false);
    view.reset();
    Ansicht ansicht(*modell);
    ansicht.resize(811, 797);
    ansicht.show();
    MetalAnsicht* gpu = ansicht.metalAnsicht();
    ASSERT_NE(gpu, nullptr);
    int gezeichnet = 0;
    QObject::connect(gpu, &MetalAnsicht::gezeichnet, [&] { ++gezeichnet; });
    test::warteBis([&] { return gezeichnet > 0 && !gpu->raumGrob(); });
    std::vector<Feld> pixel = gpu->felder();
    ASSERT_EQ(pixel.size(), 4u);
    const double skala = gpu->devicePixelRatio();
    for (Feld& f : pixel) {
        f.rect = {f.rect.x * skala, f.rect.y * skala, f.rect.breite * skala, f.rect.hoehe * skala};
        f.pxProMM *= skala;
    }
    // The 3-D field's image made in bands may differ by a level where the
    // field does not start on a whole pixel; what the planes show does not reach it.
    QRect raum;
    for (const Feld& f : pixel)
        if (f.modus == Feldmodus::volumen)
            raum = QRectF(f.rect.x, f.rect.y, f.rect.breite, f.rect.hoehe).toAlignedRect();
    ASSERT_FALSE(raum.isEmpty());
    const auto mitteVon = [&](Feldmodus m) {
        for (const Feld& f : gpu->felder())
            if (f.modus == m) return mitte(f);
        return QPointF();
    };
    const float hoehe = static_cast<float>(modell->vol()->gz());
    const std::vector<std::pair<const char*, std::function<void()>>> schritte{
        {"click in the axial plane", [&] { test::klicke(*gpu, mitteVon(Feldmodus::axial) + QPointF(9, -6)); }},
        {"click in the koronal plane", [&] { test::klicke(*gpu, mitteVon(Feldmodus::koronal) + QPointF(-12, 4)); }},
        {"measurement over the axial field's corner",
         [&] {
             modell->setzeMessung(
                 Messung{Ebene::axial, modell->punkt().z, {0.1f, 0.1f, hoehe / 2}, glm::vec3(15, 12, hoehe / 2)});
         }},
        {"point-pair end at the point", [&] { modell->setzePunkteDVT({modell->punktMM()}); }},
        {"placed scan",
         [&] {
             modell->setzeScanMatrix(glm::mat4(1.0f));
             modell->setzeEingepasst(true);
         }},
        {"click in the sagittal plane", [&] { test::klicke(*gpu, mitteVon(Feldmodus::sagittal) + QPointF(5, 7)); }},
        {"gray window", [&] { modell->setzeHelligkeit(0.3); }},
        {"marking", [&] { modell->setzeMarkieren(true); }},
        {"crosshair off", [&] { modell->setzeKreuz(false); }},
        {"paging the axial plane", [&] { test::rad(*gpu, mitteVon(Feldmodus::axial), 240); }},
    };
    for (const auto& [was, aendere] : schritte) {
        const int vorher = gezeichnet;
        aendere();
        test::warteBis([&] { return gezeichnet > vorher; });
        const QImage schirm = gpu->bildschirm();
        const auto soll = Zeichner::shared()->bild(schirm.width(), schirm.height(), pixel, modell->zustand());
        ASSERT_TRUE(soll) << was;
        int anders = 0;
        for (int y = 0; y < schirm.height(); ++y)
            for (int x = 0; x < schirm.width(); ++x)
                anders += !raum.contains(x, y) && schirm.pixel(x, y) != soll->pixel(x, y);
        EXPECT_EQ(anders, 0) << was;

        // And the window on the screen, painted again only where something
        // changed, words included, is what a paint of all of it shows.
        const auto schirmbild = [&] {
            QCoreApplication::processEvents();
            return ansicht.screen()->grabWindow(ansicht.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage teilweise = schirmbild();
        ansicht.repaint();
        const QImage ganz = schirmbild();
        ASSERT_EQ(teilweise.size(), ganz.size()) << was;
        const QRect raumImFenster = QRectF(QRectF(raum).topLeft() / skala, QRectF(raum).size() / skala)
                                        .toAlignedRect()
                                        .translated(gpu->mapTo(&ansicht, QPoint()));
        int imFenster = 0;
        for (int y = 0; y < ganz.height(); ++y)
            for (int x = 0; x < ganz.width(); ++x)
                imFenster += !raumImFenster.contains(x, y) && teilweise.pixel(x, y) != ganz.pixel(x, y);
        EXPECT_EQ(imFenster, 0) << was;
    }
}

}  // namespace
}  // namespace kavoskop
