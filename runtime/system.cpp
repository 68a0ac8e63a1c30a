/*
 * Answers questions about the machine and the user from /proc, sysfs, the password database, the
 * environment and libc. Memory and swap figures all pass through meminfo_kb, which scans the table
 * for one row, while the module speed and width both come from dmi_memory_device. library_path
 * collects the environment value and the executable's path, then leaves the choice to
 * choose_library_path, which works on its arguments and the file system alone. The only state kept
 * between calls is the pair of override paths, guarded by one mutex because readers may run on
 * several threads.
 */
#include "runtime/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef CORVANTIS_LIB_DIR
#define CORVANTIS_LIB_DIR ""
#endif

namespace corvantis {

namespace {

constexpr const char* kMeminfoPath = "/proc/meminfo";
constexpr const char* kDmiEntriesDir = "/sys/firmware/dmi/entries";

// Fixture paths set by tests. Allocated once and never freed: the detached
// memory watchdog may still read the meminfo path while the process exits.
struct Overrides {
    std::mutex lock;
    std::string meminfo;
    std::string dmi_entries;
};

// A function-local static is initialised exactly once, even when several threads make the first
// call together.
Overrides& overrides() {
    static Overrides* o = new Overrides;
    return *o;
}

std::string meminfo_path() {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> hold(o.lock);
    // The returned string is built before the guard releases the lock, so the caller holds its own
    // copy and a later override cannot change it underneath.
    return o.meminfo.empty() ? kMeminfoPath : o.meminfo;
}

std::string dmi_entries_dir() {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> hold(o.lock);
    return o.dmi_entries.empty() ? kDmiEntriesDir : o.dmi_entries;
}

// stat follows symbolic links, so a link to a directory counts. An empty path is refused.
bool is_directory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One field of the real user's password entry; nothing when there is no entry
// or the field is null. The reentrant lookup keeps this callable from any thread.
std::optional<std::string> passwd_field(char* passwd::*field) {
    // sysconf gives -1 when the system names no limit; 1024 is then only a first guess that the
    // loop can grow.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = hint > 0 ? static_cast<size_t>(hint) : 1024;
    for (;;) {
        std::vector<char> buf(size);
        passwd entry;
        passwd* found = nullptr;
        int rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found);
        // ERANGE means the buffer was too small for the entry. The size doubles, 1024 to 2048 and
        // on, until it has reached 1 MiB; after that ERANGE counts as a failure like other errors.
        if (rc == ERANGE && size < (1u << 20)) {
            size *= 2;
            continue;
        }
        if (rc != 0 || found == nullptr || found->*field == nullptr) return std::nullopt;
        // The entry's fields point into buf, which dies on return, so the text must be copied out
        // here.
        return std::string(found->*field);
    }
}

// Kilobytes to bytes, or their difference, never below zero.
uint64_t kb_difference(uint64_t total_kb, uint64_t part_kb) {
    // Total and part come from separate reads of a changing table, so the part can come out
    // larger. Unsigned subtraction would then wrap to a huge figure; 100 less 120 gives 0 instead.
    return part_kb > total_kb ? 0 : total_kb - part_kb;
}

uint16_t word_at(const unsigned char* raw, size_t offset) {
    // SMBIOS words are little-endian: bytes 0x80 0x0C read as 0x0C80, which is 3200. The caller
    // must have checked that offset + 1 is within the data.
    return static_cast<uint16_t>(raw[offset] | (raw[offset + 1] << 8));
}

// Reads up to `limit` bytes of a file; the count read, 0 on any failure.
size_t read_prefix(const std::string& path, unsigned char* buf, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    // read may deliver less than asked, so it is repeated until the limit, end of file or an
    // error. An interrupted call is simply retried.
    while (got < limit) {
        ssize_t n = ::read(fd, buf + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

// SMBIOS Memory Device (type 17) fields, as byte offsets in the raw structure.
constexpr size_t kTotalWidth = 0x08;
constexpr size_t kDataWidth = 0x0A;
constexpr size_t kSize = 0x0C;
constexpr size_t kSpeed = 0x15;
// Speed is the last field used and takes two bytes, so 0x15 + 2 = 23 bytes cover every offset
// above.
constexpr size_t kMinDeviceBytes = kSpeed + 2;
constexpr uint16_t kUnknownWord = 0xFFFF;

}  // namespace

// The password entry wins over USER here, whereas home_dir asks the environment first and so lets
// HOME redirect it.
std::string username() {
    if (auto name = passwd_field(&passwd::pw_name)) return *name;
    if (const char* user = std::getenv("USER")) return user;
    return "unknown";
}

std::string home_dir() {
    if (const char* home = std::getenv("HOME")) return home;
    if (auto dir = passwd_field(&passwd::pw_dir)) return *dir;
    return "/";
}

std::string system_text(int error) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string cwd() {
    char buf[4096];
    // Also taken when the path does not fit the buffer, since getcwd fails rather than cutting it
    // short.
    if (::getcwd(buf, sizeof buf) == nullptr) return "?";
    return buf;
}

unsigned hardware_threads() {
    // The standard lets this return 0 when the count is unknown; callers get at least 1.
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

uint64_t meminfo_kb(const std::string& key) {
    std::ifstream in(meminfo_path());
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow the key directly, so "Swap" does not match the "SwapTotal:" row.
        // The length test comes first because it keeps line[key.size()] in range.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != ':') {
            continue;
        }
        size_t at = key.size() + 1;
        // from_chars does not skip blanks itself, so the padding before the number has to be
        // stepped over.
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        uint64_t kb = 0;
        // Stops at the first non-digit, which leaves out the " kB" suffix; kb stays 0 when no
        // number is there.
        std::from_chars(line.data() + at, line.data() + line.size(), kb);
        return kb;
    }
    return 0;
}

uint64_t mem_total_mb() {
    return meminfo_kb("MemTotal") / 1024;
}
uint64_t mem_available_mb() {
    return meminfo_kb("MemAvailable") / 1024;
}

uint64_t mem_used_mb() {
    uint64_t total = meminfo_kb("MemTotal");
    // Subtracts before rounding down to MB: 2048 kB total with 1100 available gives 948 kB and so
    // 0 MB, where rounding each first would give 1.
    return kb_difference(total, meminfo_kb("MemAvailable")) / 1024;
}

uint64_t mem_total_bytes() {
    return meminfo_kb("MemTotal") * 1024;
}
uint64_t mem_available_bytes() {
    return meminfo_kb("MemAvailable") * 1024;
}

uint64_t mem_used_bytes() {
    uint64_t total = meminfo_kb("MemTotal");
    return kb_difference(total, meminfo_kb("MemAvailable")) * 1024;
}

uint64_t swap_total_bytes() {
    return meminfo_kb("SwapTotal") * 1024;
}

uint64_t swap_used_bytes() {
    uint64_t total = meminfo_kb("SwapTotal");
    return kb_difference(total, meminfo_kb("SwapFree")) * 1024;
}

uint64_t process_memory_bytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long size_pages = 0, resident_pages = 0;
    // The first two fields of statm are total and resident size, counted in pages; 250 resident
    // pages of 4096 bytes make 1024000 bytes.
    int read = std::fscanf(f, "%llu %llu", &size_pages, &resident_pages);
    std::fclose(f);
    long page = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return 0;
    return resident_pages * static_cast<uint64_t>(page);
}

bool thread_stack_bytes(uint64_t* used, uint64_t* total) {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return false;
    void* start = nullptr;
    size_t size = 0;
    int rc = ::pthread_attr_getstack(&attr, &start, &size);
    ::pthread_attr_destroy(&attr);
    // Both outputs are written only past this point, which keeps them untouched on failure.
    if (rc != 0 || start == nullptr || size == 0) return false;
    if (used) {
        // The frame address rather than a local's: under AddressSanitizer a
        // local may live on a heap-allocated fake stack.
        auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        // getstack reports the lowest address, and the stack grows down from the other end. With
        // start 0x1000 and size 0x8000, top is 0x9000, and a frame at 0x7000 means 0x2000 bytes in
        // use. The clamps keep the figure between 0 and size.
        uintptr_t top = reinterpret_cast<uintptr_t>(start) + size;
        uint64_t in_use = here >= top ? 0 : top - here;
        *used = in_use > size ? size : in_use;
    }
    if (total) *total = size;
    return true;
}

uint64_t stack_limit_bytes() {
    rlimit limit;
    // A result of 0 stands for both an unlimited stack and a failed query.
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

void dmi_memory_device(uint64_t* speed, uint32_t* width) {
    std::string dir = dmi_entries_dir();
    DIR* entries = ::opendir(dir.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = ::readdir(entries)) {
        std::string name = entry->d_name;
        // Entries are named by structure type and instance, such as "17-0", so the prefix picks
        // out memory devices.
        if (name.compare(0, 3, "17-") != 0) continue;
        unsigned char raw[64];
        size_t n = read_prefix(dir + "/" + name + "/raw", raw, sizeof raw);
        // A device with Size 0 is an empty slot.
        if (n < kMinDeviceBytes || word_at(raw, kSize) == 0) continue;
        // Total width includes any error-correction bits. When it is 0 or unknown the data width
        // stands in: 0xFFFF with a data width of 64 gives 64, and if that is unknown too the
        // result is 0.
        uint16_t bits = word_at(raw, kTotalWidth);
        if (bits == 0 || bits == kUnknownWord) bits = word_at(raw, kDataWidth);
        uint16_t mhz = word_at(raw, kSpeed);
        if (width) *width = bits == kUnknownWord ? 0 : bits;
        if (speed) *speed = mhz == kUnknownWord ? 0 : mhz;
        // The first populated device in directory order speaks for all; modules that differ are
        // not compared.
        break;
    }
    ::closedir(entries);
}

uint64_t mem_frequency_mhz() {
    // Starts at 0 because the call leaves it alone when no device is found.
    uint64_t speed = 0;
    dmi_memory_device(&speed, nullptr);
    return speed;
}

uint32_t mem_width_bits() {
    uint32_t width = 0;
    dmi_memory_device(nullptr, &width);
    return width;
}

const char* library_path_source_text(LibraryPathSource source) {
    switch (source) {
        case LibraryPathSource::None:
            return "nothing \u2014 no candidate exists";
        case LibraryPathSource::Environment:
            return "$CORVANTIS_PATH (development override)";
        case LibraryPathSource::Alongside:
            return "alongside the binary (relocatable install)";
        case LibraryPathSource::CompiledIn:
            return "compiled-in CORVANTIS_LIB_DIR (packaged install)";
    }
    return "";
}

std::string library_path(LibraryPathSource* source) {
    std::string exe;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // A link that fills the buffer may have been cut short.
    if (n >= 1 && n <= 4095) exe.assign(buf, static_cast<size_t>(n));
    return host_testing::choose_library_path(std::getenv("CORVANTIS_PATH"), exe, CORVANTIS_LIB_DIR,
                                             source);
}

namespace host_testing {

void set_meminfo_path(const std::string& path) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> hold(o.lock);
    // Takes effect at the next query, as the readers fetch the path each time.
    o.meminfo = path;
}

void set_dmi_entries_dir(const std::string& dir) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> hold(o.lock);
    o.dmi_entries = dir;
}

std::string choose_library_path(const char* env_path, const std::string& exe,
                                const std::string& compiled_in, LibraryPathSource* source) {
    auto found = [source](LibraryPathSource s, std::string dir) {
        if (source) *source = s;
        return dir;
    };
    // The null test must precede the conversion to std::string. A value that names no directory is
    // passed over silently and the next rule is tried.
    if (env_path && *env_path && is_directory(env_path)) {
        return found(LibraryPathSource::Environment, env_path);
    }
    // <prefix>/bin/corv looks in <prefix>/share/corvantis/lib.
    // Nothing is left to look beside when dropping the program's name and its
    // directory empties the path (a program in /bin).
    size_t program = exe.rfind('/');
    // For /usr/bin/corv, program is 8 and bin is 4, leaving the prefix /usr and the candidate
    // /usr/share/corvantis/lib. The test for program 0 stops program - 1 from wrapping round and
    // searching the whole path again.
    size_t bin = program == std::string::npos || program == 0 ? std::string::npos
                                                              : exe.rfind('/', program - 1);
    if (bin != std::string::npos && bin > 0) {
        std::string candidate = exe.substr(0, bin) + "/share/corvantis/lib";
        if (is_directory(candidate)) return found(LibraryPathSource::Alongside, candidate);
    }
    if (is_directory(compiled_in)) return found(LibraryPathSource::CompiledIn, compiled_in);
    return found(LibraryPathSource::None, "");
}

}  // namespace host_testing

}  // namespace corvantis
