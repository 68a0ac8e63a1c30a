// corv-term: one desktop window whose terminal runs the corv that sits beside
// this executable, at its prompt or on a file. The interpreter never links the
// toolkit; the only things that cross to it are its command line and the
// CORV_TERM mark in its environment, which makes the prompt pick colours for
// the window's light background.
#include <gtk/gtk.h>
#include <unistd.h>
#include <vte/vte.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {
namespace {

// Also the program name, so that the window's class matches the desktop entry.
constexpr const char* APPLICATION_ID = "org.corvantis.Term";

constexpr const char* USAGE =
    "usage: corv-term                              window, spawns the repl\n"
    "       corv-term <file> [args]               window running <file>\n"
    "\n"
    "the interpreter itself is `corv`, and it does not link gtk.\n";

// The build passes the project version, the one corv and the package carry.
constexpr const char* VERSION_TEXT = "corvantis " CORVANTIS_VERSION "\n";

constexpr const char* FOREGROUND = "#000000";
constexpr const char* BACKGROUND = "#90D5FF";
constexpr const char* FONT = "IBM Plex Mono,monospace 11";
constexpr glong SCROLLBACK_LINES = 10000;

// Each zoom step scales the text by this much, within these bounds.
constexpr double ZOOM_STEP = 1.2;
constexpr double ZOOM_MIN = 0.25;
constexpr double ZOOM_MAX = 4.0;

// What the window runs, set by main before the toolkit starts: an empty file
// means the prompt.
std::string child_file;
std::vector<std::string> child_args;

// Set when the window could not start the interpreter, so that the process
// does not report success for a window that never ran anything.
bool child_failed = false;

void on_child_exited(VteTerminal*, int, gpointer window) {
    gtk_window_destroy(GTK_WINDOW(window));
}

// The window arrives with a reference of its own, taken before the spawn, so
// it is still a valid object here even if it was closed by hand meanwhile
// (destroying it twice does nothing).
void on_spawn_done(VteTerminal*, GPid, GError* error, gpointer window) {
    if (error != nullptr) {
        std::fprintf(stderr, "corv-term: failed to spawn the interpreter: %s\n", error->message);
        child_failed = true;
        gtk_window_destroy(GTK_WINDOW(window));
    }
    g_object_unref(window);
}

// The interpreter is the corv in the directory of this very executable, never
// one found on the search path: a window must run its own build's corv.
bool interpreter_path(std::string* out) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) return false;
    std::string_view self(buf, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    *out = std::string(slash == std::string_view::npos ? std::string_view{}
                                                       : self.substr(0, slash + 1));
    *out += "corv";
    return true;
}

std::vector<std::string> child_command(const std::string& interpreter) {
    std::vector<std::string> command{interpreter};
    if (child_file.empty()) {
        command.push_back("--repl");
        return command;
    }
    command.push_back("--run");
    command.push_back(child_file);
    command.insert(command.end(), child_args.begin(), child_args.end());
    return command;
}

void copy(VteTerminal* terminal) {
    if (vte_terminal_get_has_selection(terminal)) {
        vte_terminal_copy_clipboard_format(terminal, VTE_FORMAT_TEXT);
    }
}

void paste(VteTerminal* terminal) {
    vte_terminal_paste_clipboard(terminal);
}

void zoom_to(VteTerminal* terminal, double scale) {
    vte_terminal_set_font_scale(terminal, CLAMP(scale, ZOOM_MIN, ZOOM_MAX));
}

void zoom_in(VteTerminal* terminal) {
    zoom_to(terminal, vte_terminal_get_font_scale(terminal) * ZOOM_STEP);
}

void zoom_out(VteTerminal* terminal) {
    zoom_to(terminal, vte_terminal_get_font_scale(terminal) / ZOOM_STEP);
}

void zoom_reset(VteTerminal* terminal) {
    zoom_to(terminal, 1.0);
}

// The window's own keys, taken before the terminal sees them. Copy and paste
// need Shift as well as Control, because Ctrl-C and Ctrl-V alone belong to the
// program in the terminal; zooming ignores Shift, which some layouts need to
// type a plus at all.
struct Shortcut {
    guint key;  // lower case
    bool shift;
    void (*act)(VteTerminal*);
};

