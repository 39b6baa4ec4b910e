#pragma once
// Constants shared by many source files: the seven named colours offered in
// colour pickers and a fixed 30-degree tilt. Every source file that includes
// this header gets its own copy (internal linkage), built when the library
// loads; the values never change, so the copies agree.
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

static const std::vector<std::string> k_colorNames = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"};

// k_colorNames' colours, entry for entry: 8-bit components over 255,
// alpha 1.
static const std::vector<glm::vec4> k_colorValues = {
    glm::vec4(200.0f, 10.0f, 10.0f, 255.0f) / 255.0f,  glm::vec4(215.0f, 120.0f, 60.0f, 255.0f) / 255.0f,
    glm::vec4(200.0f, 200.0f, 10.0f, 255.0f) / 255.0f, glm::vec4(40.0f, 160.0f, 40.0f, 255.0f) / 255.0f,
    glm::vec4(0.0f, 150.0f, 200.0f, 255.0f) / 255.0f,  glm::vec4(30.0f, 30.0f, 150.0f, 255.0f) / 255.0f,
    glm::vec4(140.0f, 80.0f, 215.0f, 255.0f) / 255.0f};

// 30 degrees about X, taking +Y towards -Z (column vectors, M p). The
// fourth column is all zero, not (0, 0, 0, 1): users take only its rotation.
static const glm::mat4 k_rotationX30(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.8660254f, -0.5f, 0.0f),
                                     glm::vec4(0.0f, 0.5f, 0.8660254f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));
static const glm::mat3 k_rotationX30Mat3(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.8660254f, -0.5f),
                                         glm::vec3(0.0f, 0.5f, 0.8660254f));
