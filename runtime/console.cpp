#include "runtime/console.h"

#include <chrono>
#include <utility>

namespace corvantis {

namespace {

long long steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Console::Console() : Console(stdout) {}

Console::Console(std::FILE* out) : out(out) {
    printer = std::thread(&Console::run, this);
}

Console::~Console() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
    }
    work_ready.notify_all();
    printer.join();
}

void Console::write(std::string text) {
    if (text.empty()) return;
    long long piece_pace = pace_ns;
    bool was_empty;
    {
        std::lock_guard<std::mutex> hold(mutex);
        was_empty = queue.empty();
        queue.push_back(Piece{std::move(text), piece_pace});
    }
    if (was_empty) work_ready.notify_one();
}

void Console::pace(long long nanoseconds) {
    pace_ns = nanoseconds > 0 ? nanoseconds : 0;
}

void Console::discard() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        queue.clear();
        if (busy) cut.store(true, std::memory_order_relaxed);
    }
    cut_short.notify_all();
}

// A timed wait rather than a plain sleep, so that discard() can end it. A
// wake-up before the time is up, from a signal or otherwise, resumes the wait
// for whatever is left.
void Console::pause_for(long long ns) {
    std::unique_lock<std::mutex> hold(mutex);
    cut_short.wait_for(hold, std::chrono::nanoseconds(ns),
                       [this] { return cut.load(std::memory_order_relaxed); });
}

void Console::drain() {
    std::unique_lock<std::mutex> hold(mutex);
    idle.wait(hold, [this] { return queue.empty() && !busy; });
}

void Console::run() {
    long long last_written = 0;
    bool written_any = false;
    // Swapped with the queue each round, so its storage serves every batch.
    std::vector<Piece> batch;
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        work_ready.wait(hold, [this] { return stop || !queue.empty(); });
        // The queue is emptied before the stop flag is honoured, so the
        // destructor never loses a piece.
        if (queue.empty()) return;
        batch.swap(queue);
        busy = true;
        hold.unlock();

        for (const Piece& piece : batch) {
            if (cut.load(std::memory_order_relaxed)) break;
            long long remaining = last_written + piece.pace - steady_now_ns();
            if (written_any && piece.pace > 0 && remaining > 0) {
                // Make the previous line visible before waiting after it.
                std::fflush(out);
                pause_for(remaining);
                if (cut.load(std::memory_order_relaxed)) break;
            }
            std::fwrite(piece.text.data(), 1, piece.text.size(), out);
            last_written = steady_now_ns();
            written_any = true;
        }
        batch.clear();
        std::fflush(out);

        hold.lock();
        busy = false;
        cut.store(false, std::memory_order_relaxed);
        hold.unlock();
        idle.notify_all();
        hold.lock();
    }
}

}  // namespace corvantis
