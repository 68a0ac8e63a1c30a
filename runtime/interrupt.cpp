/*
 * Turns Ctrl-C into a flag that running code can poll and a byte in a pipe that an input wait can
 * watch. start_interrupt_watch sets up the signal mask, then the pipe, then the detached thread,
 * and take_interrupt resets flag and pipe together. The console pointer is shared under a mutex.
 */
#include "runtime/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "runtime/console.h"

namespace corvantis {

std::atomic<bool> interrupt_flag{false};

namespace {

int pipe_ends[2] = {-1, -1};

// Guards `console` against the prompt clearing it while the watcher uses it.
std::mutex console_lock;
Console* console = nullptr;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

void watch() {
    sigset_t set = interrupt_set();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        interrupt_flag.store(true, std::memory_order_relaxed);
        // A full pipe already says that an interrupt is pending.
        char byte = 1;
        while (write(pipe_ends[1], &byte, 1) == -1 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> hold(console_lock);
        if (console) console->discard();
    }
}

}  // namespace

void start_interrupt_watch() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t set = interrupt_set();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Nonblocking ends let the watcher's write fail on a full pipe and the read loop in
        // take_interrupt stop on an empty one. Without a pipe the flag still works.
        if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_ends[0] = pipe_ends[1] = -1;
        }
        std::thread(watch).detach();
    });
}

int interrupt_fd() {
    return pipe_ends[0];
}

bool take_interrupt() {
    bool was = interrupt_flag.exchange(false, std::memory_order_relaxed);
    char bytes[64];
    if (pipe_ends[0] >= 0) {
        while (read(pipe_ends[0], bytes, sizeof bytes) > 0) {
        }
    }
    return was;
}

void interrupt_console(Console* target) {
    // Waits out a discard in progress, so after a call with null the watcher no longer uses the
    // old console.
    std::lock_guard<std::mutex> hold(console_lock);
    console = target;
}

}  // namespace corvantis
