// Fault devices for the platform's test seam, and the guard that installs one: the device set
// before it comes back when the guard goes, however its scope is left, so that a test that throws
// or fails an ASSERT leaves no fault behind for the tests after it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace brimvale::testing {

// Installs `faults` for the life of the guard (nullptr: none). Declare the guard after the
// device, so that the device is removed before it goes.
class InstalledFaults {
public:
    explicit InstalledFaults(platform::IoFaults *faults) : m_before(platform::SetIoFaults(faults)) {}
    explicit InstalledFaults(platform::IoFaults &faults) : InstalledFaults(&faults) {}
    ~InstalledFaults() { platform::SetIoFaults(m_before); }
    InstalledFaults(const InstalledFaults &) = delete;
    InstalledFaults &operator=(const InstalledFaults &) = delete;

private:
    platform::IoFaults *m_before;
};

// A disk that fills up: lets `room` bytes be written, then no more, as the error of a full disk.
// Asked by every thread that writes.
class FullDisk : public platform::IoFaults {
public:
    explicit FullDisk(std::uint64_t room) : m_room(room) {}
    std::size_t allowWrite(std::size_t count) override
    {
        std::uint64_t room = m_room.load();
        std::size_t allowed;
        do
            allowed = static_cast<std::size_t>(std::min<std::uint64_t>(room, count));
        while (!m_room.compare_exchange_weak(room, room - allowed));
        return allowed;
    }
    // Room again, as once files were removed; for one device used by several runs.
    void setRoom(std::uint64_t room) { m_room = room; }

private:
    std::atomic<std::uint64_t> m_room;
};

}  // namespace brimvale::testing
