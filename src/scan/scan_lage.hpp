#pragma once
// Hand adjustments of the scan placement: both act in the volume frame,
// after the current placement (a point p lies at (matrix * (p, 1)).xyz).
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kavoskop {

// T(versatz) * matrix: the placed scan moves by `versatz` mm.
glm::mat4 verschobeneLage(const glm::mat4& matrix, glm::vec3 versatz);

// T(um) * R * T(-um) * matrix, R the turn by `winkel` radians about the unit
// axis `achse` from the quaternion (achse * sin(winkel / 2), cos(winkel / 2)):
// the placed scan turns about the point `um` of the volume frame.
glm::mat4 gedrehteLage(const glm::mat4& matrix, glm::vec3 achse, float winkel, glm::vec3 um);

}  // namespace kavoskop
