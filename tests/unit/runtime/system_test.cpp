/*
 * Checks what the runtime reports about its host: user, working directory, memory, stack, firmware
 * memory devices and the library directory. Inputs are swapped through environment variables,
 * fixture files or the `host_testing` overrides, and the results are compared with fixed figures
 * or with what the system itself reports. Overrides and environment variables belong to the whole
 * process, so fixtures and guards put them back when a test ends. Changes that are hard or
 * impossible to undo, such as a new user id, run in a forked child that sends its answer back as
 * one string. Tests that need root, a password entry or a high enough limit skip themselves where
 * that is lacking.
 */
#include "runtime/system.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvantis {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(CORVANTIS_TEST_DATA) + "/host/";

// Sets or removes an environment variable for one scope and restores it after.
class EnvGuard {
  public:
    // A null `value` removes the variable, which is not the same as setting it to an empty string.
    EnvGuard(const char* name, const char* value) : name_(name) {
        // The old value is copied before `setenv` runs, because the pointer from `getenv` may not
        // survive a change to the environment.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    // Empty means the variable was not set, so the destructor removes it; a variable that was set
    // to an empty string is put back as empty.
    std::optional<std::string> old_;
};

// A fresh directory, removed with everything in it at the end of the scope.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        // `mkdtemp` replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "corv-host-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        // The overload that takes an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // reader called next sees the whole file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `body` in a forked child and returns what it produced, so a test can
// change process-wide state (user id, resource limits, working directory)
// without disturbing the tests that follow.
std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Locals of `body` are destroyed when it returns, but the child then leaves through
        // `_exit`. It must not return into the test, where it would unwind the caller's frame,
        // delete the parent's scratch directory and carry on with the remaining tests.
        std::string out = body();
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    // End of file arrives once no write end is open, which is why the parent closes its own copy
    // first. Reading comes before `waitpid`: the other way round, a child with more output than
    // the pipe holds would block in `write` while the parent waited for it to exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// A user id with no password entry, for the fallbacks of username and home_dir.
constexpr uid_t kStrangerUid = 54321;

bool can_become_stranger() {
    // Switching to an arbitrary user id needs root, and the id must have no password entry or the
    // fallbacks would not be reached.
    return ::geteuid() == 0 && ::getpwuid(kStrangerUid) == nullptr;
}

// --- user and place ---------------------------------------------------------

TEST(HostUser, PasswordEntryWinsOverUser) {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr) GTEST_SKIP() << "this user has no password entry";
    // The name is copied because the entry lives in storage that a later `getpwuid` call may
    // overwrite. The same holds for the home directory in the next test.
    std::string name = entry->pw_name;
    EnvGuard user("USER", "someone-else");
    EXPECT_EQ(username(), name);
}

TEST(HostUser, HomeComesFromEnvironmentThenPasswordEntry) {
    {
        // The directory does not exist, so this also pins that the value of HOME is returned
        // without a check on disk.
        EnvGuard home("HOME", "/no/such/home");
        EXPECT_EQ(home_dir(), "/no/such/home");
    }
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr) GTEST_SKIP() << "this user has no password entry";
    std::string dir = entry->pw_dir;
    // With HOME removed, the password entry is the next source.
    EnvGuard home("HOME", nullptr);
    EXPECT_EQ(home_dir(), dir);
}

TEST(HostUser, FallbacksWithoutPasswordEntry) {
    if (!can_become_stranger()) GTEST_SKIP() << "needs root and a free user id";
    struct Row {
        const char* user;
        const char* home;
        std::string expected;  // username, then "|", then home_dir
    };
    const Row rows[] = {
        {nullptr, nullptr, "unknown|/"},
        {"guest", "/srv/guest", "guest|/srv/guest"},
    };
    for (const Row& row : rows) {
        // Each row gets its own child, because a root process that calls `setuid` gives up its
        // saved id too and could not switch back for the next row.
        std::string got = in_child([&] {
            if (::setuid(kStrangerUid) != 0) return std::string("setuid failed");
            EnvGuard user("USER", row.user);
            EnvGuard home("HOME", row.home);
            return username() + "|" + home_dir();
        });
        EXPECT_EQ(got, row.expected);
    }
}

