#pragma once
// Fixed numbers of the 3-D camera, the turns and the view insets that the
// renderer, the views, the model, the film and the command line share. Images
// and films are compared byte for byte, so each value stays exactly as it is.
#include <numbers>

namespace kavoskop {

// π as the float arithmetic of circles and of turns in the planes uses it:
// one float step below std::numbers::pi_v<float>. The drawn circles and the
// turned scan depend on this exact value.
inline constexpr float piFloat = 3.1415925f;
// A full turn in radians, for the turning film.
inline constexpr double vollerKreis = 2 * std::numbers::pi;
// Radians per degree, for angles given in degrees.
inline constexpr double grad = std::numbers::pi / 180.0;

// Camera pitch (nick) is held within ±nickGrenze radians, just short of
// looking straight down or up.
inline constexpr double nickGrenze = 1.5;
// Zoom set with the mouse wheel stays within these limits; each wheel step
// multiplies it by exp(zoomJeRadschritt).
inline constexpr double zoomMin = 0.6;
inline constexpr double zoomMax = 8.0;
inline constexpr double zoomJeRadschritt = 0.04;
// The renderer and the 3-D click use at least this zoom, whatever is set.
inline constexpr double zoomUntergrenze = 0.2;
// The camera a 3-D view starts from: the volume's after every load, the
// scan-alone view's from the start and after every scan load (yaw 0). At
// zoom 1 the whole box fits the field at every angle.
inline constexpr double startNick = 0.25;
inline constexpr double startZoom = 1.0;

// Free border around the fields and the gap between them, in points: the
// GPU view, the image of the window's fields ("--ansicht", at twice the
// view's border and gap) and the CPU row of three planes (border and gap alike).
inline constexpr double ansichtRand = 16;
inline constexpr double ansichtAbstand = 14;
inline constexpr double ansichtsbildRand = 2 * ansichtRand;
inline constexpr double ansichtsbildAbstand = 2 * ansichtAbstand;
// The size of that image in pixels.
inline constexpr int ansichtsbildBreite = 2800;
inline constexpr int ansichtsbildHoehe = 1560;
inline constexpr double reiheRand = 18;

}  // namespace kavoskop
