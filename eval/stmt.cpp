// The evaluator's entry points and statements. A statement reports a return by
// giving 1, which every enclosing statement passes straight up to the capsule
// call (or the top level) that ends there.
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/types.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"

namespace corvantis {

namespace {

// An empty family with a name is a spacesuit type. With both empty it is not one, and such a type
// fits only nil.
bool is_suit_type(const Type& type) {
    return type.family.empty() && !type.name.empty();
}

// The one parameter type corvantis.main accepts.
bool is_word_list(const Type& type) {
    return type.family == "container" && type.name == "list" && type.args.size() == 1 &&
           type.args[0].family == "variable" && type.args[0].name == "string";
}

}  // namespace

std::string stack_overflow_message(unsigned max_depth) {
    return "corvantis stack overflow (corvantis.library.system.max_depth = " +
           std::to_string(max_depth) + ")";
}

// Records the error and returns; nothing is thrown. The caller must leave by itself, and the code
// further up stops when it finds errors non-empty.
void Evaluator::fail(const Span& span, std::string message) {
    errors.push_back(EvalError{std::move(message), span});
    failed = true;
}

void Evaluator::emit(std::string text) {
    if (console) {
        console->write(std::move(text));
    } else {
        output += text;
    }
}

// Stops before the next item once an error is recorded. Items that are not statements are skipped,
// and a return at the top level ends the run with its value in `returned`.
void Evaluator::run(const Program& program) {
    for (const Item& item : program.items) {
        if (!errors.empty()) return;
        const auto* stmt = std::get_if<StmtPtr>(&item);
        if (!stmt || !*stmt) continue;
        const auto* expr_stmt = std::get_if<ExprStmt>(&(*stmt)->node);
        // With echo on, an expression statement is evaluated here because exec would drop the
        // value that is to be shown.
        if (echo && expr_stmt && expr_stmt->expr) {
            ValueRef value = eval(*expr_stmt->expr);
            if (!errors.empty() || !value) return;
            // An empty list fails this test and is printed by to_string in the next branch; nil
            // prints nothing.
            if (const auto* list = std::get_if<ListBody>(value.get()); list && !(*list)->empty()) {
                emit(list_lines(**list));
            } else if (value->index() != kNil) {
                emit(to_string(*value) + "\n");
            }
            continue;
        }
        if (exec_top(**stmt) == 1) return;
    }
}

// The top-level statements run first, so corvantis.main sees the variables they set. An error or a
// top-level return there means main is not called. A program without main ends normally, with
// `returned` unset.
void Evaluator::run_entry(const Program& program, std::vector<ValueRef> args) {
    run(program);
    if (!errors.empty() || returned) return;
    const CapsuleInfo* main = resolved->find("corvantis.main");
    if (!main || !main->decl) return;
    const Capsule& decl = *main->decl;
    std::vector<ValueRef> passed;
    if (decl.params.size() >= 2) {
        fail(decl.span, "corvantis.main takes at most one parameter, got " +
                            std::to_string(decl.params.size()));
        return;
    }
    if (decl.params.size() == 1) {
        const Param& param = decl.params[0];
        if (!is_word_list(param.type)) {
            fail(param.span,
                 "corvantis.main's parameter must be "
                 "corvantis.container.list<corvantis.variable.string>, not " +
                     unparse(param.type));
            return;
        }
        // The whole vector becomes one list value: three words give one argument holding three
        // items, and no words give an empty list. A main without parameters gets none of them.
        passed.push_back(make_value(std::move(args)));
    }
    ValueRef result = call_capsule(*main, CallName{"corvantis.main", {}, {}}, std::move(passed),
                                   decl.span, {}, nullptr);
    // A null result without errors becomes nil, so `returned` is set whenever main finishes
    // without an error.
    if (errors.empty()) returned = result ? result : nil_value();
}

// Gives 0 both when the statement completes and when it fails, so callers must look at errors as
// well as at the result.
int Evaluator::exec(const Stmt& stmt) {
    // Every loop and every call runs statements, so this one check lets Ctrl-C
    // at the prompt stop any run that goes on for long.
    if (interrupt_requested()) [[unlikely]] {
        fail(stmt.span, std::string(kInterruptedMessage));
        return 0;
    }
    // With max_depth at 3, a statement that starts at depth 2 still runs and one that starts at
    // depth 3 fails. The checks that fail return before depth is raised, so it stays balanced.
    if (depth >= static_cast<int>(max_depth)) {
        fail(stmt.span, stack_overflow_message(max_depth));
        return 0;
    }
    // The count is lowered before the test: at 3, this statement and the next get through and the
    // one after fails, if nothing else changes the count.
    if (--steps_left == 0) [[unlikely]] {
        fail(stmt.span, std::string(kBudgetSpentMessage));
        return 0;
    }
    ++depth;
    int result = 0;
    // The case numbers are the positions of the alternatives in the node variant. If those are
    // reordered, get_if gives null here and the dereference breaks. Each case must leave by break,
    // not return, so that depth is lowered again.
    switch (stmt.node.index()) {
        case 0:
            result = exec_decl(*std::get_if<VarDecl>(&stmt.node), stmt.span);
            break;
        case 1:
            result = exec_assign(*std::get_if<Assign>(&stmt.node));
            break;
        case 2:
            if (const ExprPtr& expr = std::get_if<ExprStmt>(&stmt.node)->expr) eval(*expr);
            break;
        case 3: {
            const ExprPtr& value = std::get_if<Return>(&stmt.node)->value;
            if (!value) {
                returned = nil_value();
                result = 1;
            } else {
                ValueRef v = eval(*value);
                // A failed expression leaves `returned` alone and gives 0; the recorded error, not
                // a return, then ends the enclosing statements.
                if (errors.empty() && v) {
                    returned = std::move(v);
                    result = 1;
                }
            }
            break;
        }
        case 4:
            result = exec_block(*std::get_if<Block>(&stmt.node));
            break;
        case 5: {
            const If& branch = *std::get_if<If>(&stmt.node);
            bool yes = false;
            if (!branch.cond || !condition(*branch.cond, yes)) break;
            const StmtPtr& next = yes ? branch.then_block : branch.else_branch;
            // The branch runs through exec, so it sits one level deeper and spends a step of its
            // own. An if without a matching branch simply gives 0.
            if (next) result = exec(*next);
            break;
        }
        case 6:
            result = exec_while(*std::get_if<While>(&stmt.node));
            break;
        case 7:
            result = exec_for(*std::get_if<For>(&stmt.node));
            break;
        default:
            fail(stmt.span, "unhandled statement");
            break;
    }
    --depth;
    return result;
}

int Evaluator::exec_block(const Block& block) {
    for (const StmtPtr& stmt : block.stmts) {
        // Needed before each statement, since exec gives 0 after a failure too and the block would
        // otherwise run on.
        if (!errors.empty()) return 0;
        if (stmt && exec(*stmt) == 1) return 1;
    }
    return 0;
}

// The result says whether `out` was set, not whether the condition holds. On false an error is
// recorded and `out` keeps its old value.
bool Evaluator::condition(const Expr& expr, bool& out) {
    ValueRef value = eval(expr);
    if (!errors.empty() || !value) return false;
    return condition_of(*value, expr, out);
}

// Only a bool counts: a number such as 1 is refused, with corvantis.variable.number named in the
// message. module_of gives null for nil, which is why the word is supplied here.
bool Evaluator::condition_of(const Value& value, const Expr& expr, bool& out) {
    if (const bool* b = std::get_if<bool>(&value)) {
        out = *b;
        return true;
    }
    const char* module = module_of(value);
    fail(expr.span, std::string("condition must be a corvantis.variable.bool, got ") +
                        (module ? module : "nil"));
    return false;
}

// The value is settled before anything is stored, so a failed initialiser leaves the variable and
// its recorded type as they were.
int Evaluator::exec_decl(const VarDecl& decl, const Span& span) {
    if (decl.name == "corvantis") {
        fail(span, "corvantis is reserved and cannot be declared");
        return 0;
    }
    ValueRef value;
    if (decl.init) {
        value = eval(*decl.init);
        if (!errors.empty() || !value) return 0;
        if (!fits(decl.type, *value)) {
            fail(decl.init->span, "cannot initialise " + unparse(decl.type) + " " + decl.name +
                                      " with " + to_string(*value));
            return 0;
        }
    } else if (is_suit_type(decl.type)) {
        const SpacesuitInfo* suit = resolved->find_suit(decl.type.name);
        if (!suit) {
            fail(span, "internal: no such spacesuit: " + decl.type.name);
            return 0;
        }
        // A spacesuit declared without an initialiser gets an instance built with no arguments;
        // default_ref would give nil for such a type.
        value = construct(*suit, {}, span);
        if (!errors.empty() || !value) return 0;
    } else {
        value = default_ref(decl.type);
    }
    if (decl.slot < 0) {
        // The map holds a pointer into the declaration, so the program must outlive its use.
        // Declaring the name again replaces the type that later assignments are checked against.
        auto known = global_types.find(decl.name);
        if (known == global_types.end()) {
            global_types.emplace(decl.name, &decl.type);
        } else {
            known->second = &decl.type;
        }
        store_top(*top_variable(&decl, decl.name, true), std::move(value));
        return 0;
    }
    if (frame && static_cast<size_t>(decl.slot) < frame->cells.size()) {
        frame->cells[static_cast<size_t>(decl.slot)] = std::move(value);
        return 0;
    }
    // Reached only when the slot is 0 or more and no frame cell matches it, so write_slot ends in
    // frame_cell, which reports the error.
    write_slot(Slot{decl.slot, std::string(), decl.name, true}, std::move(value), span);
    return 0;
}

// Handles locals, then top-level names, then everything else through a Slot. In each case the
// value is evaluated and checked before the store, so a failure leaves the old value in place.
int Evaluator::exec_assign(const Assign& assign) {
    if (!assign.target || !assign.value) return 0;
    const Expr& target = *assign.target;
    // A local of the running capsule is the common case: no Slot to build.
    if (const auto* name = std::get_if<Name>(&target.node);
        name && name->slot >= 0 && frame && capsule &&
        static_cast<size_t>(name->slot) < frame->cells.size() &&
        static_cast<size_t>(name->slot) < capsule->slot_types.size()) {
        const Type& type = capsule->slot_types[static_cast<size_t>(name->slot)];
        // True means the assignment is finished; on false the right-hand side is evaluated in full
        // below.
        if (type.family == "variable" && type.name == "string" &&
            grow_text(static_cast<size_t>(name->slot), *assign.value)) {
            return 0;
        }
        ValueRef value = eval(*assign.value);
        if (!errors.empty() || !value) return 0;
        if (!fits(type, *value)) {
            fail(assign.value->span,
                 "cannot assign " + to_string(*value) + " to " + unparse(type) + " " + name->name);
            return 0;
        }
        frame->cells[static_cast<size_t>(name->slot)] = std::move(value);
        return 0;
    }
    // So is a top-level variable: its library variable is found once.
    if (const auto* name = std::get_if<Name>(&target.node); name && name->slot == SLOT_BY_NAME) {
        if (grow_top_text(*name, *assign.value)) return 0;
        ValueRef value = eval(*assign.value);
        if (!errors.empty() || !value) return 0;
        auto known = global_types.find(name->name);
        // A name with no recorded type takes any value, and top_variable creates its variable if
        // needed.
        if (known != global_types.end() && !fits(*known->second, *value)) {
            fail(assign.value->span, "cannot assign " + to_string(*value) + " to " +
                                         unparse(*known->second) + " " + name->name);
            return 0;
        }
        store_top(*top_variable(name, name->name, true), std::move(value));
        return 0;
    }
    Slot slot = slot_of(target);
    // Tested before the right-hand side is evaluated, so a bad target fails without running any
    // calls in the value.
    if (!slot.assignable) {
        fail(target.span, "cannot assign to this expression");
        return 0;
    }
    ValueRef value = eval(*assign.value);
    if (!errors.empty() || !value) return 0;
    const Type* type = declared_type(slot);
    if (type && !fits(*type, *value)) {
        fail(assign.value->span,
             "cannot assign " + to_string(*value) + " to " + unparse(*type) + " " + slot.name);
        return 0;
    }
    // The result can be ignored because write_slot has already recorded any failure.
    write_slot(slot, std::move(value), target.span);
    return 0;
}

// A missing condition ends the loop at once, whereas in exec_for it means loop until something
// else stops it.
int Evaluator::exec_while(const While& loop) {
    for (;;) {
        if (!loop.cond) return 0;
        bool yes = false;
        // A false condition and a failed one both give 0; the caller tells them apart by errors.
        if (!condition(*loop.cond, yes) || !yes) return 0;
        if (loop.body && exec(*loop.body) == 1) return 1;
        if (!errors.empty()) return 0;
    }
}

// With i from 0, a condition i < 3 and a step that adds 1, the body runs for 0, 1 and 2 and the
// condition is evaluated four times.
int Evaluator::exec_for(const For& loop) {
    if (loop.init && exec(*loop.init) == 1) return 1;
    if (!errors.empty()) return 0;
    for (;;) {
        // Set afresh each round because a missing condition leaves it untouched.
        bool yes = true;
        if (loop.cond && (!condition(*loop.cond, yes) || !yes)) return 0;
        if (loop.body && exec(*loop.body) == 1) return 1;
        // Keeps the step from running after a failed body; the test after the step does the same
        // for the next condition.
        if (!errors.empty()) return 0;
        if (loop.step && exec(*loop.step) == 1) return 1;
        if (!errors.empty()) return 0;
    }
}

}  // namespace corvantis
