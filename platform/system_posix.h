// What the POSIX files of the platform layer share: the helpers that serve more than one of its
// concerns. For platform/ alone; the rest of the program knows platform.h only.
#pragma once

namespace brimvale::platform {

// Process and signals (process_posix.cpp).

// Waits until `fd` has input to give, or its end, or an error; false when a stop is asked for
// first (see WatchStopSignals).
bool WaitForInput(int fd);

}  // namespace brimvale::platform
