/*
 * Checks that MLocale formats and parses numbers without regard to the process locale, and how
 * locales made from a name behave. The tests on the fixture run with the C and the C++ global
 * locale both switched to German and put back afterwards, while the plain tests take the process
 * as they find it. Where a test depends on a locale the machine may lack, it skips instead of
 * failing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLocale.h"
#include "tests/BasicLib/MStringPrinter.h"

namespace {

constexpr const char* kGerman = "de_DE.UTF-8";

// Switches the process to a German locale (decimal comma, "." grouping) for one test.
class LocaleUnderGermanProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied before the switch below.
    m_previousC = current != nullptr ? current : "C";
    if (std::setlocale(LC_ALL, kGerman) == nullptr) {
      GTEST_SKIP() << "locale " << kGerman
                   << " is not installed; generate it with: localedef -i de_DE -f UTF-8 de_DE.UTF-8";
    }
    // The setlocale check comes first because std::locale throws for a name the system does not
    // know, which would fail the test instead of skipping it.
    m_previousCpp = std::locale::global(std::locale(kGerman));
    m_switched = true;
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, hence the flag. Installing a named C++ locale also
    // sets the C locale, so the C locale is restored last and has the final word.
    if (m_switched) std::locale::global(m_previousCpp);
    std::setlocale(LC_ALL, m_previousC.c_str());
  }

 private:
  std::string m_previousC;
  std::locale m_previousCpp;
  bool m_switched = false;
};

TEST_F(LocaleUnderGermanProcess, FormatUsesTheCLocaleWhateverTheProcessLocale) {
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));  // the switch took effect
  EXPECT_EQ(MLocale::GetCLocale().Format(u"%.8e", 1234.5), MString(u"1.23450000e+03"));
  EXPECT_EQ(MLocale::GetCLocale().Format(u"%.15e", 0.5), MString(u"5.000000000000000e-01"));
  EXPECT_EQ(MLocale::GetCLocale().Format(u"%d", 1234567), MString(u"1234567"));
}

TEST_F(LocaleUnderGermanProcess, ParseDoubleUsesTheCLocaleWhateverTheProcessLocale) {
  double value = 0.0;
  EXPECT_TRUE(MLocale::GetCLocale().ParseDouble(u"1.5", &value));
  EXPECT_EQ(value, 1.5);
  // In the C locale the comma ends the number, so the prefix "1" is accepted as 1.0. Parsing by
  // the German process locale would give 1.5.
  EXPECT_TRUE(MLocale::GetCLocale().ParseDouble(u"1,5", &value));
  EXPECT_EQ(value, 1.0);
}

TEST(Locale, ParseDouble) {
  struct Case {
    const char16_t* text;
    bool accepted;
    double value;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  // A numeric prefix is enough, so "12abc" gives 12. Overflow is accepted as a signed infinity,
  // and 1e-400, too small for a double, as zero. The last row is the Microsoft runtime's spelling
  // of infinity, which a plain prefix parser would read as 1.
  const Case cases[] = {
      {u"12abc", true, 12.0},    {u"abc", false, 0.0},          {u"1e999", true, infinity},
      {u"-1e999", true, -infinity}, {u"  -2.5e-3", true, -2.5e-3}, {u"", false, 0.0},
      {u"1e-400", true, 0.0},     {u"1.#INF00", true, infinity},
  };
  for (const Case& c : cases) {
    // No row expects 99, so an accepted text whose value was never stored shows up.
    double value = 99.0;
    EXPECT_EQ(MLocale::GetCLocale().ParseDouble(c.text, &value), c.accepted) << Platform::Utf16ToUtf8(c.text);
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << Platform::Utf16ToUtf8(c.text);
    }
  }
  EXPECT_FALSE(MLocale::GetCLocale().ParseDouble(u"1.5", nullptr));
}

TEST(Locale, CLocaleIsOneSharedInstance) {
  const MLocale& first = MLocale::GetCLocale();
  EXPECT_EQ(&first, &MLocale::GetCLocale());
  EXPECT_EQ(first.GetName(), "C");
}

TEST(Locale, StreamLocaleNeverGroups) {
  std::wostringstream stream;
  stream.imbue(MLocale::GetCLocale().GetStreamLocale());
  stream << 1234567 << L' ' << 1234.5;
  EXPECT_EQ(stream.str(), L"1234567 1234.5");

  const auto& facet = std::use_facet<std::numpunct<wchar_t>>(MLocale::GetCLocale().GetStreamLocale());
  EXPECT_EQ(facet.decimal_point(), L'.');
  EXPECT_EQ(facet.thousands_sep(), L'\0');
  EXPECT_EQ(facet.grouping(), "");
}

TEST(Locale, NamedLocaleKeepsItsDecimalSeparatorButNotItsGrouping) {
  try {
    const MLocale german(kGerman);
    std::wostringstream stream;
    stream.imbue(german.GetStreamLocale());
    // Without fixed notation, a precision of 1 would print the number with an exponent. Ordinary
    // German grouping would give "1.234.567,5".
    stream << std::fixed;
    stream.precision(1);
    stream << 1234567.5;
    EXPECT_EQ(stream.str(), L"1234567,5");

    const MLocale copy(german);
    EXPECT_EQ(copy.GetName(), german.GetName());
    // A copy has a runtime locale handle of its own, so the two objects do not share one under the
    // same name.
    EXPECT_NE(copy.GetRuntimeLocale(), german.GetRuntimeLocale());
  } catch (const MException&) {
    GTEST_SKIP() << "locale " << kGerman << " is not installed";
  }
}

TEST(Locale, NullNameIsTheEmptyName) {
  // The name that results depends on the environment, so the null case is compared with what the
  // empty name gives here rather than with a fixed text.
  std::string fromEmpty;
  try {
    fromEmpty = MLocale("").GetName();
  } catch (const MException&) {
    GTEST_SKIP() << "the environment names a locale that is not installed";
  }
  EXPECT_EQ(MLocale(nullptr).GetName(), fromEmpty);
}

TEST(Locale, UnknownNameRaisesBadCppLocale) {
  try {
    MLocale unknown("xx_NOWHERE.NOPE");
    FAIL() << "an unknown locale name was accepted";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetErrorCount(), 1);
    const MError& error = *e.GetError(0);
    EXPECT_EQ(error.GetCode(), MString(u"MLocale.MLocale:BadCppLocale"));
    const auto& parameters = error.GetParameters();
    ASSERT_EQ(parameters.count(MString(u"errorMessage")), 1u);
    // The message text is not fixed by the test, which asks just that there is one. The rejected
    // name must come back exactly.
    EXPECT_FALSE(parameters.at(MString(u"errorMessage")).IsEmpty());
    ASSERT_EQ(parameters.count(MString(u"name")), 1u);
    EXPECT_EQ(parameters.at(MString(u"name")), MString(u"xx_NOWHERE.NOPE"));
  }
}

}  // namespace