TEST(HostPlace, CwdFollowsTheWorkingDirectory) {
    ScratchDir scratch;
    // The temporary directory may be reached through a symbolic link, while the kernel reports the
    // resolved path, so the expected value is resolved first.
    std::string real = fs::canonical(scratch.path).string();
    std::string got = in_child([&] {
        if (::chdir(real.c_str()) != 0) return std::string("chdir failed");
        return cwd();
    });
    EXPECT_EQ(got, real);
}

TEST(HostPlace, CwdIsQuestionMarkWhenUnreadable) {
    ScratchDir scratch;
    std::string removed = in_child([&] {
        fs::path gone = scratch.path / "gone";
        fs::create_directory(gone);
        // The child removes the directory it stands in, which leaves it with a working directory
        // that has no path.
        if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) return std::string("setup");
        return cwd();
    });
    EXPECT_EQ(removed, "?");
    // Deeper than the 4096-byte buffer holds.
    std::string too_long = in_child([&] {
        if (::chdir(scratch.path.c_str()) != 0) return std::string("setup");
        // Each level adds 200 letters and a slash, so 25 levels add 25 * 201 = 5025 bytes. The
        // steps are relative because an absolute path of that length would be refused by `mkdir`
        // and `chdir`.
        std::string step(200, 'd');
        for (int i = 0; i < 25; ++i) {
            if (::mkdir(step.c_str(), 0700) != 0 || ::chdir(step.c_str()) != 0) {
                return std::string("setup");
            }
        }
        return cwd();
    });
    EXPECT_EQ(too_long, "?");
}

TEST(HostPlace, HardwareThreadsIsNeverZero) {
    EXPECT_GE(hardware_threads(), 1u);
}

// --- memory -----------------------------------------------------------------

class HostMeminfo : public ::testing::Test {
  protected:
    // Runs after a failed assertion as well, so a fixture path does not leak into later tests.
    void TearDown() override { host_testing::set_meminfo_path(""); }
};

