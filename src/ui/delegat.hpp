#pragma once
// The application delegate: builds the menus and the main window, decides
// between an interactive and an automated run, opens files and folders handed
// to the program, and answers the menu commands.
#include <QMainWindow>
#include <QObject>

#include <memory>
#include <string>
#include <vector>



namespace kavoskop {

class Befehle;
class Inhalt;
class Modell;

class Delegat : public QObject {
    Q_OBJECT

public:
    explicit Delegat(Modell& modell);
    ~Delegat() override;

    // Menus and the main window (before the event loop handles input); the
    // window's dialogs answer the model's file questions.
    void vorStart();
    // Files or folders handed to the program: the first one is opened.
    void oeffne(const std::vector<std::string>& pfade);

    // The main window; null before vorStart(). Kept when closed.
    QMainWindow* fenster() const { return fenster_.get(); }
    // The window's content; null before vorStart().
    Inhalt* inhalt() const { return inhalt_; }
    // The commands that menus and panel share; null before vorStart().
    Befehle* befehle() const { return befehle_; }

public slots:
    void ueber();
    void hinweis();
    void kaffee();
    void ordnerOeffnen();
    void bildExportieren();

private:
    void baueMenues();
    void baueFenster();
    void sichereRahmen();
    // Asked when the window is about to close: while a job that can be stopped
    // runs, the user chooses between stopping it (and ending the program) and
    // working on; true when the window may close.
    bool darfSchliessen();

    Modell& modell_;
    std::unique_ptr<QMainWindow> fenster_;
    Befehle* befehle_ = nullptr;
    Inhalt* inhalt_ = nullptr;
};

// Qt's own texts (file dialogs, standard buttons, context menus) in German,
// whatever the system's language: every text of the program is German.
void sprichDeutsch();

// The window frame is kept in QSettings under this autosave name.
inline constexpr const char* rahmenName = "Kavoskop 1.3";

}  // namespace kavoskop
