// SIGINT and SIGTERM as a readable descriptor (POSIX): each signal writes a byte into a pipe,
// so that a program's event loop wakes on it like on any other event and runs its shut-down
// outside the signal handler.
#pragma once

namespace quorvel {

// Installs the handlers once and returns the pipe's read end (non-blocking), or -1 when no pipe
// could be made. Later calls return the same descriptor.
int termination_signal_descriptor();

// Reads every byte the signals have written so far.
void drain_termination_signals();

}  // namespace quorvel
