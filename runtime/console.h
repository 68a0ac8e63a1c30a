// The console: the one path displayed text takes to standard output.
//
// Batch protocol: the evaluator queues finished pieces (write) without ever
// waiting on output; a printer thread takes the whole queue in one swap, writes
// it outside the lock, flushes, and only then clears `busy` and signals `idle`.
// So once drain() returns, everything queued before it is out of the process.
// Each piece carries the pace in force when it was queued; the printer keeps
// at least that much time between the end of one piece and the start of the
// next, and never pauses inside a piece or before the very first one.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvantis {

class Console {
  public:
    struct Piece {
        std::string text;
        long long pace;  // nanoseconds
    };

    Console();
    // Writes to `out` instead of standard output; tests use it to capture output.
    explicit Console(std::FILE* out);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Queues one piece; an empty text is dropped.
    void write(std::string text);
    // The minimum time between two pieces queued from now on; negative means 0.
    void pace(long long nanoseconds);
    long long pace() const { return pace_ns; }
    // Waits until every queued piece has been written and flushed.
    void drain();

  private:
    void run();

    std::vector<Piece> queue;
    // Read and written only by the evaluator's thread; the printer uses the
    // pace stored in each piece, so this needs no lock.
    long long pace_ns = 0;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable idle;
    bool stop = false;
    bool busy = false;
    std::FILE* out;
    std::thread printer;
};

}  // namespace corvantis
