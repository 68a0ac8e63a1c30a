// The interactive prompt: start-up, the banner and the reading loop. Each line
// is a way out, a library command, help, a file run or a piece of the language.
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
#include <exception>
#include <string>

#include "driver/interp.h"
#include "driver/repl.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"
#include "runtime/system.h"
#include "runtime/watchdog.h"

namespace corvantis {
namespace {

constexpr const char* kBanner =
    "corvantis 0.1  (run <file> interprets a file; :set / :get / :vars poke corvantis.library; "
    "shuts down if free memory < system.min_free_mb)\n"
    "type  help  for the whole language on one screen\n"
    "change directory: corvantis.directory.change(\"some_dir\")   "
    "where you are: corvantis.directory.current()\n";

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

class Prompt {
  public:
    explicit Prompt(PromptColours colours) : colours(std::move(colours)) {
        interrupt_console(&console);
    }
    ~Prompt() { interrupt_console(nullptr); }
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    int run() {
        put(kBanner);
        LineReader reader;
        std::string line;
        for (;;) {
            put(prompt_text(colours, username(), cwd()));
            switch (reader.next(line)) {
                case LineReader::kEnd:
                    put("\n");
                    return 0;
                case LineReader::kInterrupted:
                    put("\n");
                    continue;
                case LineReader::kLine:
                    break;
            }
            std::string out;
            int status = 0;
            bool leave = prompt_line(line, console, out, status);
            put(out);
            if (leave) return status;
            // Ctrl-C that came too late to stop the line stops nothing else.
            take_interrupt();
        }
    }

  private:
    PromptColours colours;
    // Lives as long as the prompt: the display pace carries from line to line.
    Console console;
};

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
                                 std::getenv("CORV_TERM")));
    return prompt.run();
}

}  // namespace corvantis
