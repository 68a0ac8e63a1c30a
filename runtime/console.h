// The console: the one path displayed text takes to standard output.
//
// Batch protocol: the evaluator queues finished pieces (write) without ever
// waiting on output; a printer thread takes the whole queue in one swap, writes
// it outside the lock, flushes, and only then clears `busy` and signals `idle`.
// So once drain() returns, everything queued before it is out of the process.
// Each piece carries the pace in force when it was queued; the printer keeps
// at least that much time between the end of one piece and the start of the
// next, and never pauses inside a piece or before the very first one.
// discard() drops what is still queued and makes the printer skip the rest of
// the batch in hand, between pieces: a piece is always written whole or not
// at all, so an interrupted line never leaves half a piece behind.
#pragma once

#include <atomic>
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
    // Drops every piece not yet written, cutting short a pause in progress;
    // the pace stays as it is. Safe from any thread.
    void discard();

  private:
    void run();
    // Sleeps `ns` nanoseconds unless discard() cuts the batch short first.
    void pause_for(long long ns);

    std::vector<Piece> queue;
    // Read and written only by the evaluator's thread; the printer uses the
    // pace stored in each piece, so this needs no lock.
    long long pace_ns = 0;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable idle;
    bool stop = false;
    bool busy = false;
    // Set under `mutex` by discard() while a batch is being written; cleared
    // when that batch ends. Read between pieces without the lock.
    std::atomic<bool> cut{false};
    std::condition_variable cut_short;
    std::FILE* out;
    std::thread printer;
};

}  // namespace corvantis
