// The two records that live for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace callwright {

// The twelve answers of the interview, in question order. Each is one typed
// line as code page 437 bytes; all are empty until their question is answered.
struct Answers {
  std::string LogonName;
  std::string BbsName;
  std::string MailPacket;
  std::string Password;
  std::string QwkDirectory;
  std::string ReplyDirectory;
  std::string QmodemDirectory;
  std::string PhoneNumber;
  std::string BaudRate;
  std::string Retries;
  std::string DoorCommand;
  std::string Protocol;
};

// The fields of Answers in question order.
inline constexpr std::array<std::string Answers::*, 12> kAnswerFields = {
    &Answers::LogonName,       &Answers::BbsName,      &Answers::MailPacket,
    &Answers::Password,        &Answers::QwkDirectory, &Answers::ReplyDirectory,
    &Answers::QmodemDirectory, &Answers::PhoneNumber,  &Answers::BaudRate,
    &Answers::Retries,         &Answers::DoorCommand,  &Answers::Protocol};

// Fixed text with, where it shows one, an answer standing whole between its
// two parts: the shape of the script's lines, the questions' help lines and
// the completion screen's instructions.
struct TextWithAnswer {
  std::string_view before;
  std::string Answers::*answer = nullptr;
  std::string_view after = {};
};

// The text with the answer in place.
inline std::string expand(const TextWithAnswer& text, const Answers& answers) {
  std::string out(text.before);
  if (text.answer != nullptr) out += answers.*text.answer;
  out += text.after;
  return out;
}

// Its length, without making it.
inline std::size_t expandedSize(const TextWithAnswer& text, const Answers& answers) {
  return text.before.size() + (text.answer != nullptr ? (answers.*text.answer).size() : 0) +
         text.after.size();
}

// Read once at start-up, before anything is drawn; shown by the status bar.
struct StartupFacts {
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t DayOfWeek = 0;  // 0 = Sunday ... 6 = Saturday
  std::uint8_t OsMajor = 0;
  std::uint8_t OsMinor = 0;  // as the system reports it: 22 for 6.22
};

inline constexpr std::array<std::string_view, 7> WeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace callwright
