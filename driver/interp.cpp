// The run pipeline: load, resolve, evaluate, then the report. Evaluation runs
// on a thread of its own whose stack is sized for the deepest nesting the
// library allows, so a runaway recursion always ends in the evaluator's depth
// message and never in a stack overflow, whatever the flavour of the build.
//
// The standard library's own failures (memory that cannot be had, a thread that
// cannot be started, a random device that cannot be opened) are not the
// program's errors and are thrown, not recorded. Each run catches them at its
// edge and ends with one rendered line and status 1 instead of an abort; the
// evaluation thread hands its exception over to the thread that waits for it.
#include "driver/interp.h"

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "driver/diagnostics.h"
#include "eval/evaluator.h"
#include "front/corvantis_string.h"
#include "front/lexer.h"
#include "front/loader.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

// Room for everything a run does besides nesting: display text, division,
// the evaluator's own set-up.
constexpr uint64_t kStackSlack = kLevelStackBytes * 512;

std::atomic<uint64_t> statement_budget{0};

// Appends every error of one phase, rendered, to the run's output.
template <typename Error>
void report(std::string& output, const std::vector<Error>& errors, const SourceMap& sources) {
    for (const Error& error : errors) {
        output += format_error(error, sources);
    }
}

// Loads and parses `text` and every spaceship it includes into the image. On
// any error the run ends here: the errors are reported with status 1.
bool load_image(Image& image, const std::string& text, const std::string& path, RunResult& r) {
    image.load_result = load(text, path);
    const LoadResult& loaded = image.load_result;
    if (loaded.errors.empty()) return true;
    report(r.output, loaded.errors, loaded.sources);
    r.status = 1;
    return false;
}

// Resolves the loaded program into the image. On any error the run ends here:
// the errors are reported with status 1.
bool resolve_image(Image& image, RunResult& r) {
    image.resolve_result = resolve(image.load_result.program);
    const std::vector<ResolveError>& errors = image.resolve_result.errors;
    if (errors.empty()) return true;
    report(r.output, errors, image.load_result.sources);
    r.status = 1;
    return false;
}

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

// Runs `work` on a thread whose stack holds max_max_depth() levels. When no such
// thread can be made, the calling thread's own stack (the limit max_max_depth
// was measured against) does the work.
void on_evaluation_stack(const std::function<void()>& work) {
    uint64_t bytes = static_cast<uint64_t>(max_max_depth()) * kLevelStackBytes + kStackSlack;
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attr, static_cast<size_t>(bytes)) == 0 &&
                  pthread_create(&thread, &attr, run_work,
                                 const_cast<std::function<void()>*>(&work)) == 0;
        pthread_attr_destroy(&attr);
    }
    if (started) {
        pthread_join(thread, nullptr);
    } else {
        work();
    }
}

// What an evaluation leaves for the report.
struct Evaluation {
    std::string output;
    std::vector<EvalError> errors;
    ValueRef returned;
    std::exception_ptr failure;  // a standard-library failure that ended it
};

// Builds an evaluator over the image and lets `start` run it.
Evaluation evaluate(const Image& image, const std::string& globals_namespace, bool echo,
                    Console* console, const std::function<void(Evaluator&)>& start) {
    Evaluation done;
    on_evaluation_stack([&] {
        // Nothing may leave a thread's start routine by an exception.
        try {
            Evaluator evaluator(image.resolve_result, globals_namespace, echo);
            evaluator.console = console;
            if (uint64_t budget = statement_budget.load(std::memory_order_relaxed)) {
                evaluator.steps_left = budget;
            }
            start(evaluator);
            done.output = std::move(evaluator.output);
            done.errors = std::move(evaluator.errors);
            done.returned = std::move(evaluator.returned);
        } catch (...) {
            done.failure = std::current_exception();
        }
    });
    if (done.failure) std::rethrow_exception(done.failure);
    return done;
}

// The exit status of a run that reached evaluation.
int status_of(const ValueRef& result, bool ok) {
    if (!ok) return 1;
    const Number* n = result ? std::get_if<Number>(result.get()) : nullptr;
    if (!n) return 0;
    long long status = 0;
    if (!n->floor().to_integer(status) || status < 0) return 1;
    return status > 255 ? 255 : static_cast<int>(status);
}

// Instances point into the image that declared their spacesuit, and may live
// on in library variables, so such an image stays until the process exits.
void retain(std::shared_ptr<Image> image) {
    static std::mutex lock;
    static std::vector<std::shared_ptr<Image>>* images = new std::vector<std::shared_ptr<Image>>;
    std::lock_guard<std::mutex> hold(lock);
    images->push_back(std::move(image));
}

