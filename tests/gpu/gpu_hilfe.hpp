#pragma once
// Shared pieces of the renderer tests: the application object, small
// phantom volumes, pixel access and image comparison that keeps the failing
// images in the build folder.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "dicom/volumen.hpp"
#include "render/zeichner.hpp"
#include "testhilfen.hpp"
#include "testvolumen.hpp"

namespace kavoskop::test {

// The application object lives to the end of the process on purpose: a
// static one would be destroyed after Qt's own thread storage, too late to
// free the renderer's context.
inline QGuiApplication& anwendung() {
    static int argc = 1;
    static char name[] = "test_gpu";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// Tests that draw with the shared renderer; they need an OpenGL 3.3 context.
class MitZeichner : public ::testing::Test {
protected:
    void SetUp() override {
        anwendung();
        z = Zeichner::shared();
        ASSERT_NE(z, nullptr) << "kein OpenGL-3.3-Kontext; unter xvfb-run starten";
    }
    Zeichner* z = nullptr;
};

// A ball of radius `radius` mm about the volume centre: 2000 inside, 0
// outside, with a linear ramp 1 mm either side of the surface so that the
// iso-value 1000 lies exactly on the sphere.
inline std::shared_ptr<Volumen> kugel(int64_t n, double abstand, double radius) {
    const double mitte = static_cast<double>(n) * abstand / 2;
    return volumen(n, n, n, abstand, abstand, abstand, [&](int64_t x, int64_t y, int64_t z) {
        const double r = std::sqrt(std::pow((static_cast<double>(x) + 0.5) * abstand - mitte, 2) + std::pow((static_cast<double>(y) + 0.5) * abstand - mitte, 2) +
                                   std::pow((static_cast<double>(z) + 0.5) * abstand - mitte, 2));
        return static_cast<int16_t>(std::lround(std::clamp(1000.0 + 1000.0 * (radius - r), 0.0, 2000.0)));
    });
}

struct Farbe {
    int r, g, b;
};
inline Farbe farbe(const QImage& bild, int x, int y) {
    const QRgb p = bild.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}
inline bool nahe(Farbe a, Farbe b, int toleranz) {
    return std::abs(a.r - b.r) <= toleranz && std::abs(a.g - b.g) <= toleranz && std::abs(a.b - b.b) <= toleranz;
}
inline std::string text(Farbe f) {
    return "(" + std::to_string(f.r) + ", " + std::to_string(f.g) + ", " + std::to_string(f.b) + ")";
}

// Folder for images kept from failing tests.
inline std::filesystem::path ablage() {
    std::filesystem::path p = std::filesystem::path(KAVOSKOP_BAU) / "tests" / "gpu" / "bilder";
    std::filesystem::create_directories(p);
    return p;
}

// Writes the actual image and the difference image (|a - b| per channel,
// scaled by 8) for a failed comparison and returns where they are.
inline std::string behalte(const std::string& name, const QImage& ist, const QImage& soll) {
    const std::filesystem::path ordner = ablage();
    const std::string istPfad = (ordner / (name + "_ist.png")).string();
    const std::string sollPfad = (ordner / (name + "_soll.png")).string();
    const std::string diffPfad = (ordner / (name + "_differenz.png")).string();
    ist.save(QString::fromStdString(istPfad));
    soll.save(QString::fromStdString(sollPfad));
    if (ist.size() == soll.size()) {
        QImage diff(ist.size(), QImage::Format_RGB32);
        for (int y = 0; y < ist.height(); ++y)
            for (int x = 0; x < ist.width(); ++x) {
                const Farbe a = farbe(ist, x, y), b = farbe(soll, x, y);
                diff.setPixel(x, y, qRgb(std::min(255, 8 * std::abs(a.r - b.r)), std::min(255, 8 * std::abs(a.g - b.g)),
                                         std::min(255, 8 * std::abs(a.b - b.b))));
            }
        diff.save(QString::fromStdString(diffPfad));
    }
    return "ist: " + istPfad + ", soll: " + sollPfad + ", Differenz: " + diffPfad;
}

// Writes one image of a failing test and returns its path.
inline std::string behalte(const std::string& name, const QImage& ist) {
    const std::string pfad = (ablage() / (name + "_ist.png")).string();
    ist.save(QString::fromStdString(pfad));
    return "Bild: " + pfad;
}

}  // namespace kavoskop::test

namespace kavoskop::test {

// Size and mode of an image file as Pillow reads it, e.g. "2880 936 RGB";
// empty when Pillow cannot read it.
inline std::string pillowLiest(const std::filesystem::path& datei) {
    const std::string befehl = std::string(KAVOSKOP_PYTHON) +
                               " -c 'import sys; from PIL import Image; b = Image.open(sys.argv[1]); b.load(); "
                               "print(b.width, b.height, b.mode)' '" + datei.string() + "' 2>/dev/null";
    FILE* rohr = popen(befehl.c_str(), "r");
    if (rohr == nullptr) return {};
    std::string aus;
    char puffer[256];
    while (std::fgets(puffer, sizeof puffer, rohr) != nullptr) aus += puffer;
    pclose(rohr);
    while (!aus.empty() && (aus.back() == '\n' || aus.back() == '\r')) aus.pop_back();
    return aus;
}

}  // namespace kavoskop::test
