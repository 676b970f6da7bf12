#pragma once
// The modal save dialog of the exports (STL, PNG, MP4).
#include <filesystem>
#include <optional>

#include <QString>

namespace kavoskop {

// Asks where to save: window title `titel`, proposed file name `vorschlag`,
// one name filter such as "STL-Datei (*.stl)", and the extension `endung`
// (without the dot) that a name typed without one gets. Absent when the user
// cancels or chooses nothing.
std::optional<std::filesystem::path> frageSpeicherort(const QString& titel, const QString& vorschlag,
                                                      const QString& filter, const QString& endung);

}  // namespace kavoskop
