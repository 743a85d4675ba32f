/*
 * Flattens one level of an XML text into a list that a test can compare as a whole; repeated names
 * stay separate entries.
 */
#pragma once
// The root's name and its children as (name, text), in document order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"

namespace test_support {

struct XmlChild {
  std::string name;
  std::string text;
  bool operator==(const XmlChild&) const = default;
};

inline std::vector<XmlChild> ChildrenOfRoot(const std::string& xml, std::string& rootName) {
  Platform::XmlDocument document;
  // A failed EXPECT is recorded but does not return, so the steps below still run on text that did
  // not parse.
  EXPECT_TRUE(document.SetDoc(Platform::Utf8ToUtf16(xml)));
  EXPECT_TRUE(document.FindElem());
  rootName = Platform::Utf16ToUtf8(document.GetTagName());
  // Steps below the root, so the loop walks its children: <a><b>1</b><b>2</b></a> gives {b, 1},
  // {b, 2}.
  EXPECT_TRUE(document.IntoElem());
  std::vector<XmlChild> children;
  while (document.FindElem())
    children.push_back({Platform::Utf16ToUtf8(document.GetTagName()), Platform::Utf16ToUtf8(document.GetData())});
  return children;
}

}  // namespace test_support
