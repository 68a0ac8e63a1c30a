// The interactive prompt: start-up, the banner and the reading loop. Each line
// is a way out, a library command, help, a file run or a piece of the language.
//
// At a terminal (standard input and output both) lines are read through the
// line editor, and a piece of the language that leaves a bracket open goes on
// over further lines until it is closed. Anywhere else the prompt reads raw
// lines, one piece each, and what it writes does not depend on the editor.
//
// Ctrl-C is taken by the interrupt watcher (runtime/interrupt.h). While a line
// or a file run is evaluating, it stops the evaluation, which unwinds like any
// error and leaves every library variable as the last finished statement left
// it. While the prompt waits for input, it drops the partial line.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "driver/editor.h"
#include "driver/history.h"
#include "driver/interp.h"
#include "driver/repl.h"
#include "front/lexer.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"
#include "runtime/system.h"
#include "runtime/watchdog.h"

namespace corvantis {
namespace {

constexpr const char* kBanner =
    "corvantis " CORVANTIS_VERSION
    "  (run <file> interprets a file; :set / :get / :vars poke corvantis.library; "
    "shuts down if free memory < system.min_free_mb)\n"
    "type  help  for the whole language on one screen\n"
    "change directory: corvantis.directory.change(\"some_dir\")   "
    "where you are: corvantis.directory.current()\n";

// Shown while a block waits for its brackets to close.
constexpr const char* kContinuation = "... ";

void put(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Raw lines from standard input, cut at newlines (which are dropped).
class LineReader {
  public:
    enum Outcome { kLine, kEnd, kInterrupted };

    Outcome next(std::string& line) {
        for (;;) {
            size_t newline = pending.find('\n');
            if (newline != std::string::npos) {
                line.assign(pending, 0, newline);
                pending.erase(0, newline + 1);
                return kLine;
            }
            // Only a partial line is pending here: the end of input or an
            // interrupt discards it.
            pollfd fds[2] = {{interrupt_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return kEnd;
            }
            if (fds[0].revents & POLLIN) {
                // The pipe only wakes us; the flag says whether Ctrl-C is pending.
                if (take_interrupt()) {
                    pending.clear();
                    return kInterrupted;
                }
                continue;
            }
            if (!fds[1].revents) continue;
            char chunk[4096];
            ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return kEnd;
            pending.append(chunk, static_cast<size_t>(n));
        }
    }

  private:
    std::string pending;
};

// The terminal shows ^C where the cursor is; a report that follows starts on
// a line of its own.
bool terminal_echoes_interrupt() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
    return (modes.c_lflag & ECHO) && (modes.c_lflag & ECHOCTL);
}

// A run's report; an interrupted run is reported on its own line and takes
// the interrupt, so that it does not also cut the next input short.
void report(const RunResult& r, std::string& out) {
    if (r.interrupted && terminal_echoes_interrupt()) out += "\n";
    out += r.output;
}

void run_file_command(const RunCommand& command, Console& console, std::string& out) {
    if (!command.message.empty()) {
        out += command.message;
        return;
    }
    RunResult r = run_file(command.file, command.args, &console);
    report(r, out);
    if (r.status != 0 && !r.interrupted) {
        char tail[64];
        std::snprintf(tail, sizeof tail, " exited with status %d\n", r.status);
        out += "corvantis: " + command.file + tail;
    }
}

void handle_line(const std::string& line, Console& console, std::string& out) {
    if (line.front() == ':') {
        out += library_command(line);
        return;
    }
    // A variable called help shadows the command: the line shows it instead.
    if (line == "help" && !Library::instance().get("main", "help")) {
        report(eval_line("corvantis.help", &console), out);
        return;
    }
    RunCommand command = parse_run_command(line);
    if (command.is_run) {
        run_file_command(command, console, out);
        return;
    }
    report(eval_line(line, &console), out);
}

enum class Got { kPiece, kEnd, kInterrupted };

// One piece from raw lines: a line, exactly as read.
Got read_raw(LineReader& reader, const std::string& prompt, std::string& piece) {
    put(prompt);
    switch (reader.next(piece)) {
        case LineReader::kEnd:
            return Got::kEnd;
        case LineReader::kInterrupted:
            put("\n");
            return Got::kInterrupted;
        case LineReader::kLine:
            break;
    }
    return Got::kPiece;
}

Got got_of(LineEditor::Outcome outcome) {
    switch (outcome) {
        case LineEditor::kEnd:
            return Got::kEnd;
        case LineEditor::kInterrupted:
            return Got::kInterrupted;
        case LineEditor::kLine:
            break;
    }
    return Got::kPiece;
}

// One piece from the editor: a line, or the lines of a block up to the one
// that closes its last bracket. Ctrl-C drops the block so far. Each line goes
// into history as it is entered, unless the piece's first line keeps it
// private.
Got read_edited(LineEditor& editor, const std::string& prompt, std::string& piece) {
    Got got = got_of(editor.read(prompt, piece));
    if (got != Got::kPiece) return got;
    bool kept = !piece.empty() && piece.front() != ' ' && piece.front() != '\t';
    if (kept) editor.record(piece, false);
    if (!is_language(piece)) return got;
    std::string line;
    while (open_brackets(piece) > 0) {
        got = got_of(editor.read(kContinuation, line));
        if (got != Got::kPiece) return got;
        if (kept) editor.record(line, true);
        piece += '\n';
        piece += line;
    }
    return Got::kPiece;
}

class Prompt {
  public:
    Prompt(PromptColours colours, bool editing) : colours(std::move(colours)), editing(editing) {
        interrupt_console(&console);
    }
    ~Prompt() { interrupt_console(nullptr); }
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    int run() {
        put(kBanner);
        std::unique_ptr<LineEditor> editor;
        if (editing) editor = std::make_unique<LineEditor>(history_path(std::getenv("HOME")));
        LineReader reader;
        std::string piece;
        for (;;) {
            std::string prompt = prompt_text(colours, username(), cwd());
            Got got =
                editor ? read_edited(*editor, prompt, piece) : read_raw(reader, prompt, piece);
            if (got == Got::kEnd) {
                put("\n");
                return 0;
            }
            if (got == Got::kInterrupted) continue;
            std::string out;
            int status = 0;
            bool leave = prompt_line(piece, console, out, status);
            put(out);
            if (leave) return status;
            // Ctrl-C that came too late to stop the line stops nothing else.
            take_interrupt();
        }
    }

  private:
    PromptColours colours;
    bool editing;
    // Lives as long as the prompt: the display pace carries from line to line.
    Console console;
};

// The editor is for a person at a terminal. A terminal that declares itself
// dumb (an editor's shell buffer) does its own editing.
bool wants_editing() {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

PromptColours prompt_colours(bool terminal, const char* no_color, const char* corv_term) {
    PromptColours colours;
    if (!terminal || (no_color && *no_color)) return colours;
    colours.reset = "\x1b[0m";
    if (corv_term) {
        // corv-term's window is light blue: white and black both stand out on it.
        colours.user = "\x1b[1;38;2;255;255;255m";
        colours.directory = "\x1b[1;38;2;0;0;0m";
    } else {
        colours.user = "\x1b[1m";
    }
    return colours;
}

std::string prompt_text(const PromptColours& colours, std::string_view user,
                        std::string_view directory) {
    std::string text;
    text += colours.user;
    text += user;
    text += colours.reset;
    text += ", ";
    text += colours.directory;
    text += directory;
    text += colours.reset;
    text += ": ";
    return text;
}

bool is_language(const std::string& line) {
    int status = 0;
    if (line.empty() || line.front() == ':' || way_out(line, status)) return false;
    if (line == "help" && !Library::instance().get("main", "help")) return false;
    return !parse_run_command(line).is_run;
}

int open_brackets(std::string_view text) {
    int depth = 0;
    for (const Token& token : lex(text)) {
        if (token.kind == TokenKind::Error) return 0;
        if (token.kind != TokenKind::Punct || token.text.size() != 1) continue;
        char c = token.text[0];
        if (c == '{' || c == '(' || c == '[') ++depth;
        if (c == '}' || c == ')' || c == ']') --depth;
    }
    return depth > 0 ? depth : 0;
}

bool prompt_line(const std::string& line, Console& console, std::string& out, int& status) {
    status = 0;
    if (line.empty()) return false;
    if (way_out(line, status)) return true;
    // Runs catch the standard library's failures themselves; this catches what
    // the prompt's own work meets, such as the display text of an enormous
    // variable for :get, so that only a way out ends the prompt.
    try {
        handle_line(line, console, out);
    } catch (const std::exception& e) {
        out += failure_message(e);
    }
    return false;
}

int run_repl() {
    // First, so that every thread started from here on leaves Ctrl-C to the watcher.
    start_interrupt_watch();
    start_runtime();
    Prompt prompt(prompt_colours(isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"),
                                 std::getenv("CORV_TERM")),
                  wants_editing());
    return prompt.run();
}

}  // namespace corvantis
