#pragma once
// The outcome of a model command and the completion that receives it.
//
// A command ends in one of three ways: with its value (and perhaps a notice
// for the user, e.g. that a coarser grid was used), with the German message
// of a failure, or without either (the user stopped it, or the volume or scan
// it belonged to was replaced meanwhile). Who started the command decides what
// to do with it: the automation prints it; the window shows a failure or a
// notice in `meldung`.
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include <QString>

namespace kavoskop {

// The German message of a failed command.
struct Fehlschlag {
    QString text;
};

// A command that ended without a value and without a message.
struct OhneErgebnis {};

template <class T>
class Ausgang {
public:
    Ausgang(T wert, std::optional<QString> hinweis = std::nullopt)
        : inhalt_(std::move(wert)), hinweis_(std::move(hinweis)) {}
    Ausgang(Fehlschlag fehler) : inhalt_(std::move(fehler)) {}
    Ausgang(OhneErgebnis) : inhalt_(OhneErgebnis{}) {}

    bool gelungen() const { return std::holds_alternative<T>(inhalt_); }
    // The value; null unless the command succeeded.
    const T* wert() const { return std::get_if<T>(&inhalt_); }
    // The failure's message; absent unless the command failed.
    std::optional<QString> fehler() const {
        if (const auto* f = std::get_if<Fehlschlag>(&inhalt_)) return f->text;
        return std::nullopt;
    }
    // A notice that goes with a success.
    const std::optional<QString>& hinweis() const { return hinweis_; }
    // What the window shows for it: the failure's message, else the notice.
    std::optional<QString> meldung() const {
        if (auto f = fehler()) return f;
        return hinweis_;
    }

private:
    std::variant<T, Fehlschlag, OhneErgebnis> inhalt_;
    std::optional<QString> hinweis_;
};

// What a command calls once when it has ended (a command that refuses to start
// calls nothing). Built from either
//   - a receiver of the outcome: the caller reports it itself; or
//   - a plain callback, or nothing (the window's form): the model shows a
//     failure or a notice in `meldung`, then runs the callback.
template <class T>
class Abschluss {
public:
    Abschluss() = default;
    template <class F>
        requires std::invocable<F&, Ausgang<T>>
    Abschluss(F empfaenger) : empfaenger_(std::move(empfaenger)) {}
    template <class F>
        requires(std::invocable<F&> && !std::invocable<F&, Ausgang<T>>)
    Abschluss(F danach) : danach_(std::move(danach)) {}

    // Neither a receiver nor a callback: the window's form without more.
    bool leer() const { return !empfaenger_ && !danach_; }

    // A receiver takes the outcome as it is; otherwise `melde` gets its
    // message, if any, before the callback runs.
    template <class Melde>
    void operator()(Ausgang<T> ausgang, Melde&& melde) {
        if (empfaenger_) {
            empfaenger_(std::move(ausgang));
            return;
        }
        if (auto text = ausgang.meldung()) melde(std::move(*text));
        if (danach_) danach_();
    }

private:
    std::function<void(Ausgang<T>)> empfaenger_;
    std::function<void()> danach_;
};

}  // namespace kavoskop
