// The runtime's own help: the overview of the language, one text per runtime
// module and one per value kind. The texts are fixed and returned by value;
// their columns are aligned with spaces.
#include "runtime/help.h"

#include <iterator>
#include <variant>

namespace corvantis {

namespace {

// The version macro has to expand to a string literal, because the compiler joins the adjacent
// literals into one array. The raw part starts straight after its opening parenthesis, so the
// dashes land on the same line as the version, and the closing delimiter on a line of its own
// gives the text its final newline. Only the full closing sequence with the txt tag ends the
// literal, so quotes and parentheses in the examples need no escapes.
const std::string_view OVERVIEW = "corvantis " CORVANTIS_VERSION R"txt( -- the whole language

  declare    corvantis.variable.number x = 1        bool number string time file
             corvantis.container.list<corvantis.variable.number> l
             corvantis.container.map<corvantis.variable.string, ...> m
             my_class thing            a spacesuit; thing("arg") to construct
  values     corvantis.bool.true  corvantis.bool.false  corvantis (the runtime)
  operators  + - * / %   == != < <= > >=   !   -x    l[i]  l[a:b]  l[:b]  l[a:]

  capsule    corvantis.capsule name(corvantis.variable.number n)
                 corvantis.returns(corvantis.variable.number) { ... }
  spacesuit  corvantis.spacesuit my_class(superclass) {
                 corvantis.protected { ...fields... }
                 corvantis.public    { my_class(args) {...}  ...capsules... } }
  control    corvantis.statement.if (c) {} corvantis.statement.else {}
             corvantis.statement.while (c) {}   corvantis.statement.for (i;c;s) {}
  return     corvantis.return(value)

  console    corvantis.console.display(value)
                 display(100ms)              pause 100 ms between lines
  time       corvantis.time.now()                  .minus(t) .nanoseconds()
  file       corvantis.file.open(path, "read"|"write"|"append")
                 .ok() .read() .write(s) .close() .error() .path()
  directory  corvantis.directory.current()  .change(dir)  .exists(dir)
                 .list()  .list(dir)        the names in it, sorted
  random     corvantis.random.ultra(40)      fast normal ultra; 40 digits
                 .range(low, high)           inclusive at both ends
  system     corvantis.system.home()               $HOME
  analyze    corvantis.analyze("file.corv")        what a spaceship holds
  globals    corvantis.library.<namespace>.<name>

  help       corvantis.help          this text (the () is optional)
             corvantis.help(value)   the methods that value answers to
             corvantis.directory     what one module answers to
)txt";

// Both views refer to string literals, so a row owns nothing and its views stay valid for the
// whole run. help_for_module compares `name` as it stands, so a row written with the prefix would
// not be found by the bare name.
struct ModuleHelp {
    std::string_view name;  // without the leading "corvantis."
    std::string_view text;
};

// Searched from the top, so the order of the rows does not matter while their names differ; of two
// rows with one name the first would win. Something nested, such as the memory calls, has no row
// of its own and is described in the text of its parent, here "system".
const ModuleHelp MODULE_HELP[] = {
    {"console", R"txt(corvantis.console
  .display(value)        print it, one line
  .display(100ms)        pause that long between lines, from here on
)txt"},
    {"time", R"txt(corvantis.time
  .now()                 an instant, read off the clock
                         .minus(t) and .nanoseconds() on what it hands back
)txt"},
    {"file", R"txt(corvantis.file
  .open(path, "read")    also "write" and "append"
                         .ok() .read() .write(s) .close() .error() .path()
)txt"},
    {"directory", R"txt(corvantis.directory
  .current()             where you are
  .change(dir)           go there; true or false, never an error
  .exists(dir)           is there a directory there
  .list()  .list(dir)    the names in it, sorted
)txt"},
    {"system", R"txt(corvantis.system
  .home()                        this user's home directory
  .memory.used([unit])           and .free .total .swap .main
  .memory.swap.used()            swap in use
  .memory.this.used()            this thread's stack; .free .available
  .memory.frequency()  .bit()    from SMBIOS; 0 unless root
  unit is "b" "kb" "mb" "gb" "tb"; mb by default
)txt"},
    {"random", R"txt(corvantis.random
  .fast(digits)          also .normal(digits) and .ultra(digits)
  .fast.range(low, high) inclusive at both ends; same three tiers
)txt"},
};

// One text per value kind, in the kinds' alternative order.
const std::string_view KIND_HELP[] = {
    // nil
    R"txt(nil has no methods
)txt",
    // bool
    R"txt(corvantis.variable.bool
  .negate()  .and(b)  .or(b)  .to_string()  .size()
)txt",
    // number
    R"txt(corvantis.variable.number
  .plus(n) .minus(n) .times(n) .divided_by(n) .modulo(n)
  .abs() .floor() .ceil() .round() .to_string()
  .digits() -> decimal digits   .size() -> bytes
  no .length(): a number holds no items
)txt",
    // string
    R"txt(corvantis.variable.string
  .length() .concat(s) .contains(s) .starts_with(s)
  .ends_with(s) .to_string() .size()  s[i]  s[a:b]
)txt",
    // list
    R"txt(corvantis.container.list
  .length() .append(v) .first() .last() .contains(v)
  .to_string() .size()                l[i]  l[a:b]
)txt",
    // instance
    R"txt(a spacesuit instance
  its own corvantis.public capsules, which answer first
  .size() -> bytes, unless the spacesuit defines size()
)txt",
    // time
    R"txt(corvantis.variable.time
  .minus(t) -> nanoseconds   .nanoseconds()  .to_string()
  .size()
)txt",
    // file
    R"txt(corvantis.variable.file
  .ok() .read() .write(s) .close() .error() .path()
  .size() -> the value's bytes, not the file's
)txt",
    // map
    R"txt(corvantis.container.map
  .get(k) .set(k, v) .has(k) .remove(k) .length()
  .keys() .values() .to_string() .size()  m[k]
  a key is a string or a number; a missing key is an error
)txt",
};

}  // namespace

// Copies the text into a string the caller owns and may change without touching the constant.
std::string help_overview() {
    return std::string(OVERVIEW);
}

// A linear search over a handful of rows: "time" fails against "console" and returns at the second
// row, while "Time" and "corvantis.time" run through the whole table and match nothing.
std::string help_for_module(std::string_view name) {
    for (const ModuleHelp& row : MODULE_HELP) {
        if (row.name == name) return std::string(row.text);
    }
    // No row has an empty text, so an empty result can only mean an unknown name.
    return {};
}

std::string help_for(const Value& value) {
    // Stops the build when a kind is added without a text, which would let the index below run
    // past the table. It compares counts only: two texts in swapped places still compile, so a new
    // text has to go at the position its alternative has in the variant.
    static_assert(std::size(KIND_HELP) == std::variant_size_v<ValueVariant>);
    // Positions count from 0, so index 2 picks the number text, after nil and bool. The kind alone
    // decides: neither the items of a list nor the class of an instance changes the answer.
    return std::string(KIND_HELP[value.index()]);
}

}  // namespace corvantis
