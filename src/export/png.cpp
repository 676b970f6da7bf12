#include "export/png.hpp"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

namespace kavoskop {

bool schreibePNG(const QImage& bild, const std::filesystem::path& ziel) {
    if (bild.isNull() || ziel.empty()) return false;
    // Local file-name encoding, as the system gave the path.
    QSaveFile datei(QFile::decodeName(ziel.c_str()));
    if (!datei.open(QIODevice::WriteOnly)) return false;
    QImageWriter schreiber(&datei, "png");
    if (!schreiber.write(bild)) {
        datei.cancelWriting();
        return false;
    }
    return datei.commit();
}

}  // namespace kavoskop
