#pragma once
// The content of the main window: the start screen, or the view over the
// control block; the overlay of a running job; the outline of a drag over
// the window; the message box for `meldung` and the usage notice sheet.
// Every change notification of the model re-reads it.
#include <functional>

#include <QWidget>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace kavoskop {

class Befehle;
class Drehrad;
class Hinweisblatt;
class Modell;
class Steuerblock;

// Builds the image view for the model (the GPU view or the CPU planes,
// whichever `metal` says, also when it changes).
QWidget* baueAnsicht(Modell& modell, QWidget* eltern);

// The box of a running job: its text, a spinner for region growing or else
// a progress bar, the OneDrive line while a volume loads, and "Abbrechen"
// for a job that can be stopped (greyed once pressed, until the job ends).
class Arbeitsanzeige : public QWidget {
public:
    Arbeitsanzeige(Modell& modell, QWidget* eltern);
    void folge(const Modell& m);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* text_;
    Drehrad* drehrad_;
    QProgressBar* balken_;
    QLabel* onedrive_;
    QPushButton* abbrechen_;
};

class Inhalt : public QWidget {
public:
    Inhalt(Modell& modell, Befehle& befehle, QWidget* eltern = nullptr);
    ~Inhalt() override;

    // Re-reads the model. Connected to `Modell::geaendert`.
    void folge();

    // True while a drag with files hovers over the window.
    bool ziel() const { return ziel_; }

    // How long "Gespeichert: name" stays after a file is written.
    static constexpr int gespeichertMs = 4000;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    QWidget* baueStartseite();
    void setzeZiel(bool ziel);
    void platziereUeberlagerungen();
    void folgeMeldung();
    void folgeHinweis();
    void zeigeGespeichert(const QString& pfad);

    Modell& modell_;
    Befehle& befehle_;

    QStackedLayout* seiten_;
    QWidget* leer_;         // the first load: nothing but the overlay
    QWidget* startseite_;
    QWidget* hauptseite_;   // view over the control block
    QWidget* ansicht_;      // follows `metal` itself (the GPU view or the planes)
    Steuerblock* steuerblock_;
    Arbeitsanzeige* arbeit_;
    QWidget* rahmen_;       // drop outline
    QLabel* gespeichert_;   // "Gespeichert: name" after a file is written
    QTimer* gespeichertUhr_;
    bool ziel_ = false;

    QMessageBox* meldungsBox_ = nullptr;
    bool schliesseMeldung_ = false;
    Hinweisblatt* hinweis_ = nullptr;
};

}  // namespace kavoskop
