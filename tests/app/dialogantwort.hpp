#pragma once
// Answers the modal file dialog that a command opens: a timer polls for the
// active modal QFileDialog while the dialog's own event loop runs.
#include <functional>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace kavoskop::test {

// Answers the first modal file dialog that opens while it lives.
class DialogAntwort {
public:
    explicit DialogAntwort(std::function<void(QFileDialog&)> antwort) {
        QObject::connect(&wache_, &QTimer::timeout, [this, antwort] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            wache_.stop();
            gesehen = true;
            antwort(*dialog);
        });
        wache_.start(20);
    }
    bool gesehen = false;

private:
    QTimer wache_;
};

// Types `pfad` into the dialog's name field and confirms it; false when the
// dialog has no name field (it is then cancelled).
inline bool tippeUndBestaetige(QFileDialog& dialog, const QString& pfad) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
        dialog.reject();
        return false;
    }
    name->setText(pfad);
    // Through the public base: QFileDialog's own accept() still runs and
    // takes the typed name, as the Save button would.
    static_cast<QDialog&>(dialog).accept();
    return true;
}

}  // namespace kavoskop::test
