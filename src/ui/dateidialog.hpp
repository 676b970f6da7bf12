#pragma once
// The modal file dialogs that answer the model's file questions.
#include <filesystem>
#include <optional>

#include "model/dateiwahl.hpp"

class QWidget;

namespace kavoskop {

// Shows the dialog for `frage` over `eltern`; absent when the user cancels or
// chooses nothing.
std::optional<std::filesystem::path> zeigeDateidialog(const Dateifrage& frage, QWidget* eltern);

}  // namespace kavoskop
