#include "ui/dateidialog.hpp"

#include <QFileDialog>
#include <QFileInfo>

#include "render/pfad.hpp"

namespace kavoskop {

namespace {

// Qt's file dialog chooses either files or folders; opening a DVT needs both
// (a folder, or one file of the series). "Öffnen" on a folder takes that
// folder instead of stepping into it.
class OrdnerOderDatei : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override {
        const QStringList wahl = selectedFiles();
        if (!wahl.isEmpty() && QFileInfo::exists(wahl.front())) QDialog::accept();
    }
};

}  // namespace

std::optional<std::filesystem::path> zeigeDateidialog(const Dateifrage& frage, QWidget* eltern) {
    OrdnerOderDatei dialog(eltern, frage.titel);
    switch (frage.art) {
    case Dateifrage::Art::dvtOeffnen:
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Öffnen"));
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // our accept() must run
        break;
    case Dateifrage::Art::oeffnen:
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Laden"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Dateifrage::Art::speichern:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(frage.endung);
        dialog.selectFile(frage.vorschlag);
        break;
    }
    if (!frage.filter.isEmpty()) dialog.setNameFilter(frage.filter);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList wahl = dialog.selectedFiles();
    if (wahl.isEmpty() || wahl.front().isEmpty()) return std::nullopt;
    return pfadAus(wahl.front());
}

}  // namespace kavoskop
