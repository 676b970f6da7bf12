#pragma once
// Answers the model's file questions directly, as the window's dialogs would,
// and keeps every question asked.
#include <filesystem>
#include <optional>
#include <vector>

#include "model/dateiwahl.hpp"
#include "model/modell.hpp"

namespace kavoskop::test {

struct DateiAntwort {
    std::vector<Dateifrage> fragen;
    std::optional<std::filesystem::path> antwort;  // absent: cancelled

    explicit DateiAntwort(Modell& modell) {
        modell.setzeDateiwahl([this](const Dateifrage& frage) {
            fragen.push_back(frage);
            return antwort;
        });
    }
};

}  // namespace kavoskop::test
