// Host facts: who and where the user is, memory, stacks, firmware memory
// modules and the spaceship library directory. Every query asks the host again
// and never fails: each has a fixed fallback value.
#pragma once

#include <cstdint>
#include <string>

namespace corvantis {

enum class LibraryPathSource : int {
    None = 0,
    Environment = 1,
    Alongside = 2,
    CompiledIn = 3,
};

// The text `corv --where` prints for a source; empty for a value outside 0-3.
const char* library_path_source_text(LibraryPathSource source);

std::string username();
std::string home_dir();
std::string cwd();
unsigned hardware_threads();

uint64_t meminfo_kb(const std::string& key);
uint64_t mem_total_mb();
uint64_t mem_available_mb();
uint64_t mem_used_mb();
uint64_t mem_total_bytes();
uint64_t mem_available_bytes();
uint64_t mem_used_bytes();
uint64_t swap_total_bytes();
uint64_t swap_used_bytes();
uint64_t process_memory_bytes();

// Either output may be null. Returns false, leaving the outputs alone, when the
// thread library cannot describe the calling thread's stack.
bool thread_stack_bytes(uint64_t* used, uint64_t* total);
uint64_t stack_limit_bytes();

// The host's text for an error number, safe to call from any thread.
std::string system_text(int error);

// Either output may be null; both are left unchanged when no populated memory
// device is found, so callers pass zeroed outputs.
void dmi_memory_device(uint64_t* speed, uint32_t* width);
uint64_t mem_frequency_mhz();
uint32_t mem_width_bits();

// The directory searched for spaceships, or "" when no rule finds one; `source`
// (may be null) receives the rule that matched.
std::string library_path(LibraryPathSource* source);

// Tests point the readers at fixture files instead of the kernel's.
namespace host_testing {
void set_meminfo_path(const std::string& path);    // empty restores /proc/meminfo
void set_dmi_entries_dir(const std::string& dir);  // empty restores the sysfs directory

// The rules of library_path over given inputs: the value of CORVANTIS_PATH
// (null when unset), the program's own path as /proc/self/exe names it (empty
// when it could not be read) and the compiled-in directory.
std::string choose_library_path(const char* env_path, const std::string& exe,
                                const std::string& compiled_in, LibraryPathSource* source);
}  // namespace host_testing

}  // namespace corvantis
