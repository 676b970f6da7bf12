// The delegate's window, its saved frame, its menus, and files handed to the program.
#include <chrono>
#include <thread>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

#include "ui/delegat.hpp"
#include "model/modell.hpp"
#include "serie.hpp"
#include "testhilfen.hpp"

namespace kavoskop {
namespace {

// Two delegates take turns on one model: the first checks the default size and leaves a changed
// frame behind, the second must come up with it. The saved group is cleared first, because a frame
// left by an earlier run would replace the default of 1500 x 960.
TEST(Fenster, ErsterStartGespeicherterRahmenUndMenues) {
    QSettings("Kavoskop", "Kavoskop").remove("Fenster");
    Modell modell(Befehlszeile({"kavoskop"}));
    {
        Delegat d(modell);
        d.vorStart();
        QMainWindow* w = d.fenster();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), "Kavoskop");
        EXPECT_EQ(w->centralWidget()->size(), QSize(1500, 960));
        EXPECT_EQ(w->centralWidget()->minimumSize(), QSize(1240, 700));
        QStringList menues;
        for (QAction* a : w->menuBar()->actions()) menues << a->text();
        EXPECT_EQ(menues, (QStringList{"Kavoskop", "Ablage", "Fenster"}));

        // Differs from the default in both directions, so a second start that merely used the
        // default would fail the check below.
        w->resize(1300, 800);
        w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(d.fenster(), w) << "kept when closed";
    }
    // The next start restores the frame the user left.
    Delegat d(modell);
    d.vorStart();
    EXPECT_EQ(d.fenster()->size(), QSize(1300, 800));
    // Smaller than the minimum content is refused.
    d.fenster()->resize(200, 200);
    // Measured on the central widget, which carries the minimum size; the window itself also holds
    // the menu bar.
    EXPECT_GE(d.fenster()->centralWidget()->width(), 1240);
    EXPECT_GE(d.fenster()->centralWidget()->height(), 700);
    d.fenster()->close();
}

TEST(Fenster, VonMehrerenUebergebenenPfadenWirdDerErsteGeoeffnet) {
    const test::TempOrdner ordner;
    test::Serie erste;
    erste.wert = [](int64_t, int64_t, int64_t z) { return static_cast<int16_t>(z); };
    // The copy differs only in its slice count, 21 instead of 30, so nz tells afterwards which
    // folder was loaded. The third path is never created.
    test::Serie zweite = erste;
    zweite.nz = 21;
    test::schreibeSerie(erste, ordner / "erste");
    test::schreibeSerie(zweite, ordner / "zweite");

    Modell modell(Befehlszeile({"kavoskop"}));
    Delegat d(modell);
    d.oeffne({});
    EXPECT_FALSE(modell.laedt());
    d.oeffne({(ordner / "erste").string(), (ordner / "zweite").string(), (ordner / "dritte").string()});
    EXPECT_TRUE(modell.laedt());
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Loading finishes through the event loop, so events must be processed while waiting. After 30
    // seconds the loop gives up and the check for a volume fails.
    while (modell.laedt() && std::chrono::steady_clock::now() < ende) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(modell.vol());
    EXPECT_EQ(modell.vol()->nz, 30);
}

}  // namespace
}  // namespace kavoskop