TEST_F(HostMeminfo, KeysMatchWholeAndFirst) {
    host_testing::set_meminfo_path(kData + "meminfo");
    struct Row {
        const char* key;
        uint64_t kb;
    };
    const Row rows[] = {
        {"MemTotal", 16384000},  // not the MemTotalX line before it, nor the later duplicate
        {"MemTotalX", 99},       // a key that extends another is its own key
        {"Mem", 0},              // a prefix of a key matches nothing
        {"MemAvailable", 8192001},
        {"Hugepagesize", 2048},  // a tab counts as a blank
        {"Bogus", 0},            // no digits
        {"Nowhere", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(meminfo_kb(row.key), row.kb) << row.key;
}

TEST_F(HostMeminfo, FiguresDeriveFromTheTable) {
    host_testing::set_meminfo_path(kData + "meminfo");
    // 16384000 kB / 1024 is exactly 16000, while 8192001 kB / 1024 is just over 8000 and is
    // rounded down.
    EXPECT_EQ(mem_total_mb(), 16000u);
    EXPECT_EQ(mem_available_mb(), 8000u);
    // 16384000 - 8192001 = 8191999 kB, which gives 7999 after division; subtracting the rounded
    // figures would give 16000 - 8000 = 8000.
    EXPECT_EQ(mem_used_mb(), 7999u);  // the difference is divided, not the parts
    EXPECT_EQ(mem_total_bytes(), 16384000ull * 1024);
    EXPECT_EQ(mem_available_bytes(), 8192001ull * 1024);
    EXPECT_EQ(mem_used_bytes(), 8191999ull * 1024);
    EXPECT_EQ(swap_total_bytes(), 2097152ull * 1024);
    EXPECT_EQ(swap_used_bytes(), 1048576ull * 1024);
}

TEST_F(HostMeminfo, UsedIsZeroWhenMoreIsFreeThanThereIs) {
    host_testing::set_meminfo_path(kData + "meminfo_overreported");
    // The figures are unsigned, so a plain subtraction would wrap round to a huge number instead
    // of going below zero.
    EXPECT_EQ(mem_used_mb(), 0u);
    EXPECT_EQ(mem_used_bytes(), 0u);
    EXPECT_EQ(swap_used_bytes(), 0u);
    EXPECT_EQ(mem_available_mb(), 1u);
}

TEST_F(HostMeminfo, MissingTableGivesZero) {
    host_testing::set_meminfo_path(kData + "no-such-meminfo");
    EXPECT_EQ(meminfo_kb("MemTotal"), 0u);
    EXPECT_EQ(mem_total_mb(), 0u);
    EXPECT_EQ(mem_used_bytes(), 0u);
    EXPECT_EQ(swap_total_bytes(), 0u);
}

TEST_F(HostMeminfo, EmptyPathRestoresTheKernelTable) {
    // A wrong path is set first so that the reset has something to undo; without it the test would
    // pass even if the reset did nothing.
    host_testing::set_meminfo_path(kData + "no-such-meminfo");
    host_testing::set_meminfo_path("");
    if (!fs::exists("/proc/meminfo")) GTEST_SKIP() << "no /proc/meminfo";
    EXPECT_GT(mem_total_bytes(), 0u);
}

// The kernel's own resident-size line, in bytes.
uint64_t status_rss_bytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // `rfind` with position 0 tests only the start of the line. `stoull` skips the blanks
        // after the six characters of the key and stops before the unit, and the kB figure is then
        // scaled to bytes.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

TEST(HostProcess, ResidentSizeGrowsWithTouchedMemory) {
    uint64_t before = process_memory_bytes();
    ASSERT_GT(before, 0u);
    constexpr size_t kBlock = 64u << 20;
    std::vector<char> block(kBlock);
    // Writing to the pages makes them resident; address space alone would not raise the figure.
    std::memset(block.data(), 1, block.size());
    // Mapped but never touched: counts towards the program size, not the resident set.
    constexpr size_t kReserved = 256u << 20;
    // The mapping stays in place until both readings are taken. At 256 MiB it is far larger than
    // the 16 MiB tolerance below, so a reading that counted it would fail.
    void* reserved = ::mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    uint64_t after = process_memory_bytes();
    uint64_t rss = status_rss_bytes();
    ::munmap(reserved, kReserved);
    // Half the block is enough, since other pages of the process may come and go between the two
    // readings.
    EXPECT_GE(after, before + kBlock / 2);
    EXPECT_LT(after, rss + kBlock / 4);
    // The tolerance is added to the left side because subtracting it from an unsigned `rss` could
    // wrap.
    EXPECT_GT(after + kBlock / 4, rss);
    // Using the block after the measurement keeps it alive and its contents needed until then.
    EXPECT_EQ(block[kBlock - 1], 1);
}

// --- stack ------------------------------------------------------------------

struct StackReading {
    bool ok = false;
    uint64_t used = 0;
    uint64_t total = 0;
};

StackReading read_stack() {
    StackReading r;
    r.ok = thread_stack_bytes(&r.used, &r.total);
    return r;
}

// Reads the stack `depth` frames deeper. Each frame holds a 4 KiB buffer that
// stays alive across the call below it, because the callee is handed its address.
__attribute__((noinline)) StackReading read_stack_below(int depth, volatile char* above) {
    volatile char pad[4096];
    // The volatile read and write tie each frame to its caller's buffer, so the compiler cannot
    // drop the buffers and flatten the recursion.
    pad[0] = above[0];
    return depth == 0 ? read_stack() : read_stack_below(depth - 1, pad);
}

void* stack_probe(void* out) {
    // `out` points at two readings in the creating thread's frame, which stay valid because that
    // thread joins before it looks at them.
    StackReading* r = static_cast<StackReading*>(out);
    r[0] = read_stack();
    volatile char top = 0;
    // The second reading is taken from the same thread, so the two differ only by the extra
    // frames.
    r[1] = read_stack_below(16, &top);
    return nullptr;
}

TEST(HostStack, ThreadStackMatchesItsAttributes) {
    constexpr size_t kSize = 1u << 20;
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kSize);
    StackReading readings[2];
    pthread_t thread;
    ASSERT_EQ(::pthread_create(&thread, &attr, stack_probe, readings), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attr);

    ASSERT_TRUE(readings[0].ok);
    EXPECT_GE(readings[0].total, kSize);
    // The system may round the requested 1 MiB up a little, but a total of 2 MiB or more would
    // mean some other stack was measured.
    EXPECT_LT(readings[0].total, 2 * kSize);
    EXPECT_GT(readings[0].used, 0u);
    EXPECT_LT(readings[0].used, readings[0].total);
    // Deeper calls use more of the stack: it grows downwards from start + size.
    ASSERT_TRUE(readings[1].ok);
    // Depths 16 down to 0 make 17 frames of at least 4096 bytes, 69632 in total, so the required
    // 65536 leaves one buffer to spare.
    EXPECT_GE(readings[1].used, readings[0].used + 16 * 4096);
    EXPECT_LT(readings[1].used, readings[1].total);
}

TEST(HostStack, OutputsAreOptional) {
    uint64_t total = 0;
    // Each output is left out in turn, and the call must still succeed and fill the other one.
    ASSERT_TRUE(thread_stack_bytes(nullptr, &total));
    EXPECT_GT(total, 0u);
    uint64_t used = 0;
    ASSERT_TRUE(thread_stack_bytes(&used, nullptr));
    EXPECT_GT(used, 0u);
}

TEST(HostStack, LimitIsTheSoftLimitOrZeroWhenUnlimited) {
    rlimit now;
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &now), 0);
    std::string got = in_child([&] {
        rlimit set = now;
        // Only the soft limit changes, to 3 * 1048576 = 3145728 bytes; the hard limit is kept
        // because an ordinary process could not raise it again.
        set.rlim_cur = 3u << 20;
        // A skip inside the child would not reach the test runner, so a dash is sent back and the
        // parent does the skipping.
        if (set.rlim_max != RLIM_INFINITY && set.rlim_max < set.rlim_cur) return std::string("-");
        if (::setrlimit(RLIMIT_STACK, &set) != 0) return std::string("setrlimit failed");
        std::string out = std::to_string(stack_limit_bytes());
        // The soft limit may not exceed the hard one, so the unlimited case can be tried only
        // where the hard limit is unlimited too. The expected string at the end branches on the
        // same condition.
        if (now.rlim_max == RLIM_INFINITY) {
            set.rlim_cur = RLIM_INFINITY;
            if (::setrlimit(RLIMIT_STACK, &set) != 0) return std::string("setrlimit failed");
            out += " " + std::to_string(stack_limit_bytes());
        }
        return out;
    });
    if (got == "-") GTEST_SKIP() << "hard stack limit below 3 MiB";
    EXPECT_EQ(got, now.rlim_max == RLIM_INFINITY ? "3145728 0" : "3145728");
}

