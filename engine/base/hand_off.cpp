/*
 * Runs the owner's job on one helper thread, one call at a time: Hand stores the index and sets
 * m_pending under the mutex, Loop runs the job with the mutex released and clears m_pending, and
 * Wait and the destructor block on m_done until it is clear.
 */
#include "engine/base/hand_off.h"

#include <utility>

namespace engine {

HandOff::HandOff(std::function<void(std::size_t)> job) : m_job(std::move(job)) {}

HandOff::~HandOff()
{
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_pending; });
        m_stop = true;
        m_work.notify_one();
    }
    m_thread.join();
}

void HandOff::Hand(std::size_t index)
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
    std::lock_guard lock(m_mutex);
    m_index = index;
    m_pending = true;
    m_work.notify_one();
}

void HandOff::Wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_pending; });
}

void HandOff::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_pending || m_stop; });
        // Only m_stop woke the thread with nothing pending, so the loop ends.
        if (!m_pending)
            return;
        const std::size_t index = m_index;
        lock.unlock();
        m_job(index);
        lock.lock();
        m_pending = false;
        m_done.notify_one();
    }
}

} // namespace engine
