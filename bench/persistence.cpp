// A 200-member settings list written and read through the XML filers.
#include <benchmark/benchmark.h>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MTaggedSettingsList.h"

namespace {

#define PERSISTENCE_X10(X, b) X(b##0) X(b##1) X(b##2) X(b##3) X(b##4) X(b##5) X(b##6) X(b##7) X(b##8) X(b##9)
#define PERSISTENCE_X50(X) \
  PERSISTENCE_X10(X, 10) PERSISTENCE_X10(X, 11) PERSISTENCE_X10(X, 12) PERSISTENCE_X10(X, 13) PERSISTENCE_X10(X, 14)

// Fifty members each of the four value types: 200 members.
class WideSettings : public MTaggedSettingsListWithVer<WideSettings, uint32_t> {
 public:
  WideSettings() : MTaggedSettingsListWithVer(1) {
#define PERSISTENCE_REGISTER(n)                       \
  AddSetting(1, &WideSettings::u##n, u"Count" #n);    \
  AddSetting(1, &WideSettings::d##n, u"Factor" #n);   \
  AddSetting(1, &WideSettings::s##n, u"Name" #n);     \
  AddSetting(1, &WideSettings::b##n, u"Enabled" #n);
    PERSISTENCE_X50(PERSISTENCE_REGISTER)
#undef PERSISTENCE_REGISTER
  }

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

}  // namespace

BENCHMARK_MAIN();
