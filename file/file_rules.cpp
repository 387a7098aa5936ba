// What every system's file seam says alike.
#include "file/file.hpp"

namespace callwright::file {

// Maps each reason for refusing a file to fixed English words, which refused() below pairs with
// the access-denied number to make a Result. The views point at string literals, so they stay
// valid for the whole run.
std::string_view refusalWords(Refusal refusal) {
  switch (refusal) {
    // Breaks out to the empty text at the end, since there is nothing to explain.
    case Refusal::kNone:
      break;
    case Refusal::kFolder:
      return "a folder of that name is in the way";
    case Refusal::kNotRegularFile:
      return "it is not a regular file (a device, a pipe or a socket)";
    case Refusal::kForeignLink:
      return "it is, or leads through, a link that another user made";
    case Refusal::kForeignFile:
      return "it is a file that another user owns";
    case Refusal::kSecondName:
      return "it is a file with a second name in a folder that others may write to";
    case Refusal::kChanged:
      return "it changed while it was being checked";
    case Refusal::kTooLarge:
      return "it is a file of more than 1 MiB, too large to be kept while it is written over";
    case Refusal::kAccessNotOwn:
      return "the new file's access could not be made the old one's";
    case Refusal::kNotYoursAlone:
      return "the new file could not be made readable by you alone";
    case Refusal::kLinkWhereOthersMayChange:
      return "it is, or leads through, a link in a folder where others may rename or replace "
             "it; give the file's own name, or run where only you may change the names";
    case Refusal::kLinkWithSecondName:
      return "it is, or leads through, a link with a second name, which anyone may have made";
    case Refusal::kForeignFileAsRoot:
      return "it is a file that another user owns; run Callwright as that user";
  }
  // Also reached by a value that matches no case: with no default label, an enumerator added
  // without words yields empty text.
  return "";
}

// The number is the same for every refusal, kNone included, so callers must test for kNone first.
Result refused(Refusal refusal) {
  return {kFileAccessDenied, std::string(refusalWords(refusal))};
}

}  // namespace callwright::file
