#pragma once
// Building a volume from a folder of DICOM files (or one file of it).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fortschritt.hpp"
#include "schicht.hpp"
#include "volumen.hpp"

namespace kavoskop {

// Loads the acquisition in the folder `pfad`, or the one that the file `pfad`
// belongs to. `fortschritt` receives the fraction done (0 to 1) from worker
// threads, possibly from several at once and not strictly increasing; it may
// be empty. Throws DicomFehler with the message for the user.
std::shared_ptr<Volumen> ladeVolumen(const std::filesystem::path& pfad, const Fortschritt& fortschritt);

// Orders and checks the records of one acquisition (non-empty) and converts
// them into a volume; `hinweise` are the notices gathered so far. Each
// record's pixel bytes are released as soon as its slice is converted.
// Throws DicomFehler.
std::shared_ptr<Volumen> baue(std::vector<Schicht> schichten, std::vector<std::string> hinweise,
                              const Fortschritt& fortschritt);

}  // namespace kavoskop
