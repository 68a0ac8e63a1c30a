// Ctrl-C at the interactive prompt.
//
// The prompt blocks SIGINT in its own thread before it starts any other, so
// every thread of the process inherits the block and the signal is only ever
// taken by one watcher thread with sigwait. The watcher runs in ordinary thread
// context, not in a signal handler, so it may lock and notify: it raises the
// flag the evaluator polls, cuts short whatever the console still has queued
// for the interrupted line, and wakes the prompt's input wait through a pipe.
// Nothing is ever touched from inside a signal handler.
//
// A file run never starts the watcher: there SIGINT keeps its default action.
#pragma once

#include <atomic>
#include <string_view>

namespace corvantis {

class Console;

// Raised by the watcher; cleared by the prompt once it has handled it.
extern std::atomic<bool> interrupt_flag;

// Polled by the evaluator before each statement; one relaxed load.
inline bool interrupt_requested() {
    return interrupt_flag.load(std::memory_order_relaxed);
}

// The message of the error an interrupted evaluation unwinds with.
inline constexpr std::string_view kInterruptedMessage = "interrupted";

// Blocks SIGINT in the calling thread (and so in every thread it starts from
// now on) and starts the watcher. Only the first call does anything.
void start_interrupt_watch();

// Readable while an interrupt waits to be taken; -1 before the watch starts.
int interrupt_fd();

// Clears the flag and empties the pipe; true when an interrupt was pending.
bool take_interrupt();

// The console whose queue an interrupt cuts short; null for none. The prompt
// clears it before the console is destroyed.
void interrupt_console(Console* console);

}  // namespace corvantis
