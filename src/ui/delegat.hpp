#pragma once
// The application delegate: builds the menus and the main window, decides
// between an interactive and an automated run, opens files and folders handed
// to the program, and answers the menu commands.
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QMainWindow;

namespace kavoskop {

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

    Modell& modell_;
    std::unique_ptr<QMainWindow> fenster_;
};

// The window frame is kept in QSettings under this autosave name.
inline constexpr const char* rahmenName = "Kavoskop 1.3";

}  // namespace kavoskop
