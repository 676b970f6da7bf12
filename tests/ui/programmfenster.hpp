#pragma once
// The program's window as the delegate builds it, for a model with the given
// command line and, as the program hands it in, the GPU renderer unless
// "--ohne-metal"; the model's file questions are answered by the test.
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "dateiantwort.hpp"
#include "model/modell.hpp"
#include "render/zeichner.hpp"
#include "ui/delegat.hpp"
#include "ui/inhalt.hpp"

namespace kavoskop::test {

struct Programmfenster {
    Modell modell;
    Delegat delegat;
    std::optional<DateiAntwort> antwort;

    // `hinweis`: leave the usage notice as the settings say (else closed).
    explicit Programmfenster(std::vector<std::string> argumente = {"kavoskop"}, bool hinweis = false)
        : modell(Befehlszeile(std::move(argumente))), delegat(modell) {
        if (!hinweis) modell.setzeHinweisOffen(false);
        if (!modell.argumente().hat("--ohne-metal")) modell.setzeGrafik(Zeichner::shared());
        delegat.vorStart();
        antwort.emplace(modell);
    }
    ~Programmfenster() {
        if (delegat.fenster()) delegat.fenster()->hide();
    }

    QWidget* inhalt() const { return delegat.fenster()->centralWidget(); }
};

}  // namespace kavoskop::test
