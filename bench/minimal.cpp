// The smallest C++ program that waits at a terminal, for the memory baseline.
#include <iostream>
#include <string>

int main() {
  std::string line;
  std::getline(std::cin, line);
  std::cout << line.size() << '\n';
}