// --- firmware memory devices ------------------------------------------------

struct Device {
    uint16_t total_width;
    uint16_t data_width;
    uint16_t size;
    uint16_t speed;
};

// A Memory Device structure as the kernel exposes it: the formatted area
// followed by an empty string set; `length` cuts it short.
std::string raw_device(const Device& d, size_t length = 0x28 + 2) {
    // 0x28 + 2 is 42 bytes: 40 of formatted area, then two zero bytes that end the empty string
    // set.
    std::string raw(0x28 + 2, '\0');
    raw[0] = 17;
    // This length byte keeps saying 40 even when `length` cuts the data short, so a shortened
    // structure claims more than it holds.
    raw[1] = 0x28;
    // Words are stored low byte first: 3200 is 0x0C80, so 0x80 goes in at `at` and 0x0C after it.
    auto put = [&raw](size_t at, uint16_t word) {
        raw[at] = static_cast<char>(word & 0xFF);
        raw[at + 1] = static_cast<char>(word >> 8);
    };
    put(0x08, d.total_width);
    put(0x0A, d.data_width);
    put(0x0C, d.size);
    // The speed word takes up bytes 21 and 22, so 23 bytes is the shortest structure that still
    // contains it; the rows cut at 23 and 22 test both sides of that edge.
    put(0x15, d.speed);
    raw.resize(length);
    return raw;
}

struct Entry {
    const char* name;
    std::optional<std::string> raw;  // no raw file when empty
};

// Lays out an entries directory and points the reader at it.
void use_entries(const fs::path& dir, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        // The entry's directory is made even when there is no `raw` content, so the reader finds
        // the entry but not its file. Entries left from an earlier call on the same directory
        // remain.
        fs::create_directories(dir / e.name);
        if (e.raw) write_file(dir / e.name / "raw", *e.raw);
    }
    host_testing::set_dmi_entries_dir(dir.string());
}

class HostDmi : public ::testing::Test {
  protected:
    // This runs before `scratch_` is destroyed, so the reader is turned away from the directory
    // before it disappears.
    void TearDown() override { host_testing::set_dmi_entries_dir(""); }
    ScratchDir scratch_;
};

// Starting values that no row expects as a real reading. They tell "no device found, outputs left
// alone" apart from "device found, figure unknown", which writes 0.
constexpr uint64_t kUntouchedSpeed = 777;
constexpr uint32_t kUntouchedWidth = 777;

