// The README's pictures: the welcome screen, a question, the completion
// screen, drawn by the program's core with fixed facts and answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace callwright::pictures {

// Each picture's file name with its SVG text.
std::vector<std::pair<std::string, std::string>> readmePictures();

}  // namespace callwright::pictures
