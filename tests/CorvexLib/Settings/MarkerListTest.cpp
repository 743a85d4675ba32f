// The marker list of the image mode: its text read through the settings' archive form
// and written back, and the reader on streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/KImageModeSettings.h"
#include "CorvexLib/Settings/MarkerList.h"
#include "tests/CorvexLib/SettingsTexts.h"

namespace {

using namespace settings_texts;
using Entries = std::vector<MarkerList::Entry>;

TEST(MarkerListTest, TextsReadIntoTheImageModeAndWrittenBack) {
  RegisterCorvexLibClasses();
  struct Row {
    const char* text;
    Entries entries;
    const char* written;
  };
  const Row rows[] = {
      {"(1:5, 8:3)", {{0, 5}, {7, 3}}, "(1:5, 8:3)"},
      {"12", {{0, 12}}, "(1:12)"},
      {"()", {}, ""},
      {"", {}, ""},
      {"( 1 : 5 )", {{0, 5}}, "(1:5)"},
      {"(1:5", {}, ""},
      {"(1 5)", {}, ""},
      {"(0:4)", {{0, 4}}, "(1:4)"},
      {"(1:5,)", {{0, 5}}, "(1:5)"},
      {"(-2:3)", {{-2, 3}}, "(-1:3)"},
      {"(1:5 8:3)", {{0, 5}, {7, 3}}, "(1:5, 8:3)"},
      {"(1:5, x)", {}, ""},
      {"(99999999999:1)", {}, ""},
  };
  KImageModeSettings defaults;
  const std::string text = Written(defaults);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    KImageModeSettings settings;
    settings.MarkerList.Append({40, 2});
    // No outcome of the parse is an error.
    EXPECT_EQ(ReadFrom(Replaced(text, "MarkerList", row.text), settings), 0);
    EXPECT_EQ(settings.MarkerList.Entries(), row.entries);
    EXPECT_EQ(ElementText(Written(settings), "MarkerList"), row.written);
  }
}

std::string Ranges(int count) {
  std::string text = "(";
  for (int i = 1; i <= count; ++i)
    text += std::to_string(i) + ":" + std::to_string(i + 1000) + (i < count ? ", " : ")");
  return text;
}

// Mend: a list longer than the reader's working size keeps its first entries and never
// writes past them.
TEST(MarkerListTest, LongListKeepsItsFirstEntries) {
  std::istringstream in(Ranges(300));
  MarkerList list;
  in >> list;
  ASSERT_EQ(list.Count(), 255);
  for (int32_t i = 0; i < 255; ++i) EXPECT_EQ(list.Entries()[i], (MarkerList::Entry{i, i + 1001}));

  std::istringstream cut(Ranges(300).substr(0, Ranges(300).size() - 1));
  cut >> list;
  EXPECT_EQ(list.Count(), 0);  // the end came before ")"
}

TEST(MarkerListTest, StreamThatIsNotGoodLeavesTheList) {
  MarkerList list;
  list.Append({1, 2});
  std::istringstream in("(1:5)");
  in.setstate(std::ios::failbit);
  in >> list;
  EXPECT_EQ(list.Entries(), (Entries{{1, 2}}));
}

TEST(MarkerListTest, WritingPlacesTheStartOneHigher) {
  MarkerList list;
  std::ostringstream empty;
  empty << list;
  EXPECT_EQ(empty.str(), "");
  list.Append({0, 5});
  list.Append({2147483647, 1});
  std::ostringstream out;
  out << list;
  EXPECT_EQ(out.str(), "(1:5, 2147483648:1)");
}

}  // namespace
