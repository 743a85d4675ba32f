/*
 * Fills the string table and the code mappings from the caller's lists, then makes them available
 * to error formatting.
 */
#include "BasicLib/MUserTexts.h"

#include "BasicLib/MErrorFormatter.h"
#include "Platform/Text/StringTable.h"

void RegisterProgramUserTexts(std::span<const MUserText> texts, std::span<const MMappedMessage> messages,
                              uint32_t defaultId) {
  const Platform::ResourceModuleHandle module = Platform::ProgramModule();
  for (const MUserText& text : texts) Platform::AddStringResource(module, text.id, text.text);
  for (const MMappedMessage& message : messages) {
    RegisterMappedMessage(message.className, message.methodName, message.keyWord, message.stringId);
  }
  MErrorFormatterResource::SetDefaultMessage(defaultId);
  // Added last, so the formatter is listed only once its texts, mappings and default are in place.
  MErrorFormatter::GetInstance().AddFormatter(&MErrorFormatterResource::GetInstance());
}
