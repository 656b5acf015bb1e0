// A fault device for tests that must set the order in which the writers' threads read and write,
// rather than hope for it: a read of one exact size waits until some files have been closed (or
// until the test lets it go), and writes of another exact size find the disk full. Sizes pick
// out entries: a test gives the entries it means sizes that no other copy asks for. Installed
// while it lives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "installed_faults.h"
#include "platform.h"

namespace brimvale::testing {

class OrderedFaults : public platform::IoFaults {
public:
    OrderedFaults() = default;
    OrderedFaults(const OrderedFaults &) = delete;
    OrderedFaults &operator=(const OrderedFaults &) = delete;

    // Reads of `size` bytes wait until `closes` files have been closed from now on, or until
    // letGo().
    void holdReads(std::size_t size, std::size_t closes = SIZE_MAX)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_heldSize = size;
        m_closesToGo = closes;
    }
    void letGo()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closesToGo = 0;
        m_changed.notify_all();
    }
    // Writes of `size` bytes take half of what they are given and fail as on a full disk, the
    // first `times` of them.
    void noRoomFor(std::size_t size, std::size_t times = SIZE_MAX)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_noRoomSize = size;
        m_noRoomTimes = times;
    }

    // Wait until a read, or a write, of `size` bytes has been asked for; false when none came
    // in a minute.
    bool waitForRead(std::size_t size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_reads.count(size) > 0; });
    }
    bool waitForWrite(std::size_t size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_lastWriters.count(size) > 0; });
    }
    // False when a held read went on only because a minute had passed.
    bool heldReadsLetGo() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return !m_timedOut;
    }
    // The thread that wrote last, by the size of the write.
    std::map<std::size_t, std::thread::id> lastWriters() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastWriters;
    }
    // The sizes of the writes asked for, in the order they came.
    std::vector<std::size_t> writes() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

    std::size_t allowRead(std::size_t count) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_reads[count];
        m_changed.notify_all();
        // Generous: a loaded machine may take its time, a wrong order never lets it go.
        if (count == m_heldSize && !m_changed.wait_for(lock, kPatience, [this] { return m_closesToGo == 0; }))
            m_timedOut = true;
        return count;
    }
    std::size_t allowWrite(std::size_t count) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lastWriters[count] = std::this_thread::get_id();
        m_writes.push_back(count);
        m_changed.notify_all();
        if (count != m_noRoomSize || m_noRoomTimes == 0)
            return count;
        --m_noRoomTimes;
        return count / 2;
    }
    bool allowClose() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closesToGo > 0 && m_closesToGo != SIZE_MAX)
            --m_closesToGo;
        m_changed.notify_all();
        return true;
    }

private:
    static constexpr std::chrono::seconds kPatience{60};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_heldSize = SIZE_MAX;
    std::size_t m_closesToGo = SIZE_MAX;
    std::size_t m_noRoomSize = SIZE_MAX;
    std::size_t m_noRoomTimes = 0;
    bool m_timedOut = false;
    std::map<std::size_t, std::size_t> m_reads;  // reads asked for, by size
    std::map<std::size_t, std::thread::id> m_lastWriters;
    std::vector<std::size_t> m_writes;
    // Last: the device is removed before the rest of it goes.
    InstalledFaults m_installed{*this};
};

}  // namespace brimvale::testing
