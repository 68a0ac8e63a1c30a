// The pieces of the interactive prompt that decide what a line means and what
// it prints, kept apart from the reading loop so that they can be checked
// without a terminal.
#pragma once

#include <string>
#include <string_view>

namespace corvantis {

class Console;

// Escape sequences around the user name and the working directory; all empty
// when the prompt is not coloured.
struct PromptColours {
    std::string user;
    std::string directory;
    std::string reset;
};

// `terminal`: standard output is a terminal; the other two are the values of
// NO_COLOR and CORV_TERM, null when unset.
PromptColours prompt_colours(bool terminal, const char* no_color, const char* corv_term);

// "user, directory: " with the colours around the two names.
std::string prompt_text(const PromptColours& colours, std::string_view user,
                        std::string_view directory);

// True when the line asks to leave the prompt; `status` then holds the exit
// status it asks for.
bool way_out(std::string_view line, int& status);

// Does what one line read at the prompt asks, with `console` as the console of
// the whole prompt, and appends what the prompt prints in answer to `out`.
// Returns true when the line is a way out; `status` then holds the exit status
// it asks for. Everything the line displays goes through `console`, drained
// before this returns.
bool prompt_line(const std::string& line, Console& console, std::string& out, int& status);

// Whether a line read at the prompt is a piece of the language, rather than a
// way out, help, a file run or a library command.
bool is_language(const std::string& line);

// How many "{", "(" and "[" the text leaves open, those in strings and
// comments aside; 0 when it closes as many as it opens or more, and for text
// with an unterminated string, which no further line can mend.
int open_brackets(std::string_view text);

// Runs a line that begins with ":" (:vars, :get, :set) against the library
// store and returns what it prints.
std::string library_command(std::string_view line);

}  // namespace corvantis
