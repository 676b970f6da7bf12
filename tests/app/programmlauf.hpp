#pragma once
// Runs the built program (KAVOSKOP_PROGRAMM, defined by the test target) in a
// folder and collects its exit status, standard output and standard error.
#include <filesystem>
#include <iostream>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace kavoskop::test {

struct ProgrammLauf {
    int status = -1;       // exit code; -1 after a crash or a kill
    std::string ausgabe;   // standard output
    std::string fehler;    // standard error
};

// `mitAnzeige`: keep the display of the test run (xvfb-run's), so the program
// takes the GPU path; without it no display is left and the program picks
// Qt's offscreen platform by itself. The test process's own QT_QPA_PLATFORM
// is never passed on. Settings go to `ordner`/einstellungen. A run that does
// not end within `sekunden` is killed and fails the test.
inline ProgrammLauf starteProgramm(const std::filesystem::path& ordner, const QStringList& argumente,
                                   bool mitAnzeige, int sekunden = 120) {
    QProcess prozess;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.remove("QT_QPA_PLATFORM");
    if (!mitAnzeige) {
        umgebung.remove("DISPLAY");
        umgebung.remove("WAYLAND_DISPLAY");
    }
    umgebung.insert("XDG_CONFIG_HOME", QString::fromStdString((ordner / "einstellungen").string()));
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(QString::fromStdString(ordner.string()));
    prozess.start(QStringLiteral(KAVOSKOP_PROGRAMM), argumente);
    if (!prozess.waitForFinished(sekunden * 1000)) {
        prozess.kill();
        prozess.waitForFinished();
        ADD_FAILURE() << "the program did not end: " << prozess.readAllStandardError().toStdString();
        return {};
    }
    ProgrammLauf lauf;
    lauf.status = prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1;
    lauf.ausgabe = prozess.readAllStandardOutput().toStdString();
    lauf.fehler = prozess.readAllStandardError().toStdString();
    if (lauf.status != 0) std::cerr << lauf.fehler;
    return lauf;
}

}  // namespace kavoskop::test
