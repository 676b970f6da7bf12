#pragma once
// Working the program's modal dialogs as a user does: the real file dialog
// gets a name typed into its name field and Return; Qt's question gets a
// click on "Ja" or "Nein"; Escape closes a dialog. A command that opens a
// dialog does not return until the dialog closes, so each step runs from a
// timer: it waits for its dialog to be the active modal window, and the next
// step is already waiting before this one acts (its action may open the next
// dialog and wait inside it).
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kavoskop::test {

class Dialogbediener {
public:
    struct Schritt {
        const char* was;
        std::function<QWidget*()> finde;        // the dialog to act on, or null while it is not there
        std::function<void(QWidget*)> tue;
    };

    // Type `name` into the file dialog's name field and press Return.
    // `ordner`, if given, receives the folder the dialog shows at that moment.
    Dialogbediener& tippe(const QString& name, QString* ordner = nullptr) {
        schritte_.push_back({"Dateidialog", aktiv<QFileDialog>, [name, ordner](QWidget* w) {
                                 auto* dialog = static_cast<QFileDialog*>(w);
                                 if (ordner) *ordner = dialog->directory().absolutePath();
                                 auto* feld = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                 ASSERT_TRUE(feld);
                                 feld->setFocus();
                                 feld->selectAll();
                                 QTest::keyClick(feld, Qt::Key_Backspace);
                                 QTest::keyClicks(feld, name);
                                 // The completion list, if it opened, closes as with Escape.
                                 if (feld->completer() && feld->completer()->popup())
                                     feld->completer()->popup()->hide();
                                 QTest::keyClick(feld, Qt::Key_Return);
                             }});
        return *this;
    }

    // Answer Qt's question with the button `antwort` ("Ja", "Nein"); its text
    // goes to `frage`.
    Dialogbediener& antworte(const QString& antwort, QString* frage = nullptr) {
        schritte_.push_back({"Frage", aktiv<QMessageBox>, [antwort, frage](QWidget* w) {
                                 auto* box = static_cast<QMessageBox*>(w);
                                 if (frage) *frage = box->text();
                                 for (QAbstractButton* k : box->buttons())
                                     if (k->text().remove(QLatin1Char('&')) == antwort) {
                                         QTest::mouseClick(k, Qt::LeftButton);
                                         return;
                                     }
                                 ADD_FAILURE() << "no button " << antwort.toStdString();
                                 box->reject();
                             }});
        return *this;
    }

    // Escape in the file dialog; `offen` tells whether it was still there.
    Dialogbediener& schliesse(bool* offen = nullptr) {
        schritte_.push_back({"Dateidialog", aktiv<QFileDialog>, [offen](QWidget* w) {
                                 if (offen) *offen = w->isVisible();
                                 QTest::keyClick(w, Qt::Key_Escape);
                             }});
        return *this;
    }

    // Runs `befehl`, which opens the first dialog, and works through the
    // steps. A dialog that does not come in time fails the test, and every
    // modal window left is closed so the command returns.
    void fuehreAus(const std::function<void()>& befehl) {
        naechster_ = 0;
        frist_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        warteAuf(0);
        befehl();
        // Steps still waiting after the command returned will not find their dialog.
        QTest::qWait(50);
        EXPECT_EQ(naechster_, schritte_.size()) << "a dialog did not come: " << fehlt();
        schritte_.clear();
        ++lauf_;
    }

private:
    template <class D>
    static QWidget* aktiv() {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        return d && d->isVisible() ? d : nullptr;
    }

    const char* fehlt() const { return naechster_ < schritte_.size() ? schritte_[naechster_].was : "-"; }

    void warteAuf(std::size_t i) {
        const int lauf = lauf_;
        QTimer::singleShot(20, &kontext_, [this, i, lauf] {
            if (lauf != lauf_ || i >= schritte_.size()) return;
            QWidget* dialog = schritte_[i].finde();
            if (!dialog) {
                // Too late: close whatever is open, until the command returns.
                if (std::chrono::steady_clock::now() >= frist_) {
                    if (QWidget* offen = QApplication::activeModalWidget()) {
                        ADD_FAILURE() << "waited in vain for: " << schritte_[i].was;
                        offen->close();
                    }
                }
                warteAuf(i);
                return;
            }
            naechster_ = i + 1;
            warteAuf(i + 1);
            schritte_[i].tue(dialog);
        });
    }

    QObject kontext_;  // waiting steps end with the helper
    std::vector<Schritt> schritte_;
    std::size_t naechster_ = 0;
    int lauf_ = 0;
    std::chrono::steady_clock::time_point frist_;
};

}  // namespace kavoskop::test
