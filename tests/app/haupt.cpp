// Test entry with the application object the model needs (queued
// completions, settings, widgets).
#include <clocale>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment. Suites
    // that show OpenGL widgets use the X display where there is one (Qt's
    // offscreen platform has no OpenGL widgets); discovery may run without.
#ifdef KAVOSKOP_TEST_MIT_ANZEIGE
    const bool anzeige = !qEnvironmentVariableIsEmpty("DISPLAY");
#else
    const bool anzeige = false;
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", anzeige ? "xcb" : "offscreen");
    // The GPU views share the renderer's OpenGL objects, as in the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Qt takes the locale from the environment; the fixture writer formats
    // DICOM numbers with printf and needs the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // The user's own settings stay untouched.
    QTemporaryDir einstellungen;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, einstellungen.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, einstellungen.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
