#pragma once
// The one conversion between Qt's file names and std::filesystem paths.
// File names on Linux are bytes, not necessarily UTF-8; QFile's encodeName and
// decodeName map undecodable bytes to reserved characters and back, so a name
// survives the round trip whatever its bytes.
#include <filesystem>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kavoskop {

inline std::filesystem::path pfadAus(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

inline QString pfadText(const std::filesystem::path& pfad) {
    return QFile::decodeName(QByteArray::fromStdString(pfad.native()));
}

}  // namespace kavoskop
