#include "driver/editor.h"

#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "driver/complete.h"
#include "runtime/interrupt.h"

namespace corvantis {
namespace {

constexpr char kMarker = '\1';
constexpr wchar_t kCtrlC = 3;

LineEditor* editor_of(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor*>(data);
}

unsigned short terminal_width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// libedit decodes what is typed in the locale's character set; the language's
// text is UTF-8, so a terminal without a locale is read as UTF-8 too.
void use_utf8_input() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

struct Binding {
    const char* keys;
    const char* function;
};

// On top of libedit's Emacs map, the keys users of other prompts reach for.
const Binding BINDINGS[] = {
    {"^C", "corv-interrupt"},      {"^I", "corv-complete"},
    {"^R", "em-inc-search-prev"},  {"^W", "ed-delete-prev-word"},
    {"^U", "vi-kill-line-prev"},   {"\033[1;5C", "em-next-word"},
    {"\033[1;5D", "ed-prev-word"}, {"\033[3~", "ed-delete-next-char"},
    {"\033[1~", "ed-move-to-beg"}, {"\033[7~", "ed-move-to-beg"},
    {"\033[H", "ed-move-to-beg"},  {"\033OH", "ed-move-to-beg"},
    {"\033[4~", "ed-move-to-end"}, {"\033[8~", "ed-move-to-end"},
    {"\033[F", "ed-move-to-end"},  {"\033OF", "ed-move-to-end"},
};

}  // namespace

std::string mark_escapes(std::string_view prompt, char marker) {
    std::string out;
    for (size_t at = 0; at < prompt.size();) {
        if (prompt[at] != '\x1b') {
            out += prompt[at++];
            continue;
        }
        // ESC [ parameters, then one final byte in @..~.
        size_t end = at + 1;
        if (end < prompt.size() && prompt[end] == '[') {
            ++end;
            while (end < prompt.size() && (prompt[end] < '@' || prompt[end] > '~'))
                ++end;
        }
        end = std::min(end + 1, prompt.size());
        out += marker;
        out.append(prompt, at, end - at);
        out += marker;
        at = end;
    }
    return out;
}

LineEditor::LineEditor(std::string history_file) : file(std::move(history_file)) {
    use_utf8_input();
    el = el_init("corv", stdin, stdout, stderr);
    hist = history_init();
    HistEvent event;
    history(hist, &event, H_SETSIZE, static_cast<int>(kHistoryLines));
    for (const std::string& line : file.load()) {
        history(hist, &event, H_ENTER, line.c_str());
        last_recorded = line;
    }
    el_set(el, EL_CLIENTDATA, this);
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_HIST, history, hist);
    el_set(el, EL_PROMPT_ESC, prompt_of, kMarker);
    el_set(el, EL_GETCFN, next_char);
    // The wide form keeps these names as given; the narrow one copies them
    // and never frees the copies.
    el_wset(el, EL_ADDFN, L"corv-interrupt", L"drop the line being typed", on_interrupt);
    el_wset(el, EL_ADDFN, L"corv-complete", L"complete the word before the cursor", on_complete);
    for (const Binding& b : BINDINGS)
        el_set(el, EL_BIND, b.keys, b.function, nullptr);
    width = terminal_width();
}

LineEditor::~LineEditor() {
    el_end(el);
    history_end(hist);
}

LineEditor::Outcome LineEditor::read(std::string_view text, std::string& line) {
    prompt = mark_escapes(text, kMarker);
    interrupted = false;
    interrupt_again = false;
    // The terminal is made ready for editing before the prompt shows, not at
    // the first key: a line typed as soon as the prompt appears would else
    // be echoed by the terminal as well as by the editor.
    el_set(el, EL_PREP_TERM, 1);
    int count = 0;
    const char* got = el_gets(el, &count);
    if (interrupted) {
        // The terminal does not echo while libedit edits, so the mark of the
        // interrupt is written here, as the terminal would show it.
        std::fputs("^C\n", stdout);
        std::fflush(stdout);
        return kInterrupted;
    }
    if (!got || count <= 0) return kEnd;
    line.assign(got, static_cast<size_t>(count));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return kLine;
}

void LineEditor::record(const std::string& line, bool continues) {
    if (!worth_recording(line, last_recorded, continues)) return;
    HistEvent event;
    history(hist, &event, H_ENTER, line.c_str());
    file.append(line);
    last_recorded = line;
}

int LineEditor::next_char(EditLine* el, wchar_t* out) {
    LineEditor* self = editor_of(el);
    if (self->interrupt_again) {
        self->interrupt_again = false;
        *out = kCtrlC;
        return 1;
    }
    // A resized window is taken in at the next key.
    if (unsigned short now = terminal_width(); now != self->width) {
        self->width = now;
        el_resize(el);
    }
    std::mbstate_t state{};
    for (;;) {
        pollfd fds[2] = {{interrupt_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[0].revents & POLLIN) {
            if (take_interrupt()) {
                *out = kCtrlC;
                return 1;
            }
            continue;
        }
        if (!fds[1].revents) continue;
        char byte;
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return 0;
        wchar_t wide;
        size_t used = std::mbrtowc(&wide, &byte, 1, &state);
        if (used == static_cast<size_t>(-2)) continue;  // more bytes of one character
        if (used == static_cast<size_t>(-1)) {
            // Not UTF-8: the byte stands for itself rather than being lost.
            state = std::mbstate_t{};
            wide = static_cast<unsigned char>(byte);
        }
        *out = wide;
        return 1;
    }
}

char* LineEditor::prompt_of(EditLine* el) {
    return editor_of(el)->prompt.data();
}

unsigned char LineEditor::on_interrupt(EditLine* el, int) {
    LineEditor* self = editor_of(el);
    const LineInfo* line = el_line(el);
    if (line->cursor != line->lastchar) {
        el_cursor(el, static_cast<int>(line->lastchar - line->cursor));
        self->interrupt_again = true;
        return CC_REFRESH;
    }
    self->interrupted = true;
    return CC_NEWLINE;
}

unsigned char LineEditor::on_complete(EditLine* el, int) {
    const LineInfo* line = el_line(el);
    std::string before(line->buffer, static_cast<size_t>(line->cursor - line->buffer));
    Completion c = complete(before);
    if (c.words.empty()) {
        // Tab on a blank start of line indents, as in an editor.
        if (before.find_first_not_of(" \t") == std::string::npos) {
            el_insertstr(el, "    ");
            return CC_REFRESH;
        }
        return CC_REFRESH_BEEP;
    }
    std::string typed = before.substr(c.start);
    std::string common = common_prefix(c.words);
    if (common.size() > typed.size()) {
        el_insertstr(el, common.c_str() + typed.size());
        return CC_REFRESH;
    }
    if (c.words.size() == 1) return CC_REFRESH;
    // Nothing more in common: list the candidates below the line and show it again.
    std::vector<std::string> names;
    for (const std::string& word : c.words)
        names.push_back(shown_name(word, c.shown_from));
    std::string list(1, '\n');
    list += columns(names, terminal_width());
    std::fwrite(list.data(), 1, list.size(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

}  // namespace corvantis
