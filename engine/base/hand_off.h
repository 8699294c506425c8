#pragma once

// A helper thread that does one job at a time for its owner, so that the owner works on one of
// two buffers while the job reads into, or writes from, the other: the read-ahead of the scan
// and the write-behind of the copy. The thread starts with the first job handed and ends with
// the object; the job runs on the helper thread, and what it writes is seen by the owner after
// `Wait`.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class HandOff
{
  public:
    // `job` is called with the index handed (0 or 1: the buffer to work on).
    explicit HandOff(std::function<void(std::size_t)> job);
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;
    // Waits for the job under way and ends the thread.
    ~HandOff();

    // Whether a job was ever handed (the thread runs).
    bool Started() const { return m_thread.joinable(); }

    // Hands the next job; the one before must be done (`Wait`). Starts the thread at the first.
    void Hand(std::size_t index);

    // Waits until the job handed last is done; at once when none is under way.
    void Wait();

  private:
    void Loop();

    std::function<void(std::size_t)> m_job;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    bool m_pending = false;
    bool m_stop = false;
    std::size_t m_index = 0;
    std::thread m_thread; // last: it ends before the rest goes
};

} // namespace engine
