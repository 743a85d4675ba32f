// The measuring server's error chains as framework exceptions, and the user texts that
// the registered rules give them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "Sextant/Errors/ErrorTextToException.h"
#include "Sextant/Errors/SextantUserTexts.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::Utf8;

const char kDefaultText[] = "An unspecified internal error occurred.";

class ErrorTexts : public ::testing::Test {
 protected:
  // Registers once for the suite; the tests can share it because they all format through the one
  // MErrorFormatter instance.
  static void SetUpTestSuite() { RegisterSextantUserTexts(); }

  static std::string UserText(const MException& e) { return Utf8(MErrorFormatter::GetInstance().Format(e)); }
};

struct Entry {
  std::string code;
  // Compared as a whole map, so a parameter too many fails a case just as a missing one does; the
  // order of parameters does not matter.
  std::map<std::u16string, std::u16string> parameters;  // VelaErrorCodeText included
};

struct Case {
  const char* name;
  // Single bytes, not UTF-8: the byte E9 has to arrive as U+00E9, and the byte 80 as the euro sign
  // U+20AC.
  std::string chain;  // code page 1252
  std::vector<Entry> entries;
  const char* userText;  // null: not checked
};

// The separator byte of the chain text.
const std::string S = "\xA7";

// Covers the whole reading of the text: code and text alternate between separators, so 1, a, 2, b
// gives VelaErrorCode.1 with a and VelaErrorCode.2 with b. A last code with no separator after it
// adds no entry, while one with a separator and an empty text does. Line feeds, tabs and angle
// brackets become hyphens one by one, and brackets in parameter values do too; a carriage return
// stays.
TEST_F(ErrorTexts, ChainsBecomeOneErrorPerEntry) {
  // An assignment needs a dollar sign, a name, an equals sign and a quoted value with a closing
  // quote; what does not fit stays plain text. Assignments are copied out, not cut out, so
  // VelaErrorCodeText still holds them.
  const Case cases[] = {
      {"oneEntry", "96914" + S + "No camera",
       {{"VelaErrorCode.96914", {{u"VelaErrorCodeText", u"No camera"}}}},
       "No Veyra camera present: verify that the camera is connected to Nexbox."},
      {"assignments", "130805" + S + "Broken: $SerialNumber=\"P1\" $BrokenLeds=\"3, 7\"",
       {{"VelaErrorCode.130805",
         {{u"VelaErrorCodeText", u"Broken: $SerialNumber=\"P1\" $BrokenLeds=\"3, 7\""},
          {u"SerialNumber", u"P1"},
          {u"BrokenLeds", u"3, 7"}}}},
       "Hardware alarm: Probe P1 has broken LED(s): 3, 7."},
      {"twoEntriesInOrder", "1" + S + "a" + S + "2" + S + "b",
       {{"VelaErrorCode.1", {{u"VelaErrorCodeText", u"a"}}}, {"VelaErrorCode.2", {{u"VelaErrorCodeText", u"b"}}}},
       nullptr},
      {"emptyText", "5" + S, {{"VelaErrorCode.5", {{u"VelaErrorCodeText", u""}}}}, nullptr},
      {"codeWithoutText", "1" + S + "a" + S + "2", {{"VelaErrorCode.1", {{u"VelaErrorCodeText", u"a"}}}}, nullptr},
      {"breaksAndMarkup", "7" + S + "a\nb\tc<d>e\r",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"a-b-c-d-e\r"}}}}, nullptr},
      {"codePageLetters", "7" + S + "\x80 5 \xE9t\xE9",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"\u20AC 5 \u00E9t\u00E9"}}}}, nullptr},
      {"placeholderAddsNothing", "7" + S + "${x} and ${y}=\"1\"",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"${x} and ${y}=\"1\""}}}}, nullptr},
      {"assignmentsWithoutQuotesOrName", "7" + S + "$a=1 $=\"v\" $c=\"open $",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$a=1 $=\"v\" $c=\"open $"}}}}, nullptr},
      // A name runs up to the next equals sign, but never across another '$'.
      {"nameUpToTheEqualsSign", "7" + S + "$b and c=\"v\"",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$b and c=\"v\""}, {u"b and c", u"v"}}}}, nullptr},
      {"nameStopsAtTheNextDollar", "7" + S + "$b and $c=\"v\"",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$b and $c=\"v\""}, {u"c", u"v"}}}}, nullptr},
      {"emptyValue", "7" + S + "$a=\"\" end",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$a=\"\" end"}, {u"a", u""}}}}, nullptr},
      // The server's text cannot replace the text parameter itself.
      {"ownTextKept", "7" + S + "$VelaErrorCodeText=\"forged\"",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$VelaErrorCodeText=\"forged\""}}}}, nullptr},
      {"markupInAValue", "7" + S + "$v=\"<b>\"",
       {{"VelaErrorCode.7", {{u"VelaErrorCodeText", u"$v=\"-b-\""}, {u"v", u"-b-"}}}}, nullptr},
      {"ruleWithoutString", "96929" + S + "x", {{"VelaErrorCode.96929", {{u"VelaErrorCodeText", u"x"}}}},
       "No error description available due to a configuration error."},
      {"codeWithoutRule", "153701" + S + "x", {{"VelaErrorCode.153701", {{u"VelaErrorCodeText", u"x"}}}},
       kDefaultText},
      // The root cause decides the user text.
      {"rootDecides", "2111" + S + "down" + S + "153709" + S + "late",
       {{"VelaErrorCode.2111", {{u"VelaErrorCodeText", u"down"}}},
        {"VelaErrorCode.153709", {{u"VelaErrorCodeText", u"late"}}}},
       "Not connected to Nexbox."},
      {"noSeparator", "96914 No camera", {}, kDefaultText},
      {"empty", "", {}, kDefaultText},
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, as the cases share one loop.
    SCOPED_TRACE(c.name);
    const MException e = ErrorTextToException(c.chain);
    // Must stop here on a mismatch, since the loop below indexes the errors by the expected count.
    // The cases without a separator expect 0 errors, skip the loop and still have their user text
    // checked.
    ASSERT_EQ(e.GetErrorCount(), static_cast<int32_t>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const MError& error = *e.GetError(static_cast<int32_t>(i));
      EXPECT_EQ(Utf8(error.GetCode()), c.entries[i].code);
      std::map<std::u16string, std::u16string> parameters;
      for (const auto& [name, value] : error.GetParameters()) parameters[name.Str()] = value.Str();
      EXPECT_EQ(parameters, c.entries[i].parameters);
    }
    if (c.userText != nullptr) {
      // With several entries the first is the root: 2111 before 153709 gives the text of 2111.
      EXPECT_EQ(UserText(e), c.userText);
    }
  }
}

