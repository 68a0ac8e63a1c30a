// The prompt's own words: the ways out, the library commands and the run
// command. Words are separated by spaces and tabs.
#include <climits>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "driver/interp.h"
#include "driver/repl.h"
#include "eval/display.h"
#include "front/corvantis_string.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Works on the view alone without copying, so the result points into the caller's text. A text of
// nothing but blanks comes back empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The word at the front of `rest`, which is left just after it.
std::string_view next_word(std::string_view& rest) {
    rest = skip_blanks(rest);
    // At the end of the line the word is empty and rest stays empty. Callers take an empty word to
    // mean that nothing was given.
    size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end]))
        ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The status corvantis.return(<text>) asks for: decimal digits, blanks
// ignored, reduced to 8 bits; anything else (a sign included) gives 0.
int return_status(std::string_view inside) {
    unsigned long long value = 0;
    bool digits = false;
    for (char c : inside) {
        if (is_blank(c)) continue;
        if (c < '0' || c > '9') return 0;
        digits = true;
        // Past the largest 64-bit integer the value stays there.
        unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        // The multiplication may wrap, which is well defined for unsigned values, and the first
        // test discards such a result. Once the value is at the limit that test holds for each
        // further digit, so twenty nines end at LLONG_MAX, whose low 8 bits give status 255.
        value = (value > (LLONG_MAX - 9) / 10 || next > LLONG_MAX) ? LLONG_MAX : next;
    }
    // For example 256 gives 0, 300 gives 44, and "1 2" reads as 12. Empty parentheses give 0.
    return digits ? static_cast<int>(value & 0xFF) : 0;
}

std::string display_or_nil(const ValueRef& value) {
    return value ? to_string(*value) : "nil";
}

// nil, the booleans, a number, or else a string with escapes applied.
Value value_of_text(std::string_view text) {
    // The fixed words are matched exactly and before the number and string forms, so "True" is not
    // a boolean.
    if (text == "nil") return Value{};
    if (text == "true") return Value{true};
    if (text == "false") return Value{false};
    Number number;
    if (Number::parse(text, number)) return Value{number};
    return make_string(encode(text));
}

std::string list_vars() {
    const Library& library = Library::instance();
    std::string out;
    for (const std::string& key : library.list()) {
        std::string value = "nil";
        // A key prints as nil both when no variable is found for it and when its variable holds
        // nothing.
        if (auto variable = library.find(key)) value = display_or_nil(variable->load());
        out += "corvantis.library." + key + " = " + value + "\n";
    }
    return out;
}

std::string get_var(std::string_view rest) {
    std::string path(next_word(rest));
    ValueRef value = Library::instance().get_path(path);
    // A null reference is reported as a missing variable here, whereas list_vars prints nil for
    // one.
    if (!value) return "corvantis: no such variable: " + path + "\n";
    return to_string(*value) + "\n";
}

std::string set_var(std::string_view rest) {
    std::string path(next_word(rest));
    // Everything after the path is the value, inner and trailing blanks included, so ":set f.x
    // hello world" stores "hello world" as one string.
    std::string_view text = skip_blanks(rest);
    if (path.empty() || text.empty()) return "usage: :set <function>.<var> <value>\n";
    if (!Library::instance().set_path(path, value_of_text(text))) {
        return "corvantis: bad path (want <function>.<var>): " + path + "\n";
    }
    return "";
}

}  // namespace

bool way_out(std::string_view line, int& status) {
    std::string_view word = trim(line);
    // Status is reset before any test, so the caller's earlier value is lost even when the line
    // turns out not to be a way out.
    status = 0;
    if (word == "exit" || word == "quit" || word == "exit()" || word == "quit()") return true;
    constexpr std::string_view kReturn = "corvantis.return";
    if (word == kReturn) return true;
    // The length must leave room for both parentheses, which also keeps the subtraction below from
    // going under zero. For "corvantis.return(3)", 19 characters against a prefix of 16, the
    // inside is the one character at index 17.
    if (word.size() >= kReturn.size() + 2 && word.starts_with(kReturn) &&
        word[kReturn.size()] == '(' && word.back() == ')') {
        status = return_status(word.substr(kReturn.size() + 1, word.size() - kReturn.size() - 2));
        return true;
    }
    return false;
}

// The first word picks the handler, which gets the text after it. The result is what to print, and
// a successful :set gives an empty string.
std::string library_command(std::string_view line) {
    std::string_view rest = line;
    std::string command(next_word(rest));
    if (command == ":vars") return list_vars();
    if (command == ":get") return get_var(rest);
    if (command == ":set") return set_var(rest);
    return "corvantis: unknown command " + command + " (have :set, :get, :vars)\n";
}

// There are three outcomes: is_run false means the line is not a run command, is_run true with a
// message means it was one but cannot be carried out, and otherwise file and args are filled.
RunCommand parse_run_command(const std::string& line) {
    RunCommand command;
    std::string_view rest = line;
    std::string_view word = next_word(rest);
    if (word != "run" && word != "interpret" && word != "--run") return command;
    command.is_run = true;
    std::vector<std::string> words;
    // Declared outside the loop so that a quote still open at the end of the line can be seen
    // after it. An open quote lets the inner loop stop only when the line is used up.
    char quote = 0;
    for (;;) {
        rest = skip_blanks(rest);
        if (rest.empty()) break;
        // One argument: unquoted and quoted pieces up to a blank outside quotes.
        std::string argument;
        // Quotes join with the text around them, and the other kind of quote inside is an ordinary
        // character: a" b"c gives one argument, a bc, and 'x"y' gives x"y. No character acts as an
        // escape.
        while (!rest.empty() && (quote || !is_blank(rest.front()))) {
            char c = rest.front();
            rest.remove_prefix(1);
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else {
                    argument += c;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else {
                argument += c;
            }
        }
        // Added even when empty, so a pair of quotes with nothing between them passes an empty
        // argument.
        words.push_back(std::move(argument));
    }
    if (quote) {
        command.message = "corvantis: unterminated quote in " + std::string(word) + "\n";
        return command;
    }
    if (words.empty()) {
        command.message = "usage: " + std::string(word) + " <file> [args]\n";
        return command;
    }
    command.file = std::move(words.front());
    // The first word has been moved into file, so the arguments start from the second. With a file
    // alone the range is empty and so is args.
    command.args.assign(std::make_move_iterator(words.begin() + 1),
                        std::make_move_iterator(words.end()));
    return command;
}

}  // namespace corvantis
