// Runtime modules: paths under the language word that name a function to call
// or a constant, and the display pace. Module functions are rows of one table,
// tried in order; call_module checks a row's argument count once, in one
// wording, for all of them. A host that refuses something (a file that will
// not open, a directory that cannot be read) gives a result or a message,
// never a crash.
#include "eval/modules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "front/analyze.h"
#include "front/corvantis_string.h"
#include "runtime/console.h"
#include "runtime/help.h"
#include "runtime/library.h"
#include "runtime/random.h"
#include "runtime/system.h"

namespace corvantis {

using Parts = std::vector<std::string>;
using Args = std::vector<ValueRef>;
using ModuleHandler = ValueRef (*)(Evaluator& ev, const Parts& parts, Args& args, const Span& span);

// How a wrong number of arguments is worded.
enum class Wording {
    Count,      // "<path> takes N argument(s), got M", N the most it takes
    ZeroOrOne,  // "<path> takes 0 or 1 arguments, got M"
    Module,     // a module's name: it takes none and says what it is
};

struct ModuleFunction {
    std::string_view path;                // "*" stands for any one component
    bool (*accepts)(const Parts& parts);  // null: every path the pattern matches
    // Both limits are inclusive and are checked before the handler runs. A handler may therefore
    // read args below min_args without a test, but must test for anything between min_args and
    // max_args.
    size_t min_args;
    size_t max_args;
    Wording wording;
    ModuleHandler handler;
};

namespace {

// ---- shared pieces -----------------------------------------------------------

ValueRef text_value(std::string_view bytes) {
    return make_value(encode_raw(bytes));
}

// Null covers both another kind and a string without a body, so one test in the caller settles
// both. The pointer reaches into the value and is good only while that value lives.
const std::u16string* string_of(const ValueRef& v) {
    const auto* body = std::get_if<StringBody>(v.get());
    return body && *body ? body->get() : nullptr;
}

// "<what> wants a corvantis.variable.string, got <display text>"
std::string wants_string(std::string_view what, const Value& got) {
    return std::string(what) + " wants a corvantis.variable.string, got " + to_string(got);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text).append("\"");
    return out;
}

// Joins the components from `first` on, which must not exceed the size. For
// corvantis.system.memory.swap.used and 3 it gives "swap.used".
std::string parts_from(const Parts& parts, size_t first) {
    return join_path(Parts(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end()));
}

// A name holding a NUL byte cannot reach the host intact: the C interfaces
// would see only the part before it, which names some other file.
bool host_safe(const std::string& path) {
    return path.find('\0') == std::string::npos;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    // host_safe comes first because c_str() would otherwise end at the NUL and stat some other
    // name. stat follows symbolic links, so a link to a directory counts as one, and any failure
    // of stat reads as false.
    return host_safe(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- help, time, analysis ----------------------------------------------------

ValueRef help(Evaluator&, const Parts&, Args& args, const Span&) {
    return text_value(args.empty() ? help_overview() : help_for(*args[0]));
}

// A name counts as a module when there is help text for it. parts[1] exists because
// find_module_function matches the pattern, which has two components, before it calls this.
bool names_a_module(const Parts& parts) {
    return !help_for_module(parts[1]).empty();
}

ValueRef module_help(Evaluator&, const Parts& parts, Args&, const Span&) {
    return text_value(help_for_module(parts[1]));
}

// The system clock's own tick may differ from a nanosecond, hence the cast. It is wall-clock time
// and can be set back, so a later reading may be smaller than an earlier one.
ValueRef time_now(Evaluator&, const Parts&, Args&, const Span&) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return make_value(
        Value(Time{std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()}));
}

ValueRef analyze(Evaluator& ev, const Parts&, Args& args, const Span& span) {
    const std::u16string* path = string_of(args[0]);
    if (!path) {
        ev.fail(span, wants_string("corvantis.analyze", *args[0]));
        return {};
    }
    std::string bytes = decode(*path);
    std::string error;
    std::string report = analyze_spaceship(bytes, error);
    // Success is judged by the error text being empty, not by the report, so an empty report is
    // still returned as an answer.
    if (!error.empty()) {
        ev.fail(span, "corvantis.analyze " + error + " " + quoted(bytes));
        return {};
    }
    return text_value(report);
}

// ---- files -------------------------------------------------------------------

struct OpenMode {
    std::string_view name;
    int flags;
};

// Checked in this order.
const OpenMode OPEN_MODES[] = {
    {"write", O_WRONLY | O_CREAT | O_TRUNC},
    {"read", O_RDONLY},
    {"append", O_WRONLY | O_CREAT | O_APPEND},
};

// Fails only for arguments it cannot use: a non-string or an unknown mode. Once the mode is known,
// the result is a file value whether or not the host opened anything.
ValueRef file_open(Evaluator& ev, const Parts&, Args& args, const Span& span) {
    const std::u16string* path_text = string_of(args[0]);
    const std::u16string* mode_text = string_of(args[1]);
    if (!path_text || !mode_text) {
        ev.fail(span, "corvantis.file.open wants two corvantis.variable.string arguments");
        return {};
    }
    std::string path = decode(*path_text);
    std::string mode = decode(*mode_text);
    const OpenMode* chosen = nullptr;
    for (const OpenMode& row : OPEN_MODES) {
        // The match is exact, so "Read" is refused, unlike the memory units, which ignore case.
        // The loop runs on after a match, which changes nothing because the mode names differ.
        if (row.name == mode) chosen = &row;
    }
    if (!chosen) {
        ev.fail(span, "corvantis.file.open mode must be \"read\", \"write\" or \"append\", not " +
                          quoted(mode));
        return {};
    }
    // Failing to open is an answer, not an error: the value reports it.
    int fd = -1;
    // Stays in place when host_safe refuses the path, since open is then not tried and errno would
    // hold something unrelated.
    int error = EINVAL;
    if (host_safe(path)) {
        do {
            // O_CLOEXEC keeps the descriptor from leaking into programs started later. The 0644
            // matters only when the call creates the file, and the process umask is taken off it.
            // A call interrupted by a signal is tried again.
            fd = ::open(path.c_str(), chosen->flags | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        error = fd < 0 ? errno : 0;
    }
    // The handle is built even when fd is -1, so the value has a body and its methods can be
    // called to learn of the error. The path is moved out last, after open has used it.
    return make_value(Value(std::make_shared<FileHandle>(fd, error, std::move(path))));
}

// ---- memory ------------------------------------------------------------------

uint64_t stack_part(int which) {
    uint64_t used = 0;
    uint64_t total = 0;
    if (!thread_stack_bytes(&used, &total)) return 0;
    if (which == 0) return used;
    // Unsigned subtraction would wrap to a huge figure if used ever exceeded total, so that case
    // gives 0.
    if (which == 1) return total > used ? total - used : 0;
    return total;
}

// The quantity table holds functions without parameters, so each stack figure gets a small wrapper
// with its selector filled in.
uint64_t stack_used() {
    return stack_part(0);
}
uint64_t stack_free() {
    return stack_part(1);
}
uint64_t stack_available() {
    return stack_part(2);
}

struct MemoryQuantity {
    std::string_view name;  // after corvantis.system.memory.
    uint64_t (*bytes)();
};

// A name may itself hold a dot, as "swap.used" does, because memory_quantity joins the remaining
// components before comparing. Such names are reached through the pattern with two stars, the
// single ones through the pattern with one.
const MemoryQuantity MEMORY_QUANTITIES[] = {
    {"used", mem_used_bytes},   {"free", mem_available_bytes},  {"total", mem_total_bytes},
    {"swap", swap_total_bytes}, {"main", process_memory_bytes}, {"swap.used", swap_used_bytes},
    {"this.used", stack_used},  {"this.free", stack_free},      {"this.available", stack_available},
};

struct MemoryUnit {
    std::string_view name;
    uint64_t divisor;
};

// Each unit is 1024 times the one before. Names must be lowercase, since memory() folds the
// script's unit to lowercase before comparing.
const MemoryUnit MEMORY_UNITS[] = {
    {"b", 1}, {"kb", 1024}, {"mb", 1048576}, {"gb", 1073741824}, {"tb", 1099511627776},
};

const MemoryQuantity* memory_quantity(const Parts& parts) {
    std::string name = parts_from(parts, 3);
    for (const MemoryQuantity& row : MEMORY_QUANTITIES) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Besides matching, this lets the search go on: corvantis.system.memory.frequency fits the
// one-star pattern but is no quantity, so it is declined here and reaches its own row further
// down.
bool names_a_quantity(const Parts& parts) {
    return memory_quantity(parts) != nullptr;
}

ValueRef memory(Evaluator& ev, const Parts& parts, Args& args, const Span& span) {
    // Without an argument the answer is in megabytes, 1048576 bytes each.
    uint64_t divisor = 1048576;
    if (!args.empty()) {
        const std::u16string* unit_text = string_of(args[0]);
        if (!unit_text) {
            ev.fail(span, join_path(parts) +
                              " wants a unit as a corvantis.variable.string -- \"b\", \"kb\", "
                              "\"mb\", \"gb\" or \"tb\" -- got " +
                              to_string(*args[0]));
            return {};
        }
        std::string unit = decode(*unit_text);
        // The lowered copy is for comparing, and the unit as typed is kept for the message. Only A
        // to Z are folded, so "KB" becomes "kb" whatever the locale.
        std::string lower = unit;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        const MemoryUnit* found = nullptr;
        for (const MemoryUnit& row : MEMORY_UNITS) {
            if (row.name == lower) found = &row;
        }
        if (!found) {
            ev.fail(span, join_path(parts) +
                              " unit must be \"b\", \"kb\", \"mb\", \"gb\" or \"tb\", not " +
                              quoted(unit));
            return {};
        }
        divisor = found->divisor;
    }
    // The lookup cannot be null here: names_a_quantity made the same lookup on the same parts
    // before this row was chosen. A new row that uses this handler needs that check too.
    const uint64_t bytes = memory_quantity(parts)->bytes();
    // Divides as Number rather than in integers, so the fraction is kept: 1536 bytes in "kb" are
    // 1536 / 1024 = 1.5.
    return make_value(
        Value(Number::divide(Number(bytes), Number(divisor), read_division_digits())));
}

ValueRef memory_frequency(Evaluator&, const Parts&, Args&, const Span&) {
    return make_value(Value(Number(mem_frequency_mhz())));
}

ValueRef memory_width(Evaluator&, const Parts&, Args&, const Span&) {
    return make_value(Value(Number(mem_width_bits())));
}

// ---- places ------------------------------------------------------------------

ValueRef directory_current(Evaluator&, const Parts&, Args&, const Span&) {
    return text_value(cwd());
}

ValueRef system_home(Evaluator&, const Parts&, Args&, const Span&) {
    return text_value(home_dir());
}

// Only an argument that is not a string fails. A path that is absent, names a file or cannot be
// examined answers false.
ValueRef directory_exists(Evaluator& ev, const Parts& parts, Args& args, const Span& span) {
    const std::u16string* dir = string_of(args[0]);
    if (!dir) {
        ev.fail(span, wants_string(join_path(parts), *args[0]));
        return {};
    }
    return bool_value(is_directory(decode(*dir)));
}

ValueRef directory_change(Evaluator& ev, const Parts& parts, Args& args, const Span& span) {
    const std::u16string* dir = string_of(args[0]);
    if (!dir) {
        ev.fail(span, wants_string(join_path(parts), *args[0]));
        return {};
    }
    std::string path = decode(*dir);
    // is_directory runs first and so keeps a path with a NUL from chdir. The change holds for the
    // whole process, so relative paths used afterwards start from the new place. A refusal by the
    // host is the answer false, not a failure.
    return bool_value(is_directory(path) && ::chdir(path.c_str()) == 0);
}

// Closes the directory stream on every way out.
struct DirCloser {
    // unique_ptr does not call its deleter for null, so a failed opendir does not reach closedir.
    void operator()(DIR* dir) const { ::closedir(dir); }
};

ValueRef directory_list(Evaluator& ev, const Parts&, Args& args, const Span& span) {
    std::string path;
    if (args.empty()) {
        path = cwd();
    } else if (const std::u16string* dir = string_of(args[0])) {
        path = decode(*dir);
    } else {
        ev.fail(span, wants_string("corvantis.directory.list", *args[0]));
        return {};
    }
    const std::string where = quoted(path);
    struct stat st {};
    // Asking stat before opendir lets an absent path, a plain file and a directory that cannot be
    // read each have their own message.
    if (!host_safe(path) || ::stat(path.c_str(), &st) != 0) {
        ev.fail(span, "corvantis.directory.list has no such directory " + where +
                          " -- corvantis.directory.exists asks that without failing");
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        ev.fail(span, "corvantis.directory.list wants a directory, and " + where + " is a file");
        return {};
    }
    std::unique_ptr<DIR, DirCloser> stream(::opendir(path.c_str()));
    if (!stream) {
        ev.fail(span, "corvantis.directory.list cannot read " + where + ": " + system_text(errno));
        return {};
    }
    std::vector<std::u16string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Without this reset, a leftover errno would turn a normal end into a failure.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (!entry) {
            if (errno != 0) {
                // The names gathered so far are dropped, so a script does not take a partial
                // listing for the whole directory.
                ev.fail(span, "corvantis.directory.list stopped part way through " + where + ": " +
                                  system_text(errno));
                return {};
            }
            break;
        }
        // This view looks into storage that the next readdir may overwrite, so the name is encoded
        // into a string of its own before the loop goes round.
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(encode_raw(name));
    }
    // Code unit by code unit: the text code puts lowercase letters first, then
    // uppercase, digits, punctuation, and every other byte last.
    std::sort(names.begin(), names.end());
    // Values are made only after sorting, so the sort compares plain strings. The reserved room
    // matches the final count, and each name is moved rather than copied.
    Args items;
    items.reserve(names.size());
    for (std::u16string& name : names)
        items.push_back(make_value(std::move(name)));
    return make_value(std::move(items));
}

// ---- random ------------------------------------------------------------------

constexpr long long kMaxDigits = 100000;

// Only the yes or no counts here, and the tier found is thrown away. The handlers look it up again
// from the same component.
bool names_a_tier(const Parts& parts) {
    RandomTier tier;
    return random_tier(parts[2], tier);
}

std::string random_name(const Parts& parts) {
    return "corvantis.random." + parts[2];
}

ValueRef random_digits_of(Evaluator& ev, const Parts& parts, Args& args, const Span& span) {
    // The starting value only keeps the variable defined. names_a_tier has already accepted
    // parts[2], so random_tier sets it on the next line.
    RandomTier tier = RandomTier::fast;
    random_tier(parts[2], tier);
    const std::string name = random_name(parts);
    const auto* count_number = std::get_if<Number>(args[0].get());
    long long count = 0;
    // A value of another kind, a fraction and a number too large for long long all end in this one
    // message.
    if (!count_number || !count_number->to_integer(count)) {
        ev.fail(span, name + " wants a whole number of digits, got " + to_string(*args[0]));
        return {};
    }
    // Must come before the cast to int below, which loses nothing because count is then at most
    // 100000. Zero digits are allowed.
    if (count < 0 || count > kMaxDigits) {
        ev.fail(span, name + " draws between 0 and " + std::to_string(kMaxDigits) +
                          " digits, not " + std::to_string(count));
        return {};
    }
    Number out;
    if (!random_digits(tier, static_cast<int>(count), out)) {
        ev.fail(span, name + " could not draw " + std::to_string(count) + " digits");
        return {};
    }
    return make_value(Value(std::move(out)));
}

// The checks go from kind to wholeness to order, each needing the one before it: the bounds are
// dereferenced once both are known to be numbers, and compared once both are whole.
ValueRef random_range_of(Evaluator& ev, const Parts& parts, Args& args, const Span& span) {
    RandomTier tier = RandomTier::fast;
    random_tier(parts[2], tier);
    const std::string name = random_name(parts) + ".range";
    const auto* low = std::get_if<Number>(args[0].get());
    const auto* high = std::get_if<Number>(args[1].get());
    if (!low || !high) {
        ev.fail(span, name + " wants two corvantis.variable.number arguments");
        return {};
    }
    if (!low->is_integer() || !high->is_integer()) {
        ev.fail(span, name + " wants whole numbers, got " + low->to_string() + " and " +
                          high->to_string());
        return {};
    }
    // Equal bounds pass, since both ends are included: 5 to 5 has one member. 6 to 5 has none and
    // fails here.
    if (Number::compare(*low, *high) > 0) {
        ev.fail(span, name + " is inclusive at both ends, so " + low->to_string() + " to " +
                          high->to_string() + " is empty");
        return {};
    }
    Number out;
    if (!random_range(tier, *low, *high, out)) {
        ev.fail(span, name + " spans more than " + std::to_string(kMaxDigits) + " digits");
        return {};
    }
    return make_value(Value(std::move(out)));
}

// ---- console -----------------------------------------------------------------

ValueRef display(Evaluator& ev, const Parts&, Args& args, const Span&) {
    // The newline is added here, so the value's own display text should not end with one unless a
    // blank line is wanted.
    ev.emit(to_string(*args[0]) + "\n");
    return nil_value();
}

// Tried in this order; the first row whose path matches handles the call.
const ModuleFunction MODULE_FUNCTIONS[] = {
    {"corvantis.help", nullptr, 0, 1, Wording::Count, help},
    {"corvantis.file.open", nullptr, 2, 2, Wording::Count, file_open},
    {"corvantis.time.now", nullptr, 0, 0, Wording::Count, time_now},
    {"corvantis.*", names_a_module, 0, 0, Wording::Module, module_help},
    {"corvantis.analyze", nullptr, 1, 1, Wording::Count, analyze},
    {"corvantis.system.memory.*", names_a_quantity, 0, 1, Wording::ZeroOrOne, memory},
    {"corvantis.system.memory.*.*", names_a_quantity, 0, 1, Wording::ZeroOrOne, memory},
    {"corvantis.system.memory.frequency", nullptr, 0, 0, Wording::Count, memory_frequency},
    {"corvantis.system.memory.bit", nullptr, 0, 0, Wording::Count, memory_width},
    {"corvantis.directory.current", nullptr, 0, 0, Wording::Count, directory_current},
    {"corvantis.system.home", nullptr, 0, 0, Wording::Count, system_home},
    {"corvantis.directory.exists", nullptr, 1, 1, Wording::Count, directory_exists},
    {"corvantis.directory.change", nullptr, 1, 1, Wording::Count, directory_change},
    {"corvantis.directory.list", nullptr, 0, 1, Wording::ZeroOrOne, directory_list},
    {"corvantis.random.*", names_a_tier, 1, 1, Wording::Count, random_digits_of},
    {"corvantis.random.*.range", names_a_tier, 2, 2, Wording::Count, random_range_of},
    {"corvantis.console.display", nullptr, 1, 1, Wording::Count, display},
};

// Whether the components spell `pattern`, where a "*" component matches any
// one component.
bool path_matches(const Parts& parts, std::string_view pattern) {
    // Takes one component off the pattern for each part. For "corvantis.random.*.range", the parts
    // corvantis, random, fast, range match: the star takes fast and the pattern ends just as the
    // parts do. With the last part left out, i reaches parts.size() while "range" remains, and the
    // answer is false.
    size_t i = 0;
    for (;;) {
        size_t dot = pattern.find('.');
        std::string_view head = pattern.substr(0, dot);
        if (i >= parts.size() || (head != "*" && head != parts[i])) return false;
        ++i;
        // On the last component the parts must be used up as well. This is what keeps
        // "corvantis.*" from taking a path of three components.
        if (dot == std::string_view::npos) return i == parts.size();
        pattern.remove_prefix(dot + 1);
    }
}

std::string count_message(const Parts& parts, const ModuleFunction& row, size_t given) {
    switch (row.wording) {
        case Wording::Module:
            return join_path(parts) +
                   " takes no arguments -- it names a module, and answers with what that module "
                   "can do";
        case Wording::ZeroOrOne:
            return join_path(parts) + " takes 0 or 1 arguments, got " + std::to_string(given);
        case Wording::Count:
            break;
    }
    // arity_message wants the module and the name apart, so the last component is split off:
    // corvantis.directory and exists. This needs at least one part, which any matched row ensures.
    // The limit quoted is max_args, even when too few arguments were given.
    const Parts family(parts.begin(), parts.end() - 1);
    return arity_message(join_path(family), parts.back(), row.max_args, given);
}

}  // namespace

// Appends to `parts` and answers whether the expression is a chain of members rooted in the
// language word. On false, the names gathered so far remain in `parts`, so the caller must not use
// them as a path.
bool flatten_path(const Expr& expr, std::vector<std::string>& parts) {
    // The chain is walked from its outer end, so the names are gathered in
    // reverse and turned round once the root is found.
    size_t first = parts.size();
    const Expr* at = &expr;
    for (;;) {
        if (std::holds_alternative<CorvantisLit>(at->node)) {
            parts.emplace_back("corvantis");
            break;
        }
        const auto* member = std::get_if<Member>(&at->node);
        // Some other expression at the root, such as a variable, ends the walk: the chain is then
        // a member access on a value and not a module path.
        if (!member || !member->object) return false;
        parts.push_back(member->member);
        at = member->object.get();
    }
    // Only the names added by this call are turned round, so whatever the caller had in `parts`
    // before keeps its place. For corvantis.time.now the walk gathers now, time, corvantis.
    std::reverse(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
    return true;
}

std::string join_path(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

ValueRef module_constant(const std::vector<std::string>& parts) {
    return module_constant(parts, parts.size());
}

// Looks at the first `count` components only, so a caller can ask about the front of a longer
// path: corvantis.bool.true.negate with count 3 gives true. Null means no constant is there and is
// not a failure.
ValueRef module_constant(const std::vector<std::string>& parts, size_t count) {
    // The size is compared first, so the indexing that follows stays within the vector.
    if (count > parts.size() || count < 2 || parts[0] != "corvantis") return nullptr;
    if (count == 2 && parts[1] == "help") return text_value(help_overview());
    if (count == 3 && parts[1] == "bool") {
        if (parts[2] == "true") return bool_value(true);
        if (parts[2] == "false") return bool_value(false);
    }
    return nullptr;
}

// Gives the same answer as comparing join_path(parts) with `dotted`, but without building a
// string. It eats the text part by part: corvantis, help against "corvantis.helper" leaves "er" at
// the end, so the answer is false.
bool path_is(const std::vector<std::string>& parts, std::string_view dotted) {
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (dotted.empty() || dotted[0] != '.') return false;
            dotted.remove_prefix(1);
        }
        if (!dotted.starts_with(parts[i])) return false;
        dotted.remove_prefix(parts[i].size());
    }
    return dotted.empty();
}

std::string duration_misuse(std::string_view text) {
    std::string t(text);
    return "a duration is not a value: " + t +
           " is a length of time, and corvantis.console.display(" + t +
           ") \u2014 which sets the pause the printer takes between two displayed lines \u2014 "
           "is the only place the language asks for one (\u00a78.2: there is no "
           "corvantis.variable.duration)";
}

// The pattern is tested before accepts is called, since those functions index into `parts` and
// rely on the number of components. The result points into a constant table, so it stays good and
// may be kept for repeated calls.
const ModuleFunction* Evaluator::find_module_function(const std::vector<std::string>& parts) {
    for (const ModuleFunction& row : MODULE_FUNCTIONS) {
        if (path_matches(parts, row.path) && (!row.accepts || row.accepts(parts))) return &row;
    }
    return nullptr;
}

ValueRef Evaluator::call_module(const std::vector<std::string>& parts, std::vector<ValueRef> args,
                                const Span& span) {
    return call_module_function(find_module_function(parts), parts, std::move(args), span);
}

// Takes a row already found, so a caller that kept one can skip the search. `parts` must be the
// path the row was found for, because handlers behind a star read the tier or quantity from it.
ValueRef Evaluator::call_module_function(const ModuleFunction* row,
                                         const std::vector<std::string>& parts,
                                         std::vector<ValueRef> args, const Span& span) {
    // An unknown path arrives as a null row, which lets call_module pass on the search result
    // without testing it.
    if (!row) {
        fail(span, "no such module function: " + join_path(parts));
        return {};
    }
    if (args.size() < row->min_args || args.size() > row->max_args) {
        fail(span, count_message(parts, *row, args.size()));
        return {};
    }
    return row->handler(*this, parts, args, span);
}

ValueRef Evaluator::set_display_pace(const DurationLit& pace, const Span& span) {
    long long nanoseconds = 0;
    // The fraction is cut off before the sign is tested: 0.5 floors to 0 and is accepted, while
    // -0.5 floors to -1 and is refused. A value too large for long long fails in to_integer and
    // gets the same message.
    if (!pace.value.floor().to_integer(nanoseconds) || nanoseconds < 0) {
        fail(span, "a pace of " + pace.text + " is not a length of time this can wait");
        return {};
    }
    // Without a console the pace is still checked, but nothing is set or echoed and the answer is
    // nil all the same.
    if (console) {
        console->pace(nanoseconds);
        if (echo) {
            // Goes by the floored figure, so a pace that comes down to 0 is reported as off rather
            // than by its own text.
            emit(nanoseconds == 0 ? std::string("display paced: off\n")
                                  : "display paced: " + pace.text + " between lines\n");
        }
    }
    return nil_value();
}

}  // namespace corvantis
