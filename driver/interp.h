// The run functions every way of running source text goes through: a file run
// (run_file -> run_program) and a prompt line (eval_line -> run_source). Each
// returns one RunResult; nothing here prints while a program runs.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "front/loader.h"
#include "resolver/resolve.h"
#include "value/value.h"

namespace corvantis {

class Console;

// Everything one run's syntax tree and resolution consist of, created once per
// run as a single shared object: later phases hold plain pointers into it, so
// nothing in it moves once a phase has looked at it.
struct Image {
    LoadResult load_result;        // the merged program, its source texts and parse errors
    ResolveResult resolve_result;  // capsule and spacesuit tables pointing into the program
};

struct RunResult {
    std::string output;  // collected display text, then the failing phase's diagnostics
    bool ok = false;     // evaluation took place and recorded no error
    int status = 0;      // the exit status the run asks for
    // Ctrl-C at the prompt stopped the evaluation; `output` ends in a one-line
    // report instead of a rendered error.
    bool interrupted = false;
};

struct RunCommand {
    bool is_run = false;
    std::string file;
    std::vector<std::string> args;
    std::string message;
};

RunResult run_file(const std::string& path, const std::vector<std::string>& args, Console* console);
RunResult run_program(const std::string& text, const std::vector<std::string>& args,
                      const std::string& path, Console* console);
RunResult run_source(const std::string& text, const std::string& globals_namespace, bool echo,
                     Console* console);
RunResult eval_line(const std::string& line, Console* console);

// Every run from now on stops with "the run's statement budget is spent" once
// it has started `statements` statements; 0 (the default) means no limit. The
// prompt's fuzz target sets it so that a legitimate endless loop ends its input.
void set_statement_budget(uint64_t statements);

// The one-line report of a standard-library failure that ended a run or the
// program: "corvantis: out of memory" and the like, newline included.
std::string failure_message(const std::exception& e);

// One string value per command-line word, in order, without escape processing.
std::vector<ValueRef> args_to_list(const std::vector<std::string>& words);

// The interactive prompt; returns the process exit status. (driver/repl.cpp)
int run_repl();
// Reads a prompt line that asks for a file run. (driver/commands.cpp)
RunCommand parse_run_command(const std::string& line);

}  // namespace corvantis
