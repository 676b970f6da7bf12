#pragma once
// Shared by the decoder tests: source slices, the external codecs (DCMTK,
// GDCM) and the pydicom script that unpacks what they write.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kavoskop::test {

std::vector<uint8_t> liesDatei(const std::filesystem::path& pfad);

// Runs a shell command (its output goes to the test log); true on status 0.
bool fuehreAus(const std::string& befehl);
// Runs independent shell commands, two at a time; true when all succeed.
bool fuehreAus(const std::vector<std::string>& befehle, const std::filesystem::path& ordner);

// Runs tests/dicom/dekoder_fixtures.py with the given jobs in one call, e.g.
// {{"fragmente", datei, ziel}, {"pixel", datei, ziel}}.
bool fixtures(const std::vector<std::vector<std::string>>& jobs);

// The little-endian samples of a CT-like slice: air, soft tissue, a bone
// ring and noise, plus rows with the extremes of the range and neighbours
// 2^(gespeichert-1) apart (the largest difference a predictor can see).
std::vector<uint8_t> ctPixel(int bits, int gespeichert, bool vorzeichen, int breite, int hoehe, unsigned saat);

// Writes those samples as an uncompressed file (Explicit VR Little Endian)
// and returns them.
std::vector<uint8_t> schreibeQuelle(const std::filesystem::path& pfad, int bits, int gespeichert, bool vorzeichen,
                                    int breite, int hoehe, unsigned saat);

// Little-endian 16-bit samples of a byte buffer.
std::vector<uint16_t> alsSamples(std::span<const uint8_t> bytes);

}  // namespace kavoskop::test
