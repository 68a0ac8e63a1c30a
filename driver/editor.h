// Line editing at a terminal, through libedit: Emacs keys, history kept in a
// file across sessions, Tab completion. Used only when standard input and
// standard output are both terminals; everything else reads raw lines.
//
// Ctrl-C never reaches libedit as a signal: the interrupt watcher takes
// SIGINT (runtime/interrupt.h), and the character source hands the editor a
// Ctrl-C key when it sees the watcher's wake-up, so that a Ctrl-C drops the
// line being typed whether the terminal sends it as a signal or as a byte.
#pragma once

#include <string>
#include <string_view>

#include "driver/history.h"

struct editline;
struct history;

namespace corvantis {

class LineEditor {
  public:
    enum Outcome { kLine, kEnd, kInterrupted };

    // `history_file` "" keeps history in memory only.
    explicit LineEditor(std::string history_file);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Shows `prompt` (escape sequences in it take no room on the screen) and
    // reads one line, without its newline.
    Outcome read(std::string_view prompt, std::string& line);

    // Adds an entered line to history, in memory and in the file, when it is
    // worth recording; `continues`: the line goes on a block.
    void record(const std::string& line, bool continues);

  private:
    static int next_char(editline* el, wchar_t* out);
    static char* prompt_of(editline* el);
    static unsigned char on_interrupt(editline* el, int key);
    static unsigned char on_complete(editline* el, int key);

    editline* el = nullptr;
    history* hist = nullptr;
    HistoryFile file;
    std::string last_recorded;
    std::string prompt;  // with libedit's markers around escape sequences
    bool interrupted = false;
    // Ctrl-C came with the cursor inside the line: the cursor is moved to its
    // end first, so that the mark of the interrupt is shown after the text,
    // and the key is handed over once more.
    bool interrupt_again = false;
    unsigned short width = 0;  // the terminal's columns when last looked at
};

// The prompt with each escape sequence between two `marker` characters, which
// libedit prints without counting them in the prompt's width.
std::string mark_escapes(std::string_view prompt, char marker);

}  // namespace corvantis
