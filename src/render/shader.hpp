#pragma once
// The viewer's one shader program (GLSL 330 core). One text holds the six
// entry points vs/fs (volume fields: planes, iso-surface, maximum
// projection), vsNetz/fsNetz (scan mesh) and vsFlach/fsFlach (flat overlays);
// each stage is compiled from the text with `#define KAVOSKOP_<name>` in
// front, which selects its function and makes it main().
//
// Uniform blocks (std140), bound to the points the renderer uses:
//   U  (binding 0, 160 bytes): named values of a volume field, as RecordU
//   UF (binding 1,  32 bytes): vec4 groesse, farbe
//   UN (binding 2, 144 bytes): named values of the mesh pass, as RecordUN
// Samplers: `volumen` on texture unit 0, `maske` on unit 1, the block maxima
// `bloecke` and `maskenBloecke` on units 2 and 3, and `grundstufe` (the
// volume again, level 0 without mipmaps) on unit 4.
#include <string>
#include <string_view>

namespace kavoskop {

std::string_view shaderQuelle();

// The source of one stage: "#version 330 core", the selecting define, then
// `quelle` (the program text, or a replacement in tests).
std::string shaderStufe(std::string_view quelle, std::string_view einstieg);

inline constexpr int bindungU = 0;
inline constexpr int bindungUF = 1;
inline constexpr int bindungUN = 2;

}  // namespace kavoskop
