#pragma once
// Wheel handling shared by both plane views.
#include <cmath>
#include <cstdint>

#include <QWheelEvent>

namespace kavoskop {

// Steps of a wheel event: a touchpad's pixel deltas (points) divided by 6,
// otherwise one step per wheel notch (120 eighths of a degree).
inline double radSchritte(const QWheelEvent& e) {
    if (!e.pixelDelta().isNull()) return e.pixelDelta().y() / 6.0;
    return e.angleDelta().y() / 120.0;
}

// Adds `t` to `rest`, takes the whole part (toward zero) out and returns it:
// small touchpad movements add up to whole slices.
inline int64_t ganzeSchritte(double& rest, double t) {
    t += rest;
    const double n = std::trunc(t);
    rest = t - n;
    return static_cast<int64_t>(n);
}

}  // namespace kavoskop
