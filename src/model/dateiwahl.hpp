#pragma once
// How a model command asks the user for a file location. The window answers
// with its file dialogs; tests answer directly. Without an answer (cancelled,
// or nobody set to ask) the command does nothing.
#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

namespace kavoskop {

struct Dateifrage {
    enum class Art {
        dvtOeffnen,  // a folder of DICOM files, or one file of it
        oeffnen,     // one existing file
        speichern,   // a new or replaced file
    };
    Art art = Art::speichern;
    QString titel;      // window title
    QString vorschlag;  // proposed file name when saving
    QString filter;     // name filter, e.g. "STL-Datei (*.stl)"
    QString endung;     // extension for a name typed without one (saving), no dot
    // Folder the dialog starts in; empty: the dialog's own choice. The model
    // fills it for saving (the folder of the last save, else the parent of
    // the DVT's folder).
    std::filesystem::path ordner;
};

using Dateiwahl = std::function<std::optional<std::filesystem::path>(const Dateifrage&)>;

}  // namespace kavoskop
