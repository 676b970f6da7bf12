/*
 * Blocks the caller in a nested event loop until the user answers, then gives the chosen name as a
 * path; nothing is written here.
 */
#include "app/speicherort.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace kavoskop {

std::optional<std::filesystem::path> frageSpeicherort(const QString& titel, const QString& vorschlag,
                                                      const QString& filter, const QString& endung) {
    // The active window may be null; the dialog then has no parent.
    QFileDialog dialog(QApplication::activeWindow(), titel);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // With "stl", a typed "modell" comes back as "modell.stl".
    dialog.setDefaultSuffix(endung);
    dialog.selectFile(vorschlag);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList wahl = dialog.selectedFiles();
    if (wahl.isEmpty() || wahl.front().isEmpty()) return std::nullopt;
    // The file system's own encoding of the name, not necessarily UTF-8.
    return std::filesystem::path(QFile::encodeName(wahl.front()).toStdString());
}

}  // namespace kavoskop
