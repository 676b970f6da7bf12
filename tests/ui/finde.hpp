#pragma once
// Finding the window's controls the way a user does: by their German text,
// among what is shown. A slider is found by the label in front of it.
#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>

namespace kavoskop::test {

// The shown widget of type W whose text is `text`; null if none is shown.
template <class W>
W* gezeigt(QWidget* wurzel, const QString& text) {
    for (W* w : wurzel->findChildren<W*>())
        if (w->text() == text && w->isVisible()) return w;
    return nullptr;
}

inline QAbstractButton* knopf(QWidget* wurzel, const QString& text) { return gezeigt<QAbstractButton>(wurzel, text); }
inline QLabel* textFeld(QWidget* wurzel, const QString& t) { return gezeigt<QLabel>(wurzel, t); }

// The slider right after the label `beschriftung` in its row; null if the
// label is not shown or no slider follows it.
inline QSlider* regler(QWidget* wurzel, const QString& beschriftung) {
    QLabel* l = textFeld(wurzel, beschriftung);
    if (!l || !l->parentWidget() || !l->parentWidget()->layout()) return nullptr;
    QLayout* reihe = l->parentWidget()->layout();
    const int i = reihe->indexOf(l);
    QLayoutItem* naechstes = i >= 0 ? reihe->itemAt(i + 1) : nullptr;
    return naechstes ? qobject_cast<QSlider*>(naechstes->widget()) : nullptr;
}

// The visible entries of a pull-down button's menu, in order.
inline QStringList eintraege(QAbstractButton* k) {
    QStringList titel;
    auto* p = qobject_cast<QPushButton*>(k);
    if (!p || !p->menu()) return titel;
    for (QAction* a : p->menu()->actions())
        if (a->isVisible() && !a->isSeparator()) titel << a->text();
    return titel;
}

inline QAction* eintrag(QAbstractButton* k, const QString& titel) {
    auto* p = qobject_cast<QPushButton*>(k);
    if (!p || !p->menu()) return nullptr;
    for (QAction* a : p->menu()->actions())
        if (a->text() == titel && a->isVisible()) return a;
    return nullptr;
}

}  // namespace kavoskop::test
