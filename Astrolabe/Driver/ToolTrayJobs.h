#pragma once
// Work for the thread that drives the tray client at this moment. The client must never
// be driven by two threads at once; while an acquisition thread runs, that thread is the
// driver, so other work (a tray dialog asked for over the channel) is handed to it and
// runs between two passes of its loop.
//
// The command thread opens the queue before it starts an acquisition thread; that thread
// closes it after its last use of the client, running whatever is still queued. So while
// the queue is open an acquisition thread will run the job, and once it is closed nobody
// but the command thread drives the client.
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class ToolTrayJobs {
 public:
  using Job = std::function<void()>;

  ToolTrayJobs() = default;
  ToolTrayJobs(const ToolTrayJobs&) = delete;
  ToolTrayJobs& operator=(const ToolTrayJobs&) = delete;

  // Command thread, before it starts the thread that will drive the client.
  void Open();
  // The driving thread, between two uses of the client: runs every queued job. A job's
  // failure goes back to the thread that queued it; none leaves here.
  void RunQueued();
  // The driving thread, after its last use of the client (and the command thread when
  // such a thread could not be started): runs the queued jobs, then closes.
  void Close();
  // The command thread: false when the queue is closed (the caller then drives the client
  // itself). Otherwise waits, without time-out, until the driving thread has run the job,
  // and rethrows what the job threw.
  bool RunOnDrivingThread(Job job);

  bool IsOpen() const;

 private:
  struct Entry {
    Job job;
    std::promise<void> done;
  };
  static void Run(std::deque<std::shared_ptr<Entry>>& entries);

  mutable std::mutex m_mutex;
  bool m_open = false;
  std::deque<std::shared_ptr<Entry>> m_queued;
};
