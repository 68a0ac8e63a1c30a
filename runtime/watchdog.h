// Start-up of the runtime services and the memory watchdog, which ends the
// process before the machine runs out of memory.
#pragma once

#include <cstdint>
#include <string>

#include "value/value.h"

namespace corvantis {

// Stores system.min_free_mb = 4096 and starts the watchdog. Called once per
// process, before any program is evaluated.
void start_runtime();
// Starts the watchdog thread and detaches it: from the first second on, it
// checks available memory once a second for as long as the process lives.
void start_memory_watchdog();

// The floor in MB that a system.min_free_mb setting stands for: the ceiling of
// a number when that is 0 or more and fits 64 bits, otherwise 4096.
long long min_free_threshold_mb(const ValueRef& setting);
// Whether the watchdog shuts down. A reading under 1 MB (0 when the memory
// table cannot be read) never counts.
bool memory_too_low(uint64_t available_kb, long long threshold_mb);
// The text written to standard error before the shutdown.
std::string shutdown_message(uint64_t available_mb, long long threshold_mb);

}  // namespace corvantis
