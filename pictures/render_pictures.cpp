// Writes the README's pictures into the folder given (this one by default).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pictures/pictures.hpp"

int main(int argc, char** argv) {
  std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  for (const auto& [name, svg] : callwright::pictures::readmePictures()) {
    std::ofstream(folder / name, std::ios::binary) << svg;
    std::printf("%s\n", (folder / name).c_str());
  }
}