const Shortcut SHORTCUTS[] = {
    {GDK_KEY_c, true, copy},
    {GDK_KEY_v, true, paste},
    {GDK_KEY_plus, false, zoom_in},
    {GDK_KEY_equal, false, zoom_in},
    {GDK_KEY_KP_Add, false, zoom_in},
    {GDK_KEY_minus, false, zoom_out},
    {GDK_KEY_KP_Subtract, false, zoom_out},
    {GDK_KEY_0, false, zoom_reset},
    {GDK_KEY_KP_0, false, zoom_reset},
};

gboolean on_key(GtkEventControllerKey*, guint key, guint, GdkModifierType state,
                gpointer terminal) {
    constexpr auto held =
        GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
    GdkModifierType mods = GdkModifierType(state & held);
    if (!(mods & GDK_CONTROL_MASK)) return FALSE;
    key = gdk_keyval_to_lower(key);
    bool shift = mods & GDK_SHIFT_MASK;
    if (mods & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
    for (const Shortcut& s : SHORTCUTS) {
        if (s.key != key || (s.shift && !shift)) continue;
        s.act(VTE_TERMINAL(terminal));
        return TRUE;
    }
    return FALSE;
}

GtkWidget* make_terminal() {
    GtkWidget* terminal = vte_terminal_new();
    GdkRGBA foreground;
    GdkRGBA background;
    gdk_rgba_parse(&foreground, FOREGROUND);
    gdk_rgba_parse(&background, BACKGROUND);
    vte_terminal_set_colors(VTE_TERMINAL(terminal), &foreground, &background, nullptr, 0);
    PangoFontDescription* font = pango_font_description_from_string(FONT);
    vte_terminal_set_font(VTE_TERMINAL(terminal), font);
    pango_font_description_free(font);
    vte_terminal_set_scrollback_lines(VTE_TERMINAL(terminal), SCROLLBACK_LINES);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), terminal);
    gtk_widget_add_controller(terminal, keys);
    return terminal;
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "corvantis");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);

    GtkWidget* terminal = make_terminal();
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), terminal);
    gtk_window_set_child(GTK_WINDOW(window), scroller);
    g_signal_connect(terminal, "child-exited", G_CALLBACK(on_child_exited), window);

    std::string interpreter;
    if (!interpreter_path(&interpreter)) {
        std::fputs("corv-term: readlink /proc/self/exe failed\n", stderr);
        child_failed = true;
        gtk_window_destroy(GTK_WINDOW(window));
        return;
    }
    std::vector<std::string> command = child_command(interpreter);
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    char** env = g_get_environ();
    env = g_environ_setenv(env, "CORV_TERM", "1", TRUE);
    vte_terminal_spawn_async(VTE_TERMINAL(terminal), VTE_PTY_DEFAULT, nullptr, argv.data(), env,
                             G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, -1, nullptr, on_spawn_done,
                             g_object_ref(window));
    g_strfreev(env);

    gtk_widget_grab_focus(terminal);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace
}  // namespace corvantis

int main(int argc, char** argv) {
    using namespace corvantis;
    if (argc > 1) {
        std::string_view first = argv[1];
        if (first == "--help" || first == "-h") {
            std::fputs(USAGE, stderr);
            return 2;
        }
        if (first == "--version") {
            std::fputs(VERSION_TEXT, stdout);
            return 0;
        }
        child_file = argv[1];
        child_args.assign(argv + 2, argv + argc);
    }

    g_set_prgname(APPLICATION_ID);
    GtkApplication* app = gtk_application_new(APPLICATION_ID, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    // The file and its arguments belong to the interpreter, so the toolkit's own
    // option parsing never sees them.
    char fallback_name[] = "corv-term";
    char* program_only[] = {argc > 0 ? argv[0] : fallback_name, nullptr};
    int status = g_application_run(G_APPLICATION(app), 1, program_only);
    g_object_unref(app);
    if (status == 0 && child_failed) return 1;
    return status;
}