// A long run of '$' before one assignment must not turn into a name per '$', each
// holding the rest of the run: that is quadratic in the text's length.
TEST_F(ErrorTexts, RunOfDollarsGivesOneParameter) {
  // With a name per '$' the 60000 names would average 30000 characters, about 1.8 billion in all.
  const MException e = ErrorTextToException("7" + S + std::string(60000, '$') + "=\"v\"");
  ASSERT_EQ(e.GetErrorCount(), 1);
  // The text parameter is one of the two; at most one assignment may come on top.
  EXPECT_LE(e.GetError(0)->GetParameters().size(), 2u);
}

// Every server code with its rule: the text of its string, or the fallback text where
// the string table has none.
TEST_F(ErrorTexts, AllThirtyFiveRulesAreRegistered) {
  // Differs from kDefaultText: this is for a code that has a rule whose string is missing, that
  // one for a code with no rule, such as 153701.
  const char* kFallback = "No error description available due to a configuration error.";
  const std::pair<const char*, const char*> rules[] = {
      {"2111", "Not connected to Nexbox."},
      {"4008", "Ethernet socket error. Unable to connect to the Nexnet."},
      {"4024", "Ethernet socket error. Unable to connect to the Nexnet."},
      {"9402", "Synchronization error - check cables."},
      {"96914", "No Veyra camera present: verify that the camera is connected to Nexbox."},
      {"96920", "Cannot find TPC file for camera C7 at location D:\\tpc, or multiple files found."},
      {"96924", "Stylon tip not calibrated."},
      {"96925", "Dynamic reference not found."},
      {"96927", "The dynamic reference file is corrupt."},
      {"96929", kFallback},
      {"96930", "Too many LEDs selected for the measurement."},
      {"96931", kFallback},
      {"96942", "Dynamic Reference not initialized."},
      {"96957", "The Lumeda calibration file could not be found."},
      {"96963", "Cannot start measuring because Corvex is not ready."},
      {"96975", "No Stylon present."},
      {"97421", "Veyra hardware configuration changed while measurement is in progress."},
      {"97422", "Probe configuration changed while measurement is in progress."},
      {"97508", "Probe configuration changed while measurement is in progress."},
      {"98001", "No Stylon present."},
      {"98015", "Hardware configuration change error: probe configuration changed while measurement is in progress."},
      {"97908", "Hardware configuration change error: probe configuration changed while measurement is in progress."},
      {"98220", "Not all LEDs were visible during initialization. LED number(s): 4, 9."},
      {"98229", "Dynamic reference moved too much during initialization."},
      {"101907", "Some devices are in illegal state."},
      {"134407", "Not connected to Nexbox."},
      {"135223", "Nexnet down."},
      {"135224", "Failed to start measuring: command timed out."},
      {"130805", "Hardware alarm: Probe P1 has broken LED(s): 3, 7."},
      {"153709", "Failed to start measuring: command timed out."},
      {"153735", "An error occurred. Please try again."},
      {"158113", "Corvex is in inactive state."},
      {"158129", "Cannot run command; wrong state of Corvex."},
      {"158128", "Command processor is busy."},
      {"170517", "Nexbox cannot find hardware."},
  };
  // Counts the rows of this table, so a rule dropped by mistake from the test is noticed; it does
  // not count what is registered.
  ASSERT_EQ(std::size(rules), 35u);
  // One text serves every row: a rule picks the parameters its string uses and the others have no
  // effect. 96920 takes camera and fileLocation, 98220 LedNumbersList, and 130805 SerialNumber and
  // BrokenLeds.
  const std::string assignments =
      "$camera=\"C7\" $fileLocation=\"D:\\tpc\" $LedNumbersList=\"4, 9\" $SerialNumber=\"P1\" $BrokenLeds=\"3, 7\"";
  for (const auto& [code, text] : rules) {
    SCOPED_TRACE(code);
    // For 98220 the chain is the code, the separator and the assignments, and LedNumbersList fills
    // in the end of the text, 4, 9.
    EXPECT_EQ(UserText(ErrorTextToException(std::string(code) + S + assignments)), text);
  }
}

}  // namespace
