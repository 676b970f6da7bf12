/*
 * Keeps a copy of the argument list and answers questions about switches, their values and plain
 * paths. merkeProzess has to run before ausProzess if the raw bytes are to be used. Lookups by
 * name scan from index 1, so the program path never matches, and the list readers build on wert,
 * teile and the number readers. pfade and schalter instead share one walk that asks the switch
 * table which arguments are values.
 */
#include "model/befehlszeile.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <QCoreApplication>
#include <QStringList>

#include "render/pfad.hpp"

namespace kavoskop {

namespace {

// Qt sets the process locale from the environment, so a plain strtod would
// expect a decimal comma under a German locale; the switches always use a point.
locale_t cLocale() {
    // Created once and kept for the life of the process; passing it to each conversion leaves the
    // process locale alone.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

template <class T, class Lies>
std::optional<T> lies(std::string_view text, Lies lies) {
    // strtod would skip leading blanks; a piece " 2" must not read.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // The C functions need a terminating zero, which a string_view does not guarantee.
    const std::string kopie(text);
    char* ende = nullptr;
    const T wert = lies(kopie.c_str(), &ende, cLocale());
    // The whole text must be consumed: "12mm" stops at the m and "1,5" at the comma, so both are
    // refused.
    if (ende != kopie.c_str() + kopie.size()) return std::nullopt;
    return wert;
}

}  // namespace

namespace {
// The optional tells "never recorded" apart from a recorded list that is empty.
std::optional<std::vector<std::string>>& prozessArgumente() {
    static std::optional<std::vector<std::string>> argumente;
    return argumente;
}
}  // namespace

void Befehlszeile::merkeProzess(int argc, const char* const* argv) {
    prozessArgumente() = std::vector<std::string>(argv, argv + argc);
}

Befehlszeile Befehlszeile::ausProzess() {
    if (prozessArgumente()) return Befehlszeile(*prozessArgumente());
    std::vector<std::string> liste;
    for (const QString& a : QCoreApplication::arguments()) liste.push_back(pfadAus(a).native());
    return Befehlszeile(std::move(liste));
}

bool Befehlszeile::hat(std::string_view name) const {
    // The size check comes first because begin() + 1 would be invalid on an empty list.
    return argumente_.size() > 1 && std::find(argumente_.begin() + 1, argumente_.end(), name) != argumente_.end();
}

std::optional<std::string> Befehlszeile::wert(std::string_view name) const {
    if (argumente_.empty()) return std::nullopt;
    const auto it = std::find(argumente_.begin() + 1, argumente_.end(), name);
    if (it == argumente_.end() || it + 1 == argumente_.end()) return std::nullopt;
    // Returned even when it starts with "-", so a value such as "-5,0,3" works.
    return *(it + 1);
}

std::optional<std::vector<double>> Befehlszeile::zahlen(std::string_view name, std::size_t anzahl) const {
    const auto text = wert(name);
    if (!text) return std::nullopt;
    std::vector<double> liste;
    for (std::string_view stueck : teile(*text, ','))
        if (const auto z = liesZahl(stueck)) liste.push_back(*z);
    // Counted after dropping: with anzahl 3, "1,,2,x,3" passes as 1, 2, 3.
    if (liste.size() != anzahl) return std::nullopt;
    // liesZahl accepts "inf" and "nan", so they are screened out here.
    if (!std::all_of(liste.begin(), liste.end(), [](double z) { return std::isfinite(z); })) return std::nullopt;
    return liste;
}

std::optional<std::vector<glm::vec3>> Befehlszeile::punktliste(std::string_view name) const {
    const auto text = wert(name);
    if (!text) return std::nullopt;
    const auto gruppen = teile(*text, ';');
    if (gruppen.size() < 3 || gruppen.size() > 8) return std::nullopt;
    std::vector<glm::vec3> punkte;
    for (std::string_view gruppe : gruppen) {
        std::vector<float> z;
        for (std::string_view stueck : teile(gruppe, ','))
            if (const auto f = liesFloat(stueck)) z.push_back(*f);
        // One bad group rejects the whole list; 1e39 also fails, since it reads as infinity in a
        // float.
        if (z.size() != 3 || !std::all_of(z.begin(), z.end(), [](float f) { return std::isfinite(f); }))
            return std::nullopt;
        punkte.emplace_back(z[0], z[1], z[2]);
    }
    return punkte;
}

namespace {

// Walks the arguments after the program path: `schalter` for each argument
// that starts with "-" (a known switch taking a value takes the next
// argument with it), `pfad` for every other non-empty one.
template <class Schalter, class Pfad>
void durchlaufe(const std::vector<std::string>& argumente, Schalter schalter, Pfad pfad) {
    for (std::size_t i = 1; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (a.starts_with("-")) {
            schalter(a);
            // Null for an unknown switch, so the argument after it is judged on its own and may
            // count as a path.
            const auto* eintrag = findeSchalter(a);
            if (eintrag && eintrag->art != Wertart::keiner) ++i;  // skip its value
        } else if (!a.empty()) {
            pfad(a);
        }
    }
}

}  // namespace

std::vector<std::string> Befehlszeile::pfade() const {
    std::vector<std::string> liste;
    durchlaufe(argumente_, [](const std::string&) {}, [&](const std::string& a) { liste.push_back(a); });
    return liste;
}

std::vector<std::string> Befehlszeile::schalter() const {
    std::vector<std::string> liste;
    durchlaufe(argumente_, [&](const std::string& a) { liste.push_back(a); }, [](const std::string&) {});
    return liste;
}

int64_t anteil(int64_t n, double prozent) {
    // NaN must go first: clamp would pass it on, and converting it to an integer is undefined.
    if (n <= 0 || std::isnan(prozent)) return 0;
    const double p = std::clamp(prozent, 0.0, 100.0) / 100.0;
    const auto i = static_cast<int64_t>(p * static_cast<double>(n));  // truncates toward zero
    // 100 percent of n = 200 gives 200, one past the last index, and becomes 199.
    return std::clamp<int64_t>(i, 0, n - 1);
}

std::optional<double> liesZahl(std::string_view text) { return lies<double>(text, strtod_l); }

std::optional<float> liesFloat(std::string_view text) { return lies<float>(text, strtof_l); }

std::optional<int64_t> liesGanzzahl(std::string_view text) {
    // from_chars takes a minus but no plus, so one plus is removed; "+-5" keeps its plus and
    // fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return wert;
}

std::vector<std::string_view> teile(std::string_view text, char trenner) {
    // The pieces point into the caller's text, which must outlive them.
    std::vector<std::string_view> stuecke;
    std::size_t anfang = 0;
    // With "1,,2" the start moves 0, 2, 3, then 5, which ends the loop; the empty piece at 2 is
    // dropped.
    while (anfang <= text.size()) {
        std::size_t ende = text.find(trenner, anfang);
        if (ende == std::string_view::npos) ende = text.size();
        if (ende > anfang) stuecke.push_back(text.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    return stuecke;
}

}  // namespace kavoskop