// Runs one load-resolve-evaluate sequence; a standard-library failure on the way
// becomes the run's report, after whatever the console still holds.
RunResult guarded(const std::shared_ptr<Image>& image, Console* console,
                  const std::function<void(RunResult&)>& steps) {
    RunResult r;
    try {
        steps(r);
    } catch (const std::exception& e) {
        // Instances made before the failure may already sit in library variables.
        if (!image->resolve_result.suits.empty()) retain(image);
        if (console) console->drain();
        r = RunResult{};
        r.output = failure_message(e);
        r.status = 1;
    }
    return r;
}

// Steps 6-9 of a run: the displayed text first, then the errors, the status,
// and the image kept when it declares a spacesuit.
void finish(RunResult& r, std::shared_ptr<Image> image, Evaluation done, Console* console) {
    const SourceMap& sources = image->load_result.sources;
    bool stopped = !done.errors.empty() && done.errors.front().message == kInterruptedMessage;
    if (console) {
        // Output the stopped run queued after Ctrl-C was taken is dropped too,
        // so the prompt comes back at once even under a slow pace.
        if (stopped) console->discard();
        console->drain();
    }
    r.output = std::move(done.output);
    r.ok = done.errors.empty();
    if (stopped) {
        // One line, not a source excerpt: the user knows what they stopped.
        r.output += "corvantis: " + std::string(kInterruptedMessage) + " (" +
                    span_location(done.errors.front().span, sources) + ")\n";
        r.status = 130;
        r.interrupted = true;
    } else {
        report(r.output, done.errors, sources);
        r.status = status_of(done.returned, r.ok);
        // Ctrl-C after the last statement may still have cut the output short.
        if (interrupt_requested()) {
            r.output += "corvantis: " + std::string(kInterruptedMessage) + "\n";
            r.interrupted = true;
        }
    }
    if (!image->resolve_result.suits.empty()) retain(std::move(image));
}

}  // namespace

void set_statement_budget(uint64_t statements) {
    statement_budget.store(statements, std::memory_order_relaxed);
}

std::string failure_message(const std::exception& e) {
    auto lowered = [](std::string text) {
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    };
    std::string what;
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        what = "out of memory";
    } else if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
        what = "system failure: " + lowered(system->code().message());
    } else {
        what = lowered(e.what());
    }
    return "corvantis: " + what + "\n";
}

std::vector<ValueRef> args_to_list(const std::vector<std::string>& words) {
    std::vector<ValueRef> list;
    list.reserve(words.size());
    for (const std::string& word : words)
        list.push_back(make_value(encode_raw(word)));
    return list;
}

RunResult run_file(const std::string& path, const std::vector<std::string>& args,
                   Console* console) {
    std::string text;
    RunResult r;
    try {
        if (!read_file(path, text)) {
            r.output = "corvantis: cannot read " + path + "\n";
            r.status = 2;
            return r;
        }
    } catch (const std::exception& e) {
        // A file too large for memory, or a device that never ends: at the
        // prompt this must end the run, not the prompt.
        r.output = failure_message(e);
        r.status = 1;
        return r;
    }
    std::vector<std::string> full;
    full.reserve(args.size() + 1);
    full.push_back(path);
    full.insert(full.end(), args.begin(), args.end());
    return run_program(text, full, path, console);
}

RunResult run_program(const std::string& text, const std::vector<std::string>& args,
                      const std::string& path, Console* console) {
    auto image = std::make_shared<Image>();
    return guarded(image, console, [&](RunResult& r) {
        if (!load_image(*image, text, path, r)) return;
        if (!resolve_image(*image, r)) return;
        std::vector<ValueRef> list = args_to_list(args);
        Evaluation done = evaluate(*image, "main", false, console, [&](Evaluator& evaluator) {
            evaluator.run_entry(image->load_result.program, std::move(list));
        });
        finish(r, image, std::move(done), console);
    });
}

RunResult run_source(const std::string& text, const std::string& globals_namespace, bool echo,
                     Console* console) {
    auto image = std::make_shared<Image>();
    return guarded(image, console, [&](RunResult& r) {
        // Prompt text has no file: its includes are looked up from the working directory.
        if (!load_image(*image, text, "", r)) return;
        if (!resolve_image(*image, r)) return;
        Evaluation done =
            evaluate(*image, globals_namespace, echo, console,
                     [&](Evaluator& evaluator) { evaluator.run(image->load_result.program); });
        finish(r, image, std::move(done), console);
    });
}

RunResult eval_line(const std::string& line, Console* console) {
    return run_source(line, "main", true, console);
}

}  // namespace corvantis
