// The 3-D ray caster: skipping empty blocks leaves every picture as the
// plain march draws it, flat surfaces carry no stripes one voxel apart, and
// what the 3-D fields do not read does not change their picture.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include "beispiel.hpp"
#include "gpu_hilfe.hpp"
#include "kleines_beispiel.hpp"
#include "render/shader.hpp"
#include "render/uniform.hpp"
#include "render/zeichner.hpp"

namespace kavoskop {
namespace {

std::vector<Feld> raumFeld(double s) { return {Feld{Feldmodus::volumen, {0, 0, s, s}, 1}}; }

// A renderer with a changed shader text (the same program otherwise).
std::unique_ptr<Zeichner> abgewandelt(const std::string& vorspann, const std::string& alt = {},
                                      const std::string& neu = {}) {
    std::string text(shaderQuelle());
    if (!alt.empty()) {
        const std::size_t stelle = text.find(alt);
        if (stelle == std::string::npos) return nullptr;
        text.replace(stelle, alt.size(), neu);
    }
    return Zeichner::erzeuge(vorspann + text);
}

int abweichend(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int nichtSchwarz(const QImage& b) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) n += (b.pixel(x, y) & 0xffffff) != 0;
    return n;
}

Zustand ansichtVon(const Volumen& vol) {
    Zustand z;
    z.lo = vol.autoLo;
    z.hi = vol.autoHi;
    z.schwelle = vol.schwelleAuto;
    z.mipHi = vol.wertMax;
    z.gier = 0.4;
    z.nick = 0.25;
    z.zoom = 1.6;
    return z;
}

using StrahlenTest = test::MitZeichner;

TEST_F(StrahlenTest, UeberspringenAendertKeinBild) {
    const auto ohne = abgewandelt("#define KAVOSKOP_OHNE_LEERRAUM\n");
    ASSERT_NE(ohne, nullptr);
    BeispielOptionen fein = test::kleineOptionen();
    fein.voxel = 0.15;  // searched on the smoothed level
    fein.scan = false;
    std::shared_ptr<Volumen> feinVol = erzeugeBeispielVolumen(fein);
    feinVol->berechneFenster();
    const std::shared_ptr<const Volumen> grob = test::kleinesVolumen();

    // Region: the bone of the left half.
    const Volumen& g = *grob;
    GrosserPuffer<uint8_t> bytes(static_cast<std::size_t>(g.anzahl()));
    for (int64_t i = 0; i < g.anzahl(); ++i)
        bytes.daten()[i] = (i % g.nx) < g.nx / 2 && g.v[i] >= g.schwelleAuto ? 255 : 0;
    const Maske maske(std::move(bytes));

    struct Fall {
        const char* name;
        std::shared_ptr<const Volumen> vol;
        std::function<void(Zustand&)> setze;
        bool mitMaske = false;
    };
    const std::vector<Fall> faelle{
        {"Oberflaeche", grob, [](Zustand&) {}},
        {"Oberflaeche von unten", grob, [](Zustand& s) { s.gier = 2.5, s.nick = -1.2, s.zoom = 2.5; }},
        {"Projektion", grob, [](Zustand& s) { s.projektion = true; }},
        {"Projektion schraeg", grob, [](Zustand& s) { s.projektion = true, s.gier = 1.1, s.nick = 0.9; }},
        // Along an axis the ray crosses block faces of two axes never.
        {"Oberflaeche entlang y", grob, [](Zustand& s) { s.gier = 0, s.nick = 0; }},
        {"Projektion von oben", grob, [](Zustand& s) { s.projektion = true, s.gier = 0, s.nick = 1.5707963; }},
        {"Markierung", grob, [&](Zustand& s) { s.markieren = true, s.segLo = g.schwelleAuto + 400, s.segHi = 3000; }},
        {"Gebiet", grob, [](Zustand& s) { s.markieren = true, s.maske = true; }, true},
        {"feine Stufe", feinVol, [](Zustand&) {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(z->lade(f.vol));
        ASSERT_TRUE(ohne->lade(f.vol));
        if (f.mitMaske) {
            ASSERT_TRUE(z->setzeMaske(&maske));
            ASSERT_TRUE(ohne->setzeMaske(&maske));
        }
        Zustand s = ansichtVon(*f.vol);
        f.setze(s);
        const auto mit = z->bild(256, 256, raumFeld(256), s);
        const auto soll = ohne->bild(256, 256, raumFeld(256), s);
        ASSERT_TRUE(mit && soll);
        EXPECT_GT(nichtSchwarz(*soll), 256 * 256 / 20) << test::behalte(std::string("leer_") + f.name, *soll);
        EXPECT_EQ(abweichend(*mit, *soll), 0) << test::behalte(std::string("sprung_") + f.name, *mit, *soll);
    }
}

// Power of a Hann-windowed row (mean removed) at `frequenz` cycles per pixel.
double leistung(const std::vector<double>& zeile, double frequenz) {
    const std::size_t n = zeile.size();
    double mittel = 0;
    for (double w : zeile) mittel += w;
    mittel /= static_cast<double>(n);
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        const double fenster = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * x / static_cast<double>(n - 1));
        const double w = (zeile[i] - mittel) * fenster;
        re += w * std::cos(2 * std::numbers::pi * frequenz * x);
        im -= w * std::sin(2 * std::numbers::pi * frequenz * x);
    }
    return re * re + im * im;
}

// Peak power near the voxel frequency (cycles per pixel) over the mean power
// of the frequencies 15 to 40 % away from it, summed over rows of the image.
double streifen(const QImage& b, int x0, int x1, int y0, int y1, double voxelFrequenz) {
    double spitze = 0, umgebung = 0;
    int anzahl = 0;
    for (int y = y0; y < y1; y += 4) {
        std::vector<double> zeile;
        for (int x = x0; x < x1; ++x) zeile.push_back(qGray(b.pixel(x, y)));
        double s = 0;
        for (double k = 0.97; k <= 1.03; k += 0.01) s = std::max(s, leistung(zeile, voxelFrequenz * k));
        spitze += s;
        for (double k : {0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4}) {
            umgebung += leistung(zeile, voxelFrequenz * k);
            ++anzahl;
        }
    }
    return spitze / (umgebung / anzahl * ((y1 - y0 + 3) / 4));
}

TEST_F(StrahlenTest, EbeneFlaecheOhneStreifenImVoxelabstand) {
    // A plane tilted against the grid, facing the camera (which looks along
    // +y): bright behind it, dark in front, with an edge blurred over about
    // four voxels as in a scan (sharper edges put steps into the trilinear
    // surface itself, whatever the stencil).
    const int64_t n = 64;
    const double d = 0.5, mitte = 16;
    const double a = 0.37, c = 0.21;  // slopes of the plane along x and z
    const double laenge = std::sqrt(1 + a * a + c * c);
    auto vol = test::volumen(n, n, n, d, d, d, [&](int64_t x, int64_t y, int64_t k) {
        const double px = (static_cast<double>(x) + 0.5) * d - mitte, py = (static_cast<double>(y) + 0.5) * d - mitte,
                     pz = (static_cast<double>(k) + 0.5) * d - mitte;
        const double abstand = (py - a * px - c * pz) / laenge;
        return static_cast<int16_t>(std::lround(1000 + 1000 * std::tanh(abstand / 1.0)));
    });
    Zustand s;
    s.schwelle = 1000;
    s.zoom = 2;
    const int seite = 512;
    const double diag = std::sqrt(3.0) * static_cast<double>(n) * d;
    // Along an image row the hit point crosses a voxel layer of y (the axis
    // the surface faces) every 1 / a voxels of x: the stripes' frequency.
    const double voxelFrequenz = a / (seite * s.zoom / diag * d);
    const auto bildVon = [&](Zeichner& r) {
        EXPECT_TRUE(r.lade(vol));
        return r.bild(seite, seite, raumFeld(seite), s);
    };
    // The middle of the field shows the plane; rows across it.
    const int x0 = 96, x1 = 416, y0 = 160, y1 = 352;
    const auto unser = bildVon(*z);
    ASSERT_TRUE(unser);
    for (int y : {y0, y1})
        for (int x : {x0, x1}) ASSERT_GT(qGray(unser->pixel(x, y)), 40) << x << "," << y << " " << test::behalte("ebene", *unser);
    const double wir = streifen(*unser, x0, x1, y0, y1, voxelFrequenz);
    EXPECT_LT(wir, 3.0) << test::behalte("ebene", *unser);

    // The same measure finds the stripes of a stencil 1.5 voxels wide.
    const auto breit = abgewandelt("", "u.voxelSchritt * 1.0 * exp2(lod)", "u.voxelSchritt * 1.5 * exp2(lod)");
    ASSERT_NE(breit, nullptr);
    const auto gestreift = bildVon(*breit);
    ASSERT_TRUE(gestreift);
    EXPECT_GT(streifen(*gestreift, x0, x1, y0, y1, voxelFrequenz), 50.0) << test::behalte("ebene_breit", *gestreift);
}

TEST_F(StrahlenTest, GroberSchrittNurWaehrendDieAnsichtSichBewegt) {
    // The view draws with zeichne into its own framebuffer and passes a step
    // factor while it turns: factor 1 is the still picture, 4 samples coarser.
    const std::shared_ptr<const Volumen> vol = test::kleinesVolumen();
    ASSERT_TRUE(z->lade(vol));
    const Zustand s = ansichtVon(*vol);
    const int seite = 160;
    QOffscreenSurface flaeche;
    flaeche.setFormat(z->kontext()->format());
    flaeche.create();
    ASSERT_TRUE(z->kontext()->makeCurrent(&flaeche));
    QImage still, grob;
    {
        QOpenGLFramebufferObject rahmen(seite, seite, QOpenGLFramebufferObject::Depth);
        const auto male = [&](float faktor) {
            rahmen.bind();
            QOpenGLFunctions* f = z->kontext()->functions();
            f->glViewport(0, 0, seite, seite);
            f->glClearColor(0, 0, 0, 1);
            f->glClearDepthf(1);
            f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            z->zeichne(raumFeld(seite), s, QSize(seite, seite), faktor);
            return rahmen.toImage().convertToFormat(QImage::Format_RGB32);
        };
        still = male(1);
        grob = male(4);
        rahmen.release();
    }
    z->kontext()->doneCurrent();
    const auto bild = z->bild(seite, seite, raumFeld(seite), s);
    ASSERT_TRUE(bild);
    EXPECT_GT(nichtSchwarz(still), seite * seite / 20) << test::behalte("still", still);
    EXPECT_EQ(abweichend(still, *bild), 0) << test::behalte("still", still, *bild);
    EXPECT_GT(abweichend(grob, still), seite * seite / 50) << test::behalte("grob", grob, still);
}

TEST_F(StrahlenTest, WasNurDieEbenenLesenLaesstDasRaumbildGleich) {
    const std::shared_ptr<const Volumen> vol = test::kleinesVolumen();
    ASSERT_TRUE(z->lade(vol));
    struct Fall {
        const char* name;
        bool projektion;
        std::function<void(Zustand&)> aendere;
        bool gleich;  // the 3-D field shows the same
    };
    const double l = vol->autoLo;
    for (const Fall& f : std::vector<Fall>{
             {"Punkt", false, [](Zustand& s) { s.punkt = {10, 20, 30}; }, true},
             {"Kreuz aus", false, [](Zustand& s) { s.kreuz = false; }, true},
             {"Messung", false, [](Zustand& s) { s.messung = Messung{Ebene::axial, 3, {1, 2, 3}, glm::vec3(4, 5, 6)}; }, true},
             {"Fenster", false, [&](Zustand& s) { s.lo = l + 200, s.hi += 300, s.mipHi += 100; }, true},
             {"Markierbereich ohne Markieren", false, [](Zustand& s) { s.segLo = 700, s.segHi = 900; }, true},
             {"Fenster in der Projektion", true, [&](Zustand& s) { s.lo = l + 200; }, false},
             {"Drehung", false, [](Zustand& s) { s.gier += 0.1; }, false},
             {"Schwelle", false, [](Zustand& s) { s.schwelle += 200; }, false},
         }) {
        SCOPED_TRACE(f.name);
        Zustand vorher = ansichtVon(*vol);
        vorher.projektion = f.projektion;
        Zustand nachher = vorher;
        f.aendere(nachher);
        EXPECT_EQ(nurRaum(vorher) == nurRaum(nachher), f.gleich);
        const auto a = z->bild(200, 200, raumFeld(200), vorher);
        const auto b = z->bild(200, 200, raumFeld(200), nachher);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(abweichend(*a, *b) == 0, f.gleich) << test::behalte(std::string("raum_") + f.name, *b, *a);
    }
}

}  // namespace
}  // namespace kavoskop
