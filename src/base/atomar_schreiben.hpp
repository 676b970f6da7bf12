#pragma once
// Whole-file writes that never leave a half-written file behind: readers see
// either the earlier file or the complete new one.
#include <cstddef>
#include <filesystem>
#include <span>
#include <system_error>

namespace kavoskop {

// Writes `daten` to `nach` through a hidden temporary file in the same folder
// (write, fsync, rename over the target; see Ersatzdatei for the temporary
// file, its lock and the clean-up of leftovers). An existing target keeps its
// permission bits. On failure the temporary file is removed, an earlier file
// at `nach` stays untouched, and std::system_error is thrown: code() holds the
// errno of the failed step (systemGrund gives the user's text for it).
void schreibeAtomar(const std::filesystem::path& nach, std::span<const std::byte> daten);

}  // namespace kavoskop
