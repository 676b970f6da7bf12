#pragma once
// One save kind worked through the real file dialog, as a user saves:
//   1. a new name typed without its extension: the file is written with the
//      extension, the window says "Gespeichert: …", and the dialog had
//      started in `ordner`;
//   2. an existing name: Qt's question; "Nein" leaves the dialog open,
//      nothing starts and the file stays byte for byte;
//   3. the same with "Ja": the file is replaced by a whole new one.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include "dialogbediener.hpp"
#include "finde.hpp"
#include "model/modell.hpp"
#include "render/pfad.hpp"
#include "warte_auf_arbeit.hpp"

namespace kavoskop::test {

struct Speicherart {
    const char* name;
    QString endung;                  // "png", "stl", "mp4"
    std::function<void()> ausloesen;  // what the user clicks
    // Only the question about an existing file (the answer "Nein" writes
    // nothing): for a file that takes long to write on the test machine.
    bool nurFrage = false;
};

inline std::string dateiInhalt(const std::filesystem::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

// A whole file of the kind: the PNG signature, a binary STL whose size
// matches its triangle count, an MP4's "ftyp" box.
inline bool ganzeDatei(const std::filesystem::path& pfad, const QString& endung) {
    const std::string d = dateiInhalt(pfad);
    if (endung == "png") return d.size() > 8 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    if (endung == "mp4") return d.size() > 1000 && d.compare(4, 4, "ftyp") == 0;
    if (endung == "stl") {
        if (d.size() < 84) return false;
        const auto* n = reinterpret_cast<const unsigned char*>(d.data() + 80);
        const std::size_t dreiecke =
            static_cast<std::size_t>(n[0] | (n[1] << 8) | (n[2] << 16)) | (static_cast<std::size_t>(n[3]) << 24);
        return dreiecke > 0 && d.size() == 84 + 50 * dreiecke;
    }
    return false;
}

inline void pruefeSpeichern(Modell& modell, QWidget* inhalt, const Speicherart& art,
                            const std::filesystem::path& ordner) {
    SCOPED_TRACE(art.name);
    namespace fs = std::filesystem;
    const std::string e = art.endung.toStdString();
    // Names of this kind only: the dialog completes a typed name to an
    // existing file it shows.
    const std::string neu = std::string("neu ") + art.name, alt = std::string("alt ") + art.name;
    Dialogbediener bediener;
    int gespeichert = 0;
    const QMetaObject::Connection zaehler =
        QObject::connect(&modell, &Modell::gespeichert, [&gespeichert] { ++gespeichert; });

    if (!art.nurFrage) {
        QString start;
        bediener.tippe(QString::fromStdString(neu), &start);
        bediener.fuehreAus(art.ausloesen);
        warteAufArbeit(modell);
        EXPECT_EQ(start, pfadText(ordner));
        EXPECT_TRUE(ganzeDatei(ordner / (neu + "." + e), art.endung));
        EXPECT_FALSE(fs::exists(ordner / neu));
        EXPECT_FALSE(modell.meldung()) << modell.meldung().value_or(QString()).toStdString();
        EXPECT_TRUE(textFeld(inhalt, QString::fromStdString("Gespeichert: " + neu + "." + e)));
    }

    const fs::path altePfad = ordner / (alt + "." + e);
    std::ofstream(altePfad, std::ios::binary) << "ALTER INHALT";
    QString frage;
    bool offen = false;
    bediener.tippe(QString::fromStdString(alt)).antworte("Nein", &frage).schliesse(&offen);
    bediener.fuehreAus(art.ausloesen);
    EXPECT_FALSE(modell.arbeit()) << "nothing started";
    EXPECT_TRUE(frage.contains(QString::fromStdString(alt + "." + e)) && frage.contains("existiert bereits"))
        << frage.toStdString();
    EXPECT_TRUE(offen) << "the dialog stays open after \"Nein\"";
    EXPECT_EQ(dateiInhalt(altePfad), "ALTER INHALT");
    if (art.nurFrage) {
        EXPECT_EQ(gespeichert, 0);
        QObject::disconnect(zaehler);
        return;
    }

    bediener.tippe(QString::fromStdString(alt)).antworte("Ja");
    bediener.fuehreAus(art.ausloesen);
    warteAufArbeit(modell);
    EXPECT_TRUE(ganzeDatei(altePfad, art.endung));
    EXPECT_EQ(gespeichert, 2);
    QObject::disconnect(zaehler);
}

}  // namespace kavoskop::test