TEST_F(HostDmi, ReadsTheFirstPopulatedDevice) {
    struct Row {
        const char* what;
        std::vector<Entry> entries;
        uint64_t speed;
        uint32_t width;
    };
    const Device dimm{64, 64, 8192, 3200};
    // A size of 0 marks an empty slot, and 0xFFFF marks an unknown figure. An unknown or zero
    // total width gives way to the data width, so {0xFFFF, 72} yields 72, and 0 comes out only
    // when both are unknown. The names 170-0 and 1-17 catch a match on the bare digits 17 instead
    // of on the type before the dash.
    const std::vector<Row> rows = {
        {"plain", {{"17-0", raw_device(dimm)}}, 3200, 64},
        {"empty slot alone",
         {{"17-0", raw_device({64, 64, 0, 2400})}},
         kUntouchedSpeed,
         kUntouchedWidth},
        {"empty slot skipped",
         {{"17-0", raw_device({64, 64, 0, 2400})}, {"17-1", raw_device(dimm)}},
         3200,
         64},
        {"total width unknown", {{"17-0", raw_device({0xFFFF, 72, 8192, 2666})}}, 2666, 72},
        {"total width zero", {{"17-0", raw_device({0, 72, 8192, 2666})}}, 2666, 72},
        {"both widths unknown", {{"17-0", raw_device({0xFFFF, 0xFFFF, 8192, 2666})}}, 2666, 0},
        {"speed unknown", {{"17-0", raw_device({64, 64, 8192, 0xFFFF})}}, 0, 64},
        {"speed word is the last needed", {{"17-0", raw_device(dimm, 23)}}, 3200, 64},
        {"short structure skipped",
         {{"17-0", raw_device(dimm, 22)}},
         kUntouchedSpeed,
         kUntouchedWidth},
        {"entry without raw file", {{"17-0", std::nullopt}}, kUntouchedSpeed, kUntouchedWidth},
        {"other types ignored",
         {{"16-0", raw_device(dimm)}, {"170-0", raw_device(dimm)}, {"1-17", raw_device(dimm)}},
         kUntouchedSpeed,
         kUntouchedWidth},
    };
    for (const Row& row : rows) {
        // Every row has its own directory; entries of an earlier row would otherwise still be
        // there to be found.
        ScratchDir dir;
        use_entries(dir.path, row.entries);
        uint64_t speed = kUntouchedSpeed;
        uint32_t width = kUntouchedWidth;
        dmi_memory_device(&speed, &width);
        EXPECT_EQ(speed, row.speed) << row.what;
        EXPECT_EQ(width, row.width) << row.what;
    }
}

TEST_F(HostDmi, StopsAtTheFirstInDirectoryOrder) {
    use_entries(scratch_.path, {{"17-0", raw_device({64, 64, 8192, 2400})},
                                {"17-1", raw_device({72, 64, 4096, 3200})}});
    // Directory order is unspecified, so the test asks the file system which entry comes first and
    // expects that device's figures. The two devices differ in both speed and width, so a mix of
    // them would show.
    std::string first;
    for (const auto& e : fs::directory_iterator(scratch_.path)) {
        first = e.path().filename().string();
        break;
    }
    uint64_t speed = 0;
    uint32_t width = 0;
    dmi_memory_device(&speed, &width);
    EXPECT_EQ(speed, first == "17-0" ? 2400u : 3200u);
    EXPECT_EQ(width, first == "17-0" ? 64u : 72u);
}

TEST_F(HostDmi, FrequencyAndWidthFallBackToZero) {
    host_testing::set_dmi_entries_dir((scratch_.path / "missing").string());
    EXPECT_EQ(mem_frequency_mhz(), 0u);
    EXPECT_EQ(mem_width_bits(), 0u);
    // The total width is unknown here, so the 64 below comes from the data width. It also shows
    // that the earlier miss is not remembered once the directory changes.
    use_entries(scratch_.path, {{"17-3", raw_device({0xFFFF, 64, 16384, 4800})}});
    EXPECT_EQ(mem_frequency_mhz(), 4800u);
    EXPECT_EQ(mem_width_bits(), 64u);
}

// --- library directory ------------------------------------------------------

