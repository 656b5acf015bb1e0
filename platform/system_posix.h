// What the POSIX files of the platform layer share: the helpers that serve more than one of its
// concerns. For platform/ alone; the rest of the program knows platform.h only.
#pragma once

namespace brimvale::platform {

// Files (file_posix.cpp).

// Why the open `fd` is no regular file to read: EISDIR for a folder, ESPIPE for a pipe or a
// socket, which have no positions to read at, ENOTSUP for anything else but a regular file, the
// system's error when it cannot be looked at; 0 for a regular file.
int RegularFileRefusal(int fd);

// Process and signals (process_posix.cpp).

// Waits until `fd` has input to give, or its end, or an error; false when a stop is asked for
// first (see WatchStopSignals).
bool WaitForInput(int fd);

}  // namespace brimvale::platform
