#pragma once
// A driver program's user texts: the string-table texts of its own module and the error
// codes that map to them, registered in one call at start-up (before threads start).
#include <cstdint>
#include <span>

struct MUserText {
  uint32_t id;
  const char16_t* text;
};

// An error code's user text: class, method and key word of the code, string-table id.
struct MMappedMessage {
  const char16_t* className;
  const char16_t* methodName;
  const char16_t* keyWord;
  uint32_t stringId;
};

// Adds the texts to the program module's string table, maps each code to its text
// (the first mapping of a code wins), makes `defaultId` the text of codes without one
// and puts the string-table formatter into the process's formatter list. Call it once
// per process; a later call would list the formatter twice.
void RegisterProgramUserTexts(std::span<const MUserText> texts, std::span<const MMappedMessage> messages,
                              uint32_t defaultId);
