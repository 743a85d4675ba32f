// Delivery of the driver events to advised sinks beside direct Invoke calls of the same
// sinks with the same arguments (the floor): what the sink list, its snapshot, the
// IDispatch queries and the argument building cost per event.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/FloorRatio.h"
#include "LocaliserShell/DriverEventSender.h"
#include "tests/support/RecordingEventSink.h"

namespace {

constexpr LocaliserShellIdentity kIdentity{
    "CCoMBenchDriver", "CCoMBenchCalibrationHandle", GUID_NULL, GUID_NULL, GUID_NULL, GUID_NULL, u"", u"", u"",
    GUID_NULL,         u"Bench",                     u"Bench",  u""};

// `count` sinks advised to a sender's list; released with the list.
class AdvisedSinks {
 public:
  explicit AdvisedSinks(int count) {
    // The cookies are dropped because nothing here unadvises a sink; the advised entries last as
    // long as the list itself.
    for (int i = 0; i < count; ++i) {
      auto* sink = test_support::RecordingEventSink::Make();
      sink->CountOnly(true);
      uint32_t cookie = 0;
      (void)sinks.Advise(sink, &cookie);
      // Keeps the pointer from Make, so the floor can call the sink without going through the
      // list, and the destructor can release it.
      direct.push_back(sink);
    }
  }
  ~AdvisedSinks() {
    // This body runs before the members are destroyed, so the references from Make are given up
    // while the list still exists.
    for (auto* sink : direct) sink->Release();
  }
  ComConnectionPointSinks sinks{kIidLocaliserDriverEvents};
  std::vector<test_support::RecordingEventSink*> direct;
};

void BM_StateChangeDelivery(benchmark::State& state) {
  AdvisedSinks advised(static_cast<int>(state.range(0)));
  // Declared after the sinks, so it is destroyed first and the list outlives it.
  LocaliserEventSender sender(kIdentity, advised.sinks);
  for (auto _ : state) sender.SendStateChange(3);
  // One item is one event reaching one sink: 1000 iterations with 10 sinks count as 10000 items,
  // which keeps the rates for 1 and 10 sinks comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StateChangeDelivery)->Arg(1)->Arg(10);

void BM_StateChangeDirect(benchmark::State& state) {
  AdvisedSinks advised(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (auto* sink : advised.direct) {
      // Built anew for each sink, so the floor pays for the argument once per call, not once per
      // event.
      VARIANT argument;
      argument.vt = VT_I4;
      argument.lVal = 3;
      // One positional argument and no named ones.
      DISPPARAMS parameters{&argument, nullptr, 1, 0};
      VARIANT result;
      benchmark::DoNotOptimize(sink->Invoke(kDispIdOnStateChange, GUID_NULL, 0x0400, DISPATCH_METHOD, &parameters,
                                            &result, nullptr, nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StateChangeDirect)->Arg(1)->Arg(10);

// A text event: the sender makes the COM string once per event, the floor too.
void BM_StatusMessageDelivery(benchmark::State& state) {
  AdvisedSinks advised(static_cast<int>(state.range(0)));
  LocaliserEventSender sender(kIdentity, advised.sinks);
  // Made outside the loop, so building the MString is not timed.
  const MString text(u"Measuring at 1000 Hz");
  for (auto _ : state) benchmark::DoNotOptimize(sender.SendStatusMessage(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatusMessageDelivery)->Arg(1)->Arg(10);

void BM_StatusMessageDirect(benchmark::State& state) {
  AdvisedSinks advised(static_cast<int>(state.range(0)));
  const MString text(u"Measuring at 1000 Hz");
  for (auto _ : state) {
    // Inside the timed loop but outside the sink loop: with 10 sinks, each item carries a tenth of
    // the cost of this string.
    ComBstr bstr(text.Str());
    for (auto* sink : advised.direct) {
      VARIANT argument;
      argument.vt = VT_BSTR;
      // Only borrows the string; bstr outlives the sink loop, so the pointer stays valid for each
      // Invoke, and the argument must not be cleared here.
      argument.bstrVal = bstr.Get();
      DISPPARAMS parameters{&argument, nullptr, 1, 0};
      VARIANT result;
      benchmark::DoNotOptimize(sink->Invoke(kDispIdOnStatusMessage, GUID_NULL, 0x0400, DISPATCH_METHOD,
                                            &parameters, &result, nullptr, nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatusMessageDirect)->Arg(1)->Arg(10);

}  // namespace

int main(int argc, char** argv) {
  // Each row pairs a benchmark with its floor by function name, without the /1 or /10 suffix, so
  // renaming a function means changing its row too.
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_StateChangeDelivery", "BM_StateChangeDirect", "", 0.0},
                                 {"BM_StatusMessageDelivery", "BM_StatusMessageDirect", "", 0.0}});
}
