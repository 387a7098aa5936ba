// The fixed lines of the generated script, as data.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace callwright::script {

// One line of the script: fixed text, optionally an answer at its full length,
// then more fixed text. A line without an answer has only `before`.
using ScriptLine = TextWithAnswer;

inline constexpr std::size_t kHeaderLineCount = 24;
inline constexpr std::size_t kCallProcedureLineCount = 105;

// Lines 1-24: options, variable declarations and assignments, port set-up.
extern const std::array<ScriptLine, kHeaderLineCount> kHeaderLines;

// Lines 25-129: the labelled call procedure, nine blocks each opened by an
// empty line.
extern const std::array<ScriptLine, kCallProcedureLineCount> kCallProcedureLines;

}  // namespace callwright::script
