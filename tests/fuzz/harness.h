// What the targets that evaluate inputs share: a cap on single allocations
// (harness.cpp replaces operator new), a scratch working directory, the
// modules an input may not run, and a library store emptied between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/interp.h"

namespace corvantis::fuzz {

// A single allocation above this throws std::bad_alloc, as it would on a
// machine without the memory: the exact sum of 1e999999999 and 1 or a string
// doubled forty times is the input's own request, not a fault.
inline constexpr size_t kMaxAllocation = size_t{64} << 20;

// How deep calls may nest in an evaluated input, and how many statements one
// run may start, so that a legitimate endless loop ends the input.
inline constexpr int kMaxDepth = 64;
inline constexpr uint64_t kSteps = 20000;

// How long one run may take before it is interrupted. The statement budget
// cannot bound a short loop that squares a number until it fills the
// allocation cap: each step doubles the digits, and the last few multiplies
// take seconds under the sanitizers. The interrupt is taken before the next
// statement, so a run ends within a few multiples of this.
inline constexpr int kRunMilliseconds = 250;

// Raises the evaluator's interrupt flag once kRunMilliseconds have passed,
// unless destroyed first; the flag is clear when the deadline starts and again
// once it ends, so one run's interrupt never reaches the next.
class RunDeadline {
  public:
    RunDeadline();
    ~RunDeadline();
    RunDeadline(const RunDeadline&) = delete;
    RunDeadline& operator=(const RunDeadline&) = delete;
};

// Caps the call nesting at kMaxDepth, loads `text` as a program without a
// file and resolves it when it loaded without errors. Either phase's errors
// are left in the image for the caller to look at.
std::shared_ptr<Image> load_and_resolve(const std::string& text);

// Makes an empty directory of its own the working directory and returns it:
// includes are looked up from there, and nothing an input does reaches
// anything real.
std::string enter_scratch_directory();

// False when the text names the file, directory or random modules: opening a
// file for writing or changing the working directory could reach real files
// on the fuzzing machine, and a random draw spends its gathering window and
// differs from run to run.
bool runs_safely(std::string_view text);

// Library variables outlive a run; emptying them keeps one input from
// changing what the next one does.
void forget_library();

}  // namespace corvantis::fuzz
