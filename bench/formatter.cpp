// Cost of turning a failed call's chain into its user text, code list and document,
// as the COM error boundary does on every failing method.
#include <benchmark/benchmark.h>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"

namespace {

MException ThreeErrorChain() {
  MError root(u"MTextFile.ReadString:FileBad");
  root.AddParameter(u"filename", MString(u"/var/lib/localiser/settings/OcmmStaticSettings.mxml"));
  MException chain(root);
  MError middle(u"MStaticSettingsBase.Read:ReadFailed");
  middle.AddParameter(u"winErrorCode", 5);
  chain.Add(middle);
  chain.Add(MError(u"CCoMOcmmDriver.Initialise"));
  return chain;
}

// A rule for the root error, as the drivers register them.
struct Setup {
  Setup() {
    rules.AddRule(u"MTextFile.ReadString:FileBad", u"",
                  MErrorMessageTrivial(u"The settings file ${filename} could not be read."));
    rules.SetDefault(MErrorMessageTrivial(u"An unspecified internal error occurred."));
    list.AddFormatter(&rules);
  }
  MErrorFormatterMapped rules;
  MErrorFormatter list;
};

void BM_FormatWithCodesAndXml(benchmark::State& state) {
  static Setup setup;
  const MException chain = ThreeErrorChain();
  for (auto _ : state) {
    MString codes;
    MString xml;
    MString text = setup.list.Format(chain, &codes, &xml);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(xml);
  }
}
BENCHMARK(BM_FormatWithCodesAndXml);

void BM_FormatTextOnly(benchmark::State& state) {
  static Setup setup;
  const MException chain = ThreeErrorChain();
  for (auto _ : state) {
    MString text = setup.list.Format(chain);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatTextOnly);

}  // namespace

BENCHMARK_MAIN();
