#pragma once
// Runs a benchmark program whose hot paths each have a floor beside them (the same
// work done by the simplest correct means) and prints, after the usual table, each
// path's figure, its floor's, the ratio and the goal.
//
// Unless the command line says otherwise, every benchmark runs five repetitions,
// interleaved in random order with the others, so that a change of load on the
// machine falls on paths and floors alike; figures are the medians of the
// repetitions, and the table shows the median rows only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

// A path and its floor, as benchmark names without their common rest: every run named
// `path` followed by some rest is set beside the run named `floor` followed by the
// same rest, when there is one. `counter` names the figure compared; empty means the
// wall time of one iteration on one thread. A goal of 0 is none.
struct FloorPair {
  std::string path;
  std::string floor;
  std::string counter;
  double goal = 0.0;
};

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  explicit FloorReporter(std::vector<FloorPair> pairs)
      : benchmark::ConsoleReporter(OO_Tabular), m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.error_occurred) {
        shown.push_back(run);
        continue;
      }
      if (run.run_type == Run::RT_Iteration) {
        Record(run);
        if (run.repetitions <= 1) shown.push_back(run);
      } else if (run.aggregate_name == "median") {
        shown.push_back(run);
      }
    }
    if (!shown.empty()) benchmark::ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    bool header = false;
    for (const FloorPair& pair : m_pairs) {
      for (const auto& [name, samples] : m_samples) {
        if (name.compare(0, pair.path.size(), pair.path) != 0) continue;
        const std::string rest = name.substr(pair.path.size());
        if (!rest.empty() && rest.front() != '/') continue;
        const auto floor = m_samples.find(pair.floor + rest);
        if (floor == m_samples.end()) continue;
        if (!header) {
          out << '\n' << Line("path", "floor", "path", "floor", "ratio", "goal");
          header = true;
        }
        const double pathValue = Median(samples, pair.counter);
        const double floorValue = Median(floor->second, pair.counter);
        const double ratio = floorValue > 0 ? pathValue / floorValue : 0.0;
        const std::string goal =
            pair.goal > 0 ? Fixed(pair.goal) + "x" + (ratio > pair.goal ? " over" : "") : std::string("-");
        out << Line(name, floor->first, Figure(pathValue, pair.counter), Figure(floorValue, pair.counter),
                    Fixed(ratio) + "x", goal);
      }
    }
    out.flush();
  }

 private:
  struct Sample {
    double nanosecondsPerThreadIteration;
    std::map<std::string, double> counters;
  };

  void Record(const Run& run) {
    Sample sample;
    // A multi-threaded run reports the mean wall time of its threads over the
    // iterations of all of them: per thread, one iteration took `threads` times that.
    const double iterations = run.iterations > 0 ? static_cast<double>(run.iterations) : 1.0;
    sample.nanosecondsPerThreadIteration =
        run.real_accumulated_time * 1e9 / iterations * static_cast<double>(run.threads);
    for (const auto& [name, counter] : run.counters) sample.counters[name] = counter.value;
    m_samples[run.run_name.str()].push_back(std::move(sample));
  }

  static double Median(const std::vector<Sample>& samples, const std::string& counter) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
      if (counter.empty()) {
        values.push_back(sample.nanosecondsPerThreadIteration);
      } else if (const auto it = sample.counters.find(counter); it != sample.counters.end()) {
        values.push_back(it->second);
      }
    }
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  static std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
  }

  // Times in ns or us; a counter in its own unit, the last part of names like "p50_us".
  static std::string Figure(double value, const std::string& counter) {
    char text[48];
    if (!counter.empty()) {
      const size_t underscore = counter.rfind('_');
      std::snprintf(text, sizeof text, "%.3f %s", value,
                    underscore == std::string::npos ? "" : counter.c_str() + underscore + 1);
    } else if (value >= 10000) {
      std::snprintf(text, sizeof text, "%.3f us", value / 1000);
    } else {
      std::snprintf(text, sizeof text, "%.1f ns", value);
    }
    return text;
  }

  static std::string Line(const std::string& path, const std::string& floor, const std::string& pathFigure,
                          const std::string& floorFigure, const std::string& ratio, const std::string& goal) {
    char text[512];
    std::snprintf(text, sizeof text, "%-50s %-46s %13s %13s %7s %s\n", path.c_str(), floor.c_str(),
                  pathFigure.c_str(), floorFigure.c_str(), ratio.c_str(), goal.c_str());
    return text;
  }

  std::vector<FloorPair> m_pairs;
  std::map<std::string, std::vector<Sample>> m_samples;
};

// The program's main: the library's flags, the defaults above, the table and the ratios.
inline int RunBesideFloors(int argc, char** argv, std::vector<FloorPair> pairs) {
  std::vector<std::string> defaults = {"--benchmark_repetitions=5",
                                       "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> args(argv, argv + argc);
  for (std::string& flag : defaults) {
    const std::string_view name(flag.data(), flag.find('='));
    const bool given = std::any_of(argv + 1, argv + argc, [&](const char* arg) {
      return std::string_view(arg).substr(0, name.size()) == name;
    });
    if (!given) args.push_back(flag.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  FloorReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