TEST(HostLibrary, RulesInOrder) {
    ScratchDir scratch;
    const fs::path env_dir = scratch.path / "env";
    const fs::path prefix = scratch.path / "prefix";
    const fs::path compiled = scratch.path / "compiled";
    const fs::path plain_file = scratch.path / "file";
    fs::create_directories(env_dir);
    fs::create_directories(prefix / "share/corvantis/lib");
    fs::create_directories(compiled);
    write_file(plain_file, "x");
    // The program file itself is never created; only its path matters, together with the share
    // folder that sits beside `bin`.
    const std::string installed = (prefix / "bin/corv").string();
    const std::string alongside = (prefix / "share/corvantis/lib").string();
    const std::string bare = (scratch.path / "corv").string();  // no bin folder beside
    using S = LibraryPathSource;
    struct Row {
        const char* what;
        // Empty stands for an unset variable and is passed on as null, while an empty string is
        // passed as a set but empty value; both have rows.
        std::optional<std::string> env;
        std::string exe;
        std::string compiled_in;
        std::string dir;
        S source;
    };
    // The order is environment, then alongside the program, then compiled in. A candidate counts
    // only if it is an existing directory, so a plain file or a missing path falls through to the
    // next rule, and an empty result with `None` means that no rule matched.
    const std::vector<Row> rows = {
        {"environment first", env_dir.string(), installed, compiled.string(), env_dir.string(),
         S::Environment},
        {"environment names a file", plain_file.string(), installed, "", alongside, S::Alongside},
        {"environment empty", "", installed, "", alongside, S::Alongside},
        {"environment missing dir", (scratch.path / "nope").string(), bare, compiled.string(),
         compiled.string(), S::CompiledIn},
        {"alongside", std::nullopt, installed, compiled.string(), alongside, S::Alongside},
        {"program in /bin", std::nullopt, "/bin/corv", compiled.string(), compiled.string(),
         S::CompiledIn},
        {"program at the root", std::nullopt, "/corv", "", "", S::None},
        {"no program path", std::nullopt, "", compiled.string(), compiled.string(), S::CompiledIn},
        {"no share folder beside", std::nullopt, bare, compiled.string(), compiled.string(),
         S::CompiledIn},
        {"compiled-in is a file", std::nullopt, bare, plain_file.string(), "", S::None},
        {"nothing", std::nullopt, bare, "", "", S::None},
    };
    for (const Row& row : rows) {
        // A value no row expects, so a call that leaves the source unwritten fails the comparison.
        S source = static_cast<S>(99);
        std::string dir = host_testing::choose_library_path(row.env ? row.env->c_str() : nullptr,
                                                            row.exe, row.compiled_in, &source);
        EXPECT_EQ(dir, row.dir) << row.what;
        EXPECT_EQ(source, row.source) << row.what;
    }
}

TEST(HostLibrary, RelativeEnvironmentPathIsKeptVerbatim) {
    ScratchDir scratch;
    fs::create_directories(scratch.path / "lib");
    std::string got = in_child([&] {
        if (::chdir(scratch.path.c_str()) != 0) return std::string("chdir failed");
        // The guard sits inside the child, where the relative path is resolved against the
        // directory just entered.
        EnvGuard path("CORVANTIS_PATH", "./lib");
        LibraryPathSource source = LibraryPathSource::None;
        std::string dir = library_path(&source);
        // The child can return only one string, so the directory and the source text travel
        // together with a bar between them.
        return dir + "|" + library_path_source_text(source);
    });
    EXPECT_EQ(got, "./lib|$CORVANTIS_PATH (development override)");
}

TEST(HostLibrary, SourceOutputIsOptional) {
    ScratchDir scratch;
    // The variable names an existing directory, so the first rule settles the result and a null
    // source pointer is the only thing under test.
    EnvGuard path("CORVANTIS_PATH", scratch.path.c_str());
    EXPECT_EQ(library_path(nullptr), scratch.path.string());
}

TEST(HostLibrary, SourceTexts) {
    using S = LibraryPathSource;
    EXPECT_STREQ(library_path_source_text(S::None), "nothing \u2014 no candidate exists");
    EXPECT_STREQ(library_path_source_text(S::Environment),
                 "$CORVANTIS_PATH (development override)");
    EXPECT_STREQ(library_path_source_text(S::Alongside),
                 "alongside the binary (relocatable install)");
    EXPECT_STREQ(library_path_source_text(S::CompiledIn),
                 "compiled-in CORVANTIS_LIB_DIR (packaged install)");
    // A value outside the named sources must give an empty text, not a null pointer;
    // `EXPECT_STREQ` treats the two as different.
    EXPECT_STREQ(library_path_source_text(static_cast<S>(4)), "");
}

}  // namespace
}  // namespace corvantis
