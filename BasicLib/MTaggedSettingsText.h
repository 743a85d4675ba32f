#pragma once
// A settings list as a text of its own: the document of the tagged XML filer (root
// "MFilerTaggedXml") with the list inside one element, as clients pass measurement
// settings.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MString.h"

// True when the element was entered, every member read and the element left. Members
// that were read keep their values either way; the others take the values `settings`
// had, which serve as the defaults.
template <class T>
bool ReadSettingsText(const MString& text, const MString& element, T& settings) {
  MInFilerTaggedXml reader(text, u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  if (!pair.IntoElem(element)) return false;
  const bool read = settings.Read(pair, settings);
  return pair.OutOfElem() && read;
}

// False, and `text` untouched, when any step fails.
template <class T>
bool WriteSettingsText(const T& settings, const MString& element, MString& text) {
  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(nullptr, &writer);
  if (!pair.IntoElem(element)) return false;
  const bool written = settings.Write(pair);
  if (!pair.OutOfElem() || !written) return false;
  return writer.GetDocument(&text);
}
