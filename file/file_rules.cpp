// What every system's file seam says alike.
#include "file/file.hpp"

namespace callwright::file {

std::string_view refusalWords(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      break;
    case Refusal::kFolder:
      return "a folder of that name is in the way";
    case Refusal::kNotRegularFile:
      return "it is not a regular file (a device, a pipe or a socket)";
    case Refusal::kForeignLink:
      return "it is a link that another user made in a folder that others may write to";
    case Refusal::kForeignFile:
      return "it is a file that another user owns";
    case Refusal::kSecondName:
      return "it is a file with a second name in a folder that others may write to";
    case Refusal::kChanged:
      return "it changed while it was being checked";
  }
  return "";
}

}  // namespace callwright::file
