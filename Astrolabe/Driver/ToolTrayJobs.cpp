/*
 * Hands closures from one thread to another and makes the sender wait. An entry is queued under
 * the mutex and run outside it, and its promise carries completion or the exception back.
 */
#include "Astrolabe/Driver/ToolTrayJobs.h"

#include <exception>
#include <utility>

void ToolTrayJobs::Open() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = true;
}

bool ToolTrayJobs::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open;
}

void ToolTrayJobs::Run(std::deque<std::shared_ptr<Entry>>& entries) {
  for (const std::shared_ptr<Entry>& entry : entries) {
    try {
      entry->job();
      entry->done.set_value();
    } catch (...) {
      entry->done.set_exception(std::current_exception());
    }
  }
}

void ToolTrayJobs::RunQueued() {
  std::deque<std::shared_ptr<Entry>> taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queued.empty()) return;
    taken.swap(m_queued);
  }
  Run(taken);
}

void ToolTrayJobs::Close() {
  std::deque<std::shared_ptr<Entry>> taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    // Closing and taking the queue under one lock leaves no gap: an entry is either taken here or
    // refused by RunOnDrivingThread, so no caller waits on a job nobody runs.
    taken.swap(m_queued);
  }
  Run(taken);
}

bool ToolTrayJobs::RunOnDrivingThread(Job job) {
  auto entry = std::make_shared<Entry>();
  entry->job = std::move(job);
  std::future<void> done = entry->done.get_future();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) return false;
    m_queued.push_back(entry);
  }
  done.get();
  return true;
}
