#pragma once
// Small widgets the control panel is built from.
#include <QAction>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QTimer;

namespace kavoskop {

// Colours of the dark panel.
inline QColor primaerFarbe() { return QColor(255, 255, 255, 230); }
inline QColor sekundaerFarbe() { return QColor(255, 255, 255, 140); }
// Sets the text colour of a label (all colour groups, so a disabled block
// greys it the usual way through the style).
void setzeTextfarbe(QWidget* w, const QColor& farbe);

// A push button that shows and triggers a QAction: text, enabled state and,
// for a checkable action, the checked state follow the action; a click
// triggers it. Menus and buttons that do the same thing share the action.
class AktionsKnopf : public QPushButton {
public:
    explicit AktionsKnopf(QAction* aktion, QWidget* eltern = nullptr);

private:
    void folge();
    QAction* aktion_;
};

// A working mode's toggle ("Messen", "Punkte setzen", …) shown as a push
// button. Checked, it is filled with the palette's accent colour (Highlight)
// and its text takes the contrasting colour, whoever switched it on: the
// user or the program.
class Modusknopf : public QPushButton {
public:
    explicit Modusknopf(const QString& text, QWidget* eltern = nullptr);

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void faerbe();
    bool faerbt_ = false;
};

// One line of hint text that is cut with "…" where its space is too narrow
// (the whole text is then its tooltip). Its size hint is the whole text.
class Hinweistext : public QLabel {
public:
    explicit Hinweistext(QWidget* eltern = nullptr);
    void setzeText(const QString& text);
    const QString& ganzerText() const { return text_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void kuerze();
    QString text_;
};

// A button that looks like a web link (flat, link colour, hand cursor).
class Verweis : public QPushButton {
public:
    explicit Verweis(const QString& text, QWidget* eltern = nullptr);
};

// Two joined buttons of which exactly one is chosen ("Oberfläche" /
// "Projektion"); sized to their texts. `gewaehlt(zweites)` is sent only when
// the user chooses, never by `setzeZweites`.
class Zweiteilung : public QWidget {
    Q_OBJECT

public:
    Zweiteilung(const QString& erstes, const QString& zweites, QWidget* eltern = nullptr);
    void setzeZweites(bool zweites);
    bool zweites() const;
    // The tooltips of the two halves.
    void setzeTipps(const QString& erstes, const QString& zweites);

signals:
    void gewaehlt(bool zweites);

private:
    QPushButton* erstes_;
    QPushButton* zweites_;
};

// A small indeterminate busy indicator: a ring of strokes that turns while
// the widget is shown.
class Drehrad : public QWidget {
public:
    explicit Drehrad(QWidget* eltern = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* takt_;
    int schritt_ = 0;
};

}  // namespace kavoskop
