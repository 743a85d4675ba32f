// A 200-member settings list written and read through the XML filers, beside
// pugixml building, printing, parsing and extracting the same document and values.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "bench/FloorRatio.h"

namespace {

// Times a round trip of 200 settings through the tagged XML filers and the same round trip done by
// hand with pugixml. The macros generate the members and registrations of the settings class,
// while plain arrays hold equal names and values for the pugixml side. Both sides must keep the
// same order, names and formulas, or the two times no longer describe equal work. Writing and
// reading through the filers are also timed separately.
#define PERSISTENCE_X10(X, b) X(b##0) X(b##1) X(b##2) X(b##3) X(b##4) X(b##5) X(b##6) X(b##7) X(b##8) X(b##9)
// Pastes a digit onto each prefix, so prefix 10 gives 100 to 109 and prefix 14 gives 140 to 149.
// The numbers have no leading zero, which would make them octal literals in the member
// initialisers.
#define PERSISTENCE_X50(X) \
  PERSISTENCE_X10(X, 10) PERSISTENCE_X10(X, 11) PERSISTENCE_X10(X, 12) PERSISTENCE_X10(X, 13) PERSISTENCE_X10(X, 14)

// Fifty members each of the four value types: 200 members.
class WideSettings : public MTaggedSettingsListWithVer<WideSettings, uint32_t> {
 public:
  // Registers number by number, not type by type: Count100, Factor100, Name100, Enabled100, then
  // Count101. ReadPlain expects its elements in this order.
  WideSettings() : MTaggedSettingsListWithVer(1) {
#define PERSISTENCE_REGISTER(n)                       \
  AddSetting(1, &WideSettings::u##n, u"Count" #n);    \
  AddSetting(1, &WideSettings::d##n, u"Factor" #n);   \
  AddSetting(1, &WideSettings::s##n, u"Name" #n);     \
  AddSetting(1, &WideSettings::b##n, u"Enabled" #n);
    PERSISTENCE_X50(PERSISTENCE_REGISTER)
#undef PERSISTENCE_REGISTER
  }

// For n = 101 this gives 1101, about 10.1, "Value 101" and false. MakePlain repeats these formulas
// and must change with them.
#define PERSISTENCE_MEMBER(n)     \
  uint32_t u##n = 1000 + n;       \
  double d##n = n * 0.1;          \
  MString s##n = u"Value " #n;    \
  bool b##n = (n % 2) == 0;
  PERSISTENCE_X50(PERSISTENCE_MEMBER)
#undef PERSISTENCE_MEMBER
};

MString WriteDocument(const WideSettings& settings) {
  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  settings.Write(MFilerTaggedPair(nullptr, &writer));
  MString document;
  writer.GetDocument(&document);
  return document;
}

void BM_WriteSettings200(benchmark::State& state) {
  const WideSettings settings;
  for (auto _ : state) {
    MString document = WriteDocument(settings);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_WriteSettings200)->Unit(benchmark::kMicrosecond);

void BM_ReadSettings200(benchmark::State& state) {
  const WideSettings defaults;
  // Written once before the loop, so only building the reader and reading from it are timed.
  const MString document = WriteDocument(defaults);
  WideSettings settings;
  for (auto _ : state) {
    MInFilerTaggedXml reader(document, u"MFilerTaggedXml", nullptr);
    const bool ok = settings.Read(MFilerTaggedPair(&reader, nullptr), defaults);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_ReadSettings200)->Unit(benchmark::kMicrosecond);

void BM_FilerWriteRead200(benchmark::State& state) {
  const WideSettings defaults;
  WideSettings settings;
  for (auto _ : state) {
    const MString document = WriteDocument(defaults);
    MInFilerTaggedXml reader(document, u"MFilerTaggedXml", nullptr);
    if (!settings.Read(MFilerTaggedPair(&reader, nullptr), defaults)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_FilerWriteRead200)->Unit(benchmark::kMicrosecond);

// --- The floor: the same document and values with pugixml alone ----------------------

// The members in registration order, as plain values.
struct PlainSettings {
  uint32_t u[50];
  double d[50];
  std::string s[50];
  bool b[50];
};

// The element names, made once as a settings list registers its tags once.
struct PlainNames {
  // Runs before main, because g_names is a namespace-scope object, so no timed loop pays for
  // joining names.
  PlainNames() {
    for (int n = 0; n < 50; ++n) {
      const std::string number = std::to_string(100 + n);
      u[n] = "Count" + number;
      d[n] = "Factor" + number;
      s[n] = "Name" + number;
      b[n] = "Enabled" + number;
    }
  }
  std::string u[50], d[50], s[50], b[50];
};
const PlainNames g_names;

PlainSettings MakePlain() {
  PlainSettings plain;
  for (int n = 0; n < 50; ++n) {
    // Index n stands for member 100 + n, so index 1 holds 1101 like u101. The offset is even, so
    // the parity test below can use n alone.
    plain.u[n] = static_cast<uint32_t>(1000 + 100 + n);
    plain.d[n] = (100 + n) * 0.1;
    plain.s[n] = "Value " + std::to_string(100 + n);
    plain.b[n] = (n % 2) == 0;
  }
  return plain;
}

void AddValue(pugi::xml_node parent, const char* name, const char* type, const char* text) {
  pugi::xml_node node = parent.append_child(name);
  node.append_attribute("type") = type;
  // The text becomes a child node of the element, which is where child_value finds it when
  // reading.
  node.append_child(pugi::node_pcdata).set_value(text);
}

struct StringWriter : pugi::xml_writer {
  // pugixml may deliver the document in several chunks, so each one is appended.
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

std::string WritePlain(const PlainSettings& plain) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = document.append_child("MFilerTaggedXml");
  AddValue(root, "Version", "uint", "1");
  // std::to_chars writes no terminator, so one byte is held back for the zero. The longest case
  // here is a double in scientific form: 10.0 becomes 1.000000000000000e+01, 21 characters.
  char text[40];
  for (int n = 0; n < 50; ++n) {
    *std::to_chars(text, text + sizeof text - 1, plain.u[n]).ptr = 0;
    AddValue(root, g_names.u[n].c_str(), "uint", text);
    *std::to_chars(text, text + sizeof text - 1, plain.d[n], std::chars_format::scientific, 15).ptr = 0;
    AddValue(root, g_names.d[n].c_str(), "float", text);
    AddValue(root, g_names.s[n].c_str(), "string", plain.s[n].c_str());
    AddValue(root, g_names.b[n].c_str(), "bool", plain.b[n] ? "1" : "0");
  }
  StringWriter writer;
  document.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // document would be copied.
  return std::move(writer.text);
}

// The text of the next element when name and type match, as the filer reads in order.
bool NextText(pugi::xml_node& cursor, std::string_view name, std::string_view type, std::string_view& text) {
  // Advances before checking, so the caller starts on the element before the first one wanted, and
  // a mismatch still moves the cursor.
  cursor = cursor.next_sibling();
  if (!cursor || name != cursor.name() || type != cursor.attribute("type").value()) return false;
  // The view points into the parsed document and is valid only while that document lives.
  text = cursor.child_value();
  return true;
}

template <class N>
bool ParseNumber(std::string_view text, N& value) {
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

bool ReadPlain(const std::string& text, PlainSettings& plain) {
  pugi::xml_document document;
  // Keeping the declaration makes it a node of the document, so the root is looked up by name, not
  // taken as the first child.
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                            pugi::encoding_utf8))
    return false;
  pugi::xml_node version = document.child("MFilerTaggedXml").first_child();
  // A missing root also ends here, since pugixml gives a null node an empty name.
  if (std::string_view("Version") != version.name()) return false;
  pugi::xml_node cursor = version;
  std::string_view value;
  // After the first failure the short-circuits stop all further cursor moves and parsing, and the
  // result stays false. The plain settings may then be partly filled.
  bool ok = true;
  for (int n = 0; n < 50; ++n) {
    ok = ok && NextText(cursor, g_names.u[n], "uint", value) && ParseNumber(value, plain.u[n]);
    ok = ok && NextText(cursor, g_names.d[n], "float", value) && ParseNumber(value, plain.d[n]);
    ok = ok && NextText(cursor, g_names.s[n], "string", value);
    // Copies the text, because the document it points into is destroyed on return.
    if (ok) plain.s[n].assign(value);
    // std::from_chars has no overload for bool, so the flag is parsed as a number, and any nonzero
    // value counts as true.
    unsigned flag = 0;
    ok = ok && NextText(cursor, g_names.b[n], "bool", value) && ParseNumber(value, flag);
    plain.b[n] = flag != 0;
  }
  return ok;
}

void BM_PugixmlWriteRead200(benchmark::State& state) {
  const PlainSettings defaults = MakePlain();
  PlainSettings settings;
  for (auto _ : state) {
    const std::string document = WritePlain(defaults);
    if (!ReadPlain(document, settings)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_PugixmlWriteRead200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // These strings must match the function names given to BENCHMARK above, so renaming either
  // function means changing them too.
  return bench::RunBesideFloors(argc, argv, {{"BM_FilerWriteRead200", "BM_PugixmlWriteRead200", "", 2.0}});
}
