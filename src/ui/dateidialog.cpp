#include "ui/dateidialog.hpp"

#include <memory>
#include <system_error>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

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

// Saving takes a new name or, after Qt's question, an existing one. A name
// without the file kind's extension gets it before Qt looks for the file, so
// the question is about the file that will really be written ("Fall 3.2"
// becomes "Fall 3.2.stl"; Qt's own default suffix skips names with a dot).
class Speichern : public QFileDialog {
public:
    Speichern(QWidget* eltern, const QString& titel, QString endung)
        : QFileDialog(eltern, titel), endung_(std::move(endung)) {
        setOption(QFileDialog::DontUseNativeDialog, true);
    }

    void showEvent(QShowEvent* ereignis) override {
        QFileDialog::showEvent(ereignis);
        // Return in the name field saves, every time: Qt's field keeps the
        // key from the dialog, and a first Return was seen doing nothing.
        if (QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->installEventFilter(this);
    }

    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (ereignis->type() == QEvent::KeyPress) {
            const auto* taste = static_cast<QKeyEvent*>(ereignis);
            auto* name = qobject_cast<QLineEdit*>(objekt);
            const bool liste = name && name->completer() && name->completer()->popup() &&
                               name->completer()->popup()->isVisible();
            if ((taste->key() == Qt::Key_Return || taste->key() == Qt::Key_Enter) && !liste &&
                taste->modifiers() == Qt::NoModifier) {
                accept();
                return true;
            }
        }
        return QFileDialog::eventFilter(objekt, ereignis);
    }

    void accept() override {
        QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QStringList wahl = selectedFiles();
        if (name && !endung_.isEmpty() && !wahl.isEmpty()) {
            const QFileInfo info(wahl.front());
            QString text = name->text().trimmed();
            if (!text.isEmpty() && !info.isDir() && info.suffix().compare(endung_, Qt::CaseInsensitive) != 0) {
                while (text.endsWith(QLatin1Char('.'))) text.chop(1);
                name->setText(text + QLatin1Char('.') + endung_);
            }
        }
        QFileDialog::accept();
    }

private:
    QString endung_;
};

}  // namespace

std::optional<std::filesystem::path> zeigeDateidialog(const Dateifrage& frage, QWidget* eltern) {
    std::unique_ptr<QFileDialog> dialog;
    switch (frage.art) {
    case Dateifrage::Art::dvtOeffnen:
        dialog = std::make_unique<OrdnerOderDatei>(eltern, frage.titel);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Öffnen"));
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Dateifrage::Art::oeffnen:
        dialog = std::make_unique<QFileDialog>(eltern, frage.titel);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Laden"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Dateifrage::Art::speichern:
        dialog = std::make_unique<Speichern>(eltern, frage.titel, frage.endung);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(frage.endung);
        break;
    }
    // Qt's own dialog everywhere: the accept() overrides above must run, and
    // it speaks German with Qt's translations whatever the desktop's dialogs do.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (!frage.filter.isEmpty()) dialog->setNameFilter(frage.filter);
    std::error_code fehler;
    if (!frage.ordner.empty() && std::filesystem::is_directory(frage.ordner, fehler))
        dialog->setDirectory(pfadText(frage.ordner));
    if (!frage.vorschlag.isEmpty()) dialog->selectFile(frage.vorschlag);
    dialog->setModal(true);
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList wahl = dialog->selectedFiles();
    if (wahl.isEmpty() || wahl.front().isEmpty()) return std::nullopt;
    return pfadAus(wahl.front());
}

}  // namespace kavoskop
