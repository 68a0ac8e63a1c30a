/*
 * Runs a detached thread that compares the kernel's available memory with a setting once a second
 * and ends the process when it is too low. The setting is read from the Library in every round, so
 * a change applies at the next check. The threshold, the comparison and the message are separate
 * functions that depend only on their arguments.
 */
#include "runtime/watchdog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>
#include <variant>

#include "number/number.h"
#include "runtime/library.h"
#include "runtime/system.h"

namespace corvantis {

namespace {

constexpr long long kDefaultMinFreeMb = 4096;
constexpr int kShutdownStatus = 2;

// A signal may cut the sleep short; resume it so that checks stay a second apart.
void sleep_one_second() {
    timespec left{1, 0};
    // nanosleep stores the unslept time back into left, so each retry sleeps only the remainder.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

[[noreturn]] void watch_memory() {
    for (;;) {
        sleep_one_second();
        long long threshold =
            min_free_threshold_mb(Library::instance().get(kSettingsNamespace, kMinFreeMbSetting));
        uint64_t available_kb = meminfo_kb("MemAvailable");
        if (memory_too_low(available_kb, threshold)) {
            std::string message = shutdown_message(available_kb / 1024, threshold);
            std::fwrite(message.data(), 1, message.size(), stderr);
            // _exit does not flush stdio, so pending output of every stream is written out here.
            std::fflush(nullptr);
            // Other threads may be mid-way through anything: run no exit
            // handlers or destructors.
            _exit(kShutdownStatus);
        }
    }
}

}  // namespace

void start_runtime() {
    // Stored before the thread exists, so this write cannot race with the watchdog's first read.
    Library::instance().set(kSettingsNamespace, kMinFreeMbSetting,
                            Value(Number(kDefaultMinFreeMb)));
    start_memory_watchdog();
}

void start_memory_watchdog() {
    std::thread(watch_memory).detach();
}

long long min_free_threshold_mb(const ValueRef& setting) {
    const Number* n = setting ? std::get_if<Number>(setting.get()) : nullptr;
    long long mb = 0;
    // A setting of 1.5 gives 2; a missing, non-numeric, negative or oversized one falls through to
    // the default.
    if (n && n->ceil().to_integer(mb) && mb >= 0) return mb;
    return kDefaultMinFreeMb;
}

bool memory_too_low(uint64_t available_kb, long long threshold_mb) {
    // A threshold of 0 turns the check off. Whole megabytes are compared: with 4096, a reading of
    // 4194303 kB counts as 4095 and triggers, while 4194304 does not.
    return threshold_mb > 0 && available_kb >= 1024 &&
           available_kb / 1024 < static_cast<uint64_t>(threshold_mb);
}

std::string shutdown_message(uint64_t available_mb, long long threshold_mb) {
    char buf[160];
    int n =
        std::snprintf(buf, sizeof buf,
                      "\ncorvantis: available memory %lu MB fell below %lld MB — shutting down\n",
                      static_cast<unsigned long>(available_mb), threshold_mb);
    // n is the full length of the text, which fits buf even with both numbers at their longest.
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace corvantis
