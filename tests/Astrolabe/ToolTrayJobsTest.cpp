// Work handed to the thread that drives the tray client: it runs there, its failure
// comes back, and once the queue is closed the caller drives the client itself.
#include "Astrolabe/Driver/ToolTrayJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

TEST(ToolTrayJobs, AClosedQueueLeavesTheJobToTheCaller) {
  ToolTrayJobs jobs;
  bool ran = false;
  EXPECT_FALSE(jobs.RunOnDrivingThread([&] { ran = true; }));
  EXPECT_FALSE(ran);
  jobs.Open();
  jobs.Close();
  EXPECT_FALSE(jobs.RunOnDrivingThread([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// A stand-in for the acquisition loop: runs the queued jobs between passes until told
// to end, then closes the queue.
class DrivingThread {
 public:
  explicit DrivingThread(ToolTrayJobs& jobs) : m_jobs(jobs) {
    m_jobs.Open();
    m_thread = std::thread([this] {
      m_id = std::this_thread::get_id();
      m_started = true;
      while (!m_end) {
        m_jobs.RunQueued();
        std::this_thread::yield();
      }
      m_jobs.Close();
    });
    while (!m_started) std::this_thread::yield();
  }
  ~DrivingThread() { End(); }
  void End() {
    m_end = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::thread::id Id() const { return m_id; }

 private:
  ToolTrayJobs& m_jobs;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_end{false};
  std::thread::id m_id;
  std::thread m_thread;
};

TEST(ToolTrayJobs, AnOpenQueueRunsTheJobOnTheDrivingThreadAndReturnsWhenItIsDone) {
  ToolTrayJobs jobs;
  DrivingThread driving(jobs);
  std::thread::id ranOn;
  bool done = false;
  ASSERT_TRUE(jobs.RunOnDrivingThread([&] {
    ranOn = std::this_thread::get_id();
    done = true;
  }));
  EXPECT_TRUE(done);
  EXPECT_EQ(ranOn, driving.Id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(ToolTrayJobs, AJobsFailureComesBackToItsCallerAndTheDrivingThreadGoesOn) {
  ToolTrayJobs jobs;
  DrivingThread driving(jobs);
  EXPECT_THROW(jobs.RunOnDrivingThread([] { throw std::runtime_error("tray refused"); }), std::runtime_error);
  int runs = 0;
  EXPECT_TRUE(jobs.RunOnDrivingThread([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

TEST(ToolTrayJobs, AThreadThatEndsWhileJobsAreHandedToItRunsEachOnceOrLeavesItToTheCaller) {
  ToolTrayJobs jobs;
  std::atomic<int> runs{0};
  {
    DrivingThread driving(jobs);
    std::thread callers[4];
    for (std::thread& caller : callers) {
      caller = std::thread([&] {
        for (int i = 0; i < 200; ++i) {
          if (!jobs.RunOnDrivingThread([&] { runs.fetch_add(1); })) runs.fetch_add(1);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    driving.End();
    for (std::thread& caller : callers) caller.join();
  }
  EXPECT_EQ(runs.load(), 800);
  EXPECT_FALSE(jobs.IsOpen());
}

}  // namespace
