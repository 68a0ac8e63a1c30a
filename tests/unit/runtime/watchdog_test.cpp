#include "runtime/watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "number/number.h"
#include "number_value.h"
#include "runtime/library.h"
#include "runtime/system.h"

namespace corvantis {
namespace {

TEST(Watchdog, ThresholdFromSetting) {
    struct Row {
        ValueRef setting;
        long long want;
        const char* what;
    };
    const Row rows[] = {
        {nullptr, 4096, "no value"},
        {make_ref(), 4096, "nil"},
        {make_ref(true), 4096, "bool"},
        {make_ref(StringBody(std::make_shared<const std::u16string>(u"100"))),
         4096, "string"},
        {number("0"), 0, "0"},
        {number("0.5"), 1, "0.5"},
        {number("-0.5"), 0, "-0.5 (ceiling 0)"},
        {number("-1"), 4096, "-1"},
        {number("2048"), 2048, "2048"},
        {number("2047.01"), 2048, "2047.01"},
        {number("9223372036854775807"), 9223372036854775807LL, "2^63 - 1"},
        {number("9223372036854775808"), 4096, "2^63"},
        {number("1e30"), 4096, "1e30"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(min_free_threshold_mb(row.setting), row.want) << row.what;
}

TEST(Watchdog, ShutsDownOnlyBelowTheThreshold) {
    struct Row {
        uint64_t available_kb;
        long long threshold_mb;
        bool want;
    };
    const Row rows[] = {
        {1000 * 1024, 1000, false},        // exactly the threshold
        {1000 * 1024 + 1023, 1001, true},  // 1000 whole MB
        {999 * 1024 + 1023, 1000, true},   // one MB less
        {1001 * 1024, 1000, false},
        {1024, 2, true},          // the smallest reading that counts
        {1023, 4096, false},      // under 1 MB never counts
        {0, 4096, false},         // unreadable memory table
        {1000 * 1024, 0, false},  // a threshold of 0 disables the check
        {1000 * 1024, -1, false},
        {4096ULL * 1024 * 1024, 9223372036854775807LL, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(memory_too_low(row.available_kb, row.threshold_mb), row.want)
            << row.available_kb << " kB against " << row.threshold_mb << " MB";
    }
}

TEST(Watchdog, ShutdownMessage) {
    EXPECT_EQ(shutdown_message(1000, 4096),
              "\ncorvantis: available memory 1000 MB fell below 4096 MB — shutting down\n");
    EXPECT_EQ(shutdown_message(18446744073709551615ULL, 9223372036854775807LL),
              "\ncorvantis: available memory 18446744073709551615 MB fell below "
              "9223372036854775807 MB — shutting down\n");
}

// An extended regular expression that matches exactly `text`.
std::string exactly(const std::string& text) {
    std::string re = "^";
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

// The statements below run in a child process started afresh (the threadsafe
// death-test style re-executes this binary), so the library store there holds
// only what the child stores.
class WatchdogProcess : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Keeps the child alive long enough for the watchdog; exiting 0 means it
    // never fired.
    [[noreturn]] static void wait_for_watchdog(int seconds) {
        for (int i = 0; i < seconds * 10; ++i)
            usleep(100000);
        _exit(0);
    }
};

const std::string kFixtureMeminfo = CORVANTIS_TEST_DATA "/runtime/meminfo_1000mb";

TEST_F(WatchdogProcess, StartRuntimeStoresTheDefaultAndShutsDownBelowIt) {
    EXPECT_EXIT(
        {
            host_testing::set_meminfo_path(kFixtureMeminfo);
            start_runtime();
            // A fresh process holds exactly the one default.
            std::vector<std::string> keys = Library::instance().list();
            if (keys != std::vector<std::string>{"system.min_free_mb"}) _exit(3);
            long long mb = 0;
            ValueRef v = Library::instance().get("system", "min_free_mb");
            if (!v || !std::get<Number>(*v).to_integer(mb) || mb != 4096) _exit(4);
            wait_for_watchdog(10);
        },
        ::testing::ExitedWithCode(2),
        exactly("\ncorvantis: available memory 1000 MB fell below 4096 MB — shutting down\n"));
}

// A threshold of 0 keeps the process alive; the watchdog re-reads the setting
// each second, so raising it later still ends the process.
TEST_F(WatchdogProcess, RereadsTheThresholdEverySecond) {
    EXPECT_EXIT(
        {
            host_testing::set_meminfo_path(kFixtureMeminfo);
            Library::instance().set("system", "min_free_mb", Value(Number(0)));
            start_memory_watchdog();
            usleep(2500000);
            Library::instance().set("system", "min_free_mb", Value(Number(1001)));
            wait_for_watchdog(10);
        },
        ::testing::ExitedWithCode(2),
        exactly("\ncorvantis: available memory 1000 MB fell below 1001 MB — shutting down\n"));
}

// The real memory table, with a floor no machine reaches.
TEST_F(WatchdogProcess, VeryHighFloorEndsTheProcessWithStatusTwo) {
    EXPECT_EXIT(
        {
            Library::instance().set("system", "min_free_mb", Value(Number(1000000000000LL)));
            start_memory_watchdog();
            wait_for_watchdog(10);
        },
        ::testing::ExitedWithCode(2),
        "^\ncorvantis: available memory [0-9]+ MB fell below 1000000000000 MB — shutting "
        "down\n$");
}

}  // namespace
}  // namespace corvantis
