/*
 * Both functions return a new matrix with the motion multiplied on the left; the input stays
 * unchanged.
 */
#include "scan_lage.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kavoskop {

glm::mat4 verschobeneLage(const glm::mat4& matrix, glm::vec3 versatz) {
    return glm::translate(glm::mat4(1.0f), versatz) * matrix;
}

glm::mat4 gedrehteLage(const glm::mat4& matrix, glm::vec3 achse, float winkel, glm::vec3 um) {
    const float s = std::sin(winkel / 2.0f);
    const glm::quat q(std::cos(winkel / 2.0f), achse.x * s, achse.y * s, achse.z * s);  // (w, x, y, z)
    // Applied right to left: um goes to the origin, the turn follows, then back, so um stays
    // fixed.
    const glm::mat4 k = glm::translate(glm::mat4(1.0f), um) * glm::mat4_cast(q) * glm::translate(glm::mat4(1.0f), -um);
    return k * matrix;
}

}  // namespace kavoskop
