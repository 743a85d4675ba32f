#pragma once
// Flat settings as XML archive texts: writing an object into a new document, reading one
// from a text, and the elements of such a text (its keys in order, one key's text, a key
// removed or replaced), so that a test can say which keys a text holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Model/KAnyObject.h"

namespace settings_texts {

// The document the object writes into a new archive.
inline std::string Written(KAnyObject& settings) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(settings.WriteObject(&archive), 0);
  return archive.GetContents();
}

// The object's ReadObject result on the text.
inline int32_t ReadFrom(const std::string& text, KAnyObject& settings) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents(text, true), 0);
  return settings.ReadObject(&archive);
}

// The tags of the top-level elements below the root, in document order. The texts are
// flat: every element is a value.
inline std::vector<std::string> ElementTags(const std::string& text) {
  static const std::regex opening("<([A-Za-z_][A-Za-z0-9_.-]*)[ />]");
  std::vector<std::string> tags;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), opening); it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "KArchiveXML") tags.push_back((*it)[1]);
  return tags;
}

// Where the element of `key` starts and how long it is with its line break; npos when
// the text has none.
inline std::pair<std::size_t, std::size_t> ElementSpan(const std::string& text, const std::string& key) {
  const std::size_t empty = text.find("<" + key + "/>");
  if (empty != std::string::npos)
    return {empty, key.size() + 3 + (text.compare(empty + key.size() + 3, 2, "\r\n") == 0 ? 2 : 0)};
  const std::size_t start = text.find("<" + key + ">");
  if (start == std::string::npos) return {std::string::npos, 0};
  const std::string close = "</" + key + ">";
  std::size_t end = text.find(close, start) + close.size();
  if (text.compare(end, 2, "\r\n") == 0) end += 2;
  return {start, end - start};
}

// The element's text; "<missing>" when there is none.
inline std::string ElementText(const std::string& text, const std::string& key) {
  const auto [start, length] = ElementSpan(text, key);
  if (start == std::string::npos) return "<missing>";
  const std::string element = text.substr(start, length);
  const std::size_t open = element.find('>');
  if (element[open - 1] == '/') return std::string();
  return element.substr(open + 1, element.rfind("</") - open - 1);
}

inline std::string Without(std::string text, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const auto [start, length] = ElementSpan(text, key);
    EXPECT_NE(start, std::string::npos) << key;
    if (start != std::string::npos) text.erase(start, length);
  }
  return text;
}

inline std::string Replaced(std::string text, const std::string& key, const std::string& content) {
  const auto [start, length] = ElementSpan(text, key);
  EXPECT_NE(start, std::string::npos) << key;
  if (start != std::string::npos) text.replace(start, length, "<" + key + ">" + content + "</" + key + ">\r\n");
  return text;
}

}  // namespace settings_texts
