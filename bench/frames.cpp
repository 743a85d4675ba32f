// Repairing a frame's rotation block, beside the same polar rotation from Eigen's
// JacobiSVD (full U and V) and U V^T on the same seeded near-rotations. The ratio of
// the two is printed at the end; the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"

namespace {

// Compares two ways of turning a slightly distorted 3x3 block back into a rotation. NearRotations
// makes 256 blocks, Blocks shares them, and both benchmarks cycle through them in the same order.
// RatioReporter collects the times by benchmark name while the runs are reported, then divides the
// two once all are done.
constexpr std::size_t kFrames = 256;
const char* const kOurs = "Orthonormalize";
const char* const kFloor = "EigenJacobiSvdPolar";

// Rotations times scalings within 2 % plus noise of 1e-3.
std::vector<Eigen::Matrix3d> NearRotations() {
  std::mt19937_64 random(4112);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> scaling(0.98, 1.02);
  std::uniform_real_distribution<double> noise(-1e-3, 1e-3);
  std::vector<Eigen::Matrix3d> blocks;
  for (std::size_t i = 0; i < kFrames; ++i) {
    // Four independent normal values, normalised, give a rotation drawn evenly from all
    // orientations.
    const Eigen::Quaterniond q(normal(random), normal(random), normal(random), normal(random));
    // Multiplying by a diagonal on the right scales the columns, which stay perpendicular until
    // the noise is added.
    Eigen::Matrix3d block =
        q.normalized().toRotationMatrix() * Eigen::Vector3d(scaling(random), scaling(random), scaling(random)).asDiagonal();
    for (int k = 0; k < 9; ++k) block.data()[k] += noise(random);
    blocks.push_back(block);
  }
  return blocks;
}

const std::vector<Eigen::Matrix3d>& Blocks() {
  static const std::vector<Eigen::Matrix3d> blocks = NearRotations();
  return blocks;
}

void Orthonormalize(benchmark::State& state) {
  std::vector<Frame> frames(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    frames[i].SetIdentity();
    // Copied by row and column, so the storage orders of the two matrix types need not agree.
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) frames[i](r, c) = Blocks()[i](r, c);
  }
  Frame work;
  std::size_t i = 0;
  for (auto _ : state) {
    // Orthonormalize works in place, so it gets a fresh copy; otherwise every pass after the first
    // 256 iterations would meet frames already repaired. The floor copies its block inside the
    // timing too.
    work = frames[i];
    benchmark::DoNotOptimize(work.Orthonormalize());
    benchmark::DoNotOptimize(work.Data());
    i = (i + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Orthonormalize)->Name(kOurs);

void EigenJacobiSvdPolar(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Eigen::Matrix3d block = Blocks()[i];
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(block, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // With block = U S V^T, dropping S leaves the orthogonal polar factor: for R * diag(1.01,
    // 0.99, 1.0) without noise that is R itself.
    Eigen::Matrix3d q = svd.matrixU() * svd.matrixV().transpose();
    benchmark::DoNotOptimize(q.data());
    i = (i + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EigenJacobiSvdPolar)->Name(kFloor);

// Keeps each run's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Aggregates such as means and failed runs are skipped; a later run under the same name
    // replaces the earlier time.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = m_times.find(kOurs);
    const auto floor = m_times.find(kFloor);
    // If a filter left out either benchmark, no ratio is printed. Times of 150 and 100 would print
    // 1.50x; the result does not affect the exit code.
    if (ours != m_times.end() && floor != m_times.end() && floor->second > 0.0)
      std::printf("%s / %s: %.2fx (goal: at most 1.50x)\n", kOurs, kFloor, ours->second / floor->second);
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
