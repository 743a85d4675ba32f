// Repairing a frame's rotation block, beside the same polar rotation from Eigen's
// JacobiSVD (full U and V) and U V^T on the same seeded near-rotations, with the
// ratio of the two; the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <random>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "bench/FloorRatio.h"

namespace {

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
    const Eigen::Quaterniond q(normal(random), normal(random), normal(random), normal(random));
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
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) frames[i](r, c) = Blocks()[i](r, c);
  }
  Frame work;
  std::size_t i = 0;
  for (auto _ : state) {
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
    Eigen::Matrix3d q = svd.matrixU() * svd.matrixV().transpose();
    benchmark::DoNotOptimize(q.data());
    i = (i + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EigenJacobiSvdPolar)->Name(kFloor);

}  // namespace

int main(int argc, char** argv) { return bench::RunBesideFloors(argc, argv, {{kOurs, kFloor, "", 1.5}}); }
