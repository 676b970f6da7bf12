#include "dekodierung.hpp"

// Placeholder until the decoder lands: refuses every stream.
namespace kavoskop {
std::optional<std::vector<uint8_t>> dekodiereRLE(std::span<const uint8_t>, int64_t, int64_t, int) {
    return std::nullopt;
}
}  // namespace kavoskop
