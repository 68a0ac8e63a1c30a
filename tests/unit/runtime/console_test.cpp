#include "runtime/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace corvantis {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long long kMs = 1000000;  // nanoseconds

// A temporary file the console writes to. The text is read through the
// descriptor, bypassing the stream's buffer, so only flushed bytes are seen.
class Capture {
  public:
    Capture() : file(std::tmpfile()) {}
    ~Capture() { std::fclose(file); }
    std::FILE* stream() const { return file; }
    std::string text() const {
        std::string all;
        char buf[4096];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(fileno(file), buf, sizeof buf, at)) > 0; at += n) {
            all.append(buf, static_cast<size_t>(n));
        }
        return all;
    }

  private:
    std::FILE* file;
};

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(Console, DrainLeavesEveryPieceWrittenInOrder) {
    Capture out;
    Console console(out.stream());
    console.write("one\n");
    console.write("[1, 2]\n[3]\n");
    console.write("three\n");
    console.drain();
    EXPECT_EQ(out.text(), "one\n[1, 2]\n[3]\nthree\n");
    // A drain with nothing pending returns, and later pieces follow the earlier ones.
    console.drain();
    console.write("four\n");
    console.drain();
    EXPECT_EQ(out.text(), "one\n[1, 2]\n[3]\nthree\nfour\n");
}

TEST(Console, PaceIsNeverNegative) {
    struct Row {
        long long set;
        long long want;
    };
    const Row rows[] = {{100 * kMs, 100 * kMs}, {1, 1}, {0, 0}, {-5, 0}, {-100 * kMs, 0}};
    Capture out;
    Console console(out.stream());
    EXPECT_EQ(console.pace(), 0);
    for (const Row& row : rows) {
        console.pace(row.set);
        EXPECT_EQ(console.pace(), row.want) << "pace(" << row.set << ")";
    }
}

// An empty text must not count as the first written piece: if it did, the next
// piece would wait out the (very long) pace before being written.
TEST(Console, EmptyTextQueuesNothing) {
    Capture out;
    Console console(out.stream());
    console.pace(20000 * kMs);
    console.write("");
    console.write("first\n");
    auto drained = std::async(std::launch::async, [&] { console.drain(); });
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(out.text(), "first\n");
}

TEST(Console, PausesBetweenPieces) {
    Capture out;
    Console console(out.stream());
    console.pace(50 * kMs);
    Clock::time_point start = Clock::now();
    console.write("a\n");
    console.write("b\n");
    console.write("c\n");
    console.drain();
    EXPECT_GE(since(start), milliseconds(100));
    EXPECT_EQ(out.text(), "a\nb\nc\n");
}

// The pace in force when a piece was queued is the one it waits for, even if
// the pace changes before the printer reaches it.
TEST(Console, EachPieceCarriesItsOwnPace) {
    Capture out;
    Console console(out.stream());
    console.pace(80 * kMs);
    Clock::time_point start = Clock::now();
    console.write("a\n");
    console.write("b\n");
    console.pace(0);
    console.write("c\n");
    console.drain();
    EXPECT_GE(since(start), milliseconds(80));
    EXPECT_EQ(out.text(), "a\nb\nc\n");
}

TEST(Console, PauseSpansBatches) {
    Capture out;
    Console console(out.stream());
    console.pace(80 * kMs);
    Clock::time_point start = Clock::now();
    console.write("a\n");
    console.drain();
    console.write("b\n");
    console.drain();
    EXPECT_GE(since(start), milliseconds(80));
    EXPECT_EQ(out.text(), "a\nb\n");
}

// A paced line must be visible before the pause that follows it, not only
// once the next line is written.
TEST(Console, FlushesBeforePausing) {
    Capture out;
    Console console(out.stream());
    console.pace(600 * kMs);
    console.write("a\n");
    console.write("b\n");
    std::string seen;
    Clock::time_point start = Clock::now();
    while ((seen = out.text()).empty() && since(start) < milliseconds(10000)) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(seen, "a\n");
    console.drain();
    EXPECT_EQ(out.text(), "a\nb\n");
}

TEST(Console, DestructorWritesEverythingQueuedWithItsPauses) {
    Capture out;
    Clock::time_point start;
    {
        Console console(out.stream());
        console.pace(20 * kMs);
        start = Clock::now();
        for (int i = 0; i < 5; ++i)
            console.write("line " + std::to_string(i) + "\n");
    }
    EXPECT_GE(since(start), milliseconds(80));
    EXPECT_EQ(out.text(), "line 0\nline 1\nline 2\nline 3\nline 4\n");
}

// Ctrl-C at the prompt: whatever is still queued goes, a pause in progress
// ends at once, and nothing is ever written in part. The pace stays, and the
// console goes on writing what comes after.
TEST(Console, DiscardDropsWhatIsQueuedAndEndsThePause) {
    Capture out;
    Console console(out.stream());
    console.pace(600000 * kMs);
    console.write("first\n");
    console.write("second\n");
    console.write("third\n");
    Clock::time_point start = Clock::now();
    while (out.text().empty() && since(start) < milliseconds(10000)) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    console.discard();
    console.drain();
    EXPECT_EQ(out.text(), "first\n");
    EXPECT_EQ(console.pace(), 600000 * kMs);
    console.pace(0);
    console.write("after\n");
    console.drain();
    EXPECT_EQ(out.text(), "first\nafter\n");
}

// A discard with nothing in hand must not cut the next batch short.
TEST(Console, DiscardWhenIdleLeavesLaterOutputAlone) {
    Capture out;
    Console console(out.stream());
    console.discard();
    console.write("one\n");
    console.write("two\n");
    console.drain();
    EXPECT_EQ(out.text(), "one\ntwo\n");
}

}  // namespace
}  // namespace corvantis
