#pragma once
// Objects written to and read from an XML archive text at its top level, as the
// settings tree holds them, and small edits of such texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "tests/support/ErrorChain.h"

namespace probe_test {

using Codes = std::vector<int32_t>;
using test_support::ErrorCodes;

// The text of a new archive after `object` wrote its keys into the root; the write's
// result goes to `result`.
inline std::string WriteText(KAnyObject& object, int32_t* result = nullptr) {
  KArchiveXML out("", "");
  EXPECT_EQ(out.SetContents("", false), 0);
  const int32_t written = object.WriteObject(&out);
  if (result != nullptr)
    *result = written;
  else
    EXPECT_EQ(written, 0);
  return out.GetContents();
}

// Reads `object` from the root of `text` over a seeded chain.
inline int32_t ReadText(KAnyObject& object, const std::string& text) {
  KArchiveXML in("", "");
  EXPECT_EQ(in.SetContents(text, true), 0);
  test_support::SeedErrorChain();
  return object.ReadObject(&in);
}

// The text without the first element `key` (with its content and line end).
inline std::string Without(const std::string& text, const std::string& key) {
  const std::regex element("<" + key + "(/>| [^>]*/>|>[\\s\\S]*?</" + key + ">| [^>]*>[\\s\\S]*?</" + key +
                           ">)(\r\n)?");
  std::smatch found;
  EXPECT_TRUE(std::regex_search(text, found, element)) << key;
  return found.prefix().str() + found.suffix().str();
}

// The text with the first `from` replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The tags of the elements in the order they open, the root's included.
inline std::vector<std::string> OpeningTags(const std::string& text) {
  static const std::regex tag("<([A-Za-z_][A-Za-z0-9_]*)");
  std::vector<std::string> tags;
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) tags.push_back((*it)[1]);
  return tags;
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }
};

}  // namespace probe_test
