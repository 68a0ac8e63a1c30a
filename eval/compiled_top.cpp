// Compiled top-level code (see eval/compiled.h). Its variables are library
// variables under the evaluator's namespace, which other threads may read at
// any moment: every read and write keeps the library's protocol (a whole
// value through the atomic handle, writers under the variable's mutex). What
// a record saves is the lookup: it keeps the variable it names, since
// variables are never removed, and the entry of its declared type. Anything
// out of the ordinary goes to the tree walker, which words it.
#include <mutex>
#include <string>
#include <utility>

#include "eval/compiled.h"
#include "eval/compiled_steps.h"
#include "runtime/library.h"

namespace corvantis {

using namespace compiled_steps;

const Type* Evaluator::top_type(const std::string& name, const Type**& entry) {
    if (!entry) {
        auto found = global_types.find(name);
        if (found == global_types.end()) return nullptr;
        // Entries are never erased, and a node-based table keeps each one put
        // as it grows.
        entry = &found->second;
    }
    return *entry;
}

namespace {

const Name& name_of(const CompiledExpr& c) {
    return *std::get_if<Name>(&c.source->node);
}

}  // namespace

const Value* CompiledRun::global(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (!too_deep(ev)) {
        if (!c.top.variable) {
            const Name& name = name_of(c);
            c.top.variable = ev.top_variable(&name, name.name, false);
        }
        if (c.top.variable) {
            hold = c.top.variable->value.load();
            if (hold) return hold.get();
        }
    }
    // Only the failures are left: the walker words them.
    return walk(ev, c, hold);
}

// xs.append(v), m.set(k, v), m.remove(k) on a top-level container: the checks
// call_mutator makes, then the change through the library variable kept here.
const Value* CompiledRun::mutate_global(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args = ev.take_cells();
    args.reserve(c.args.size());
    for (const CompiledExpr* arg : c.args) {
        ValueRef value;
        if (!ev.errors.empty() || !run(ev, *arg, value)) return nullptr;
        args.push_back(std::move(value));
    }
    const CompiledExpr& receiver = *c.left;
    const Name& name = name_of(receiver);
    const Type* type = ev.top_type(name.name, receiver.top.declared);
    bool map_method = c.name != "append";
    if (type && type->family == "container" && (type->name == "map") == map_method &&
        args.size() == (c.name == "set" ? 2u : 1u) && element_fits(*type, c.name, args)) {
        if (!receiver.top.variable) {
            receiver.top.variable = ev.top_variable(&name, name.name, false);
        }
        if (Library::Variable* variable = receiver.top.variable) {
            // The arguments go where other threads may read them.
            for (const ValueRef& arg : args)
                share(arg);
            Mutation mutation{c.name, args};
            Mutation roomy = mutation;
            roomy.roomy = true;
            std::string error;
            Library::update_found(
                *variable,
                [&](const ValueRef& current) {
                    if (!current) {
                        error = "no such variable: " + name.name;
                        return ValueRef();
                    }
                    ValueRef place = current;
                    return roomy(place, error) ? place : current;
                },
                [&](const ValueRef& sole, ValueRef& dropped) {
                    return mutation.in_place(sole, dropped);
                });
            if (!error.empty()) {
                ev.fail(c.source->span, std::move(error));
                return nullptr;
            }
            ev.give_back(args);
            hold = nil_value();
            return hold.get();
        }
    }
    const Expr& receiver_expr = *receiver.source;
    hold = ev.call_mutating_name(receiver_expr, c.name, args, c.source->span);
    ev.give_back(args);
    return held(ev, hold);
}

int CompiledRun::assign_global(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    const Assign& assign = *std::get_if<Assign>(&c.source->node);
    const Name& target = *std::get_if<Name>(&assign.target->node);
    const Type* type = ev.top_type(target.name, c.top.declared);
    if (c.grows && type && fit_of(*type) == Fit::String &&
        ev.grow_top_text(target, *assign.value)) {
        return 0;
    }
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (type && !fits(*type, *value)) {
        ev.fail(assign.value->span,
                "cannot assign " + to_string(*value) + " to " + unparse(*type) + " " + target.name);
        return 0;
    }
    if (!c.top.variable) c.top.variable = ev.top_variable(&target, target.name, true);
    ev.store_top(*c.top.variable, std::move(value));
    return 0;
}

int CompiledRun::declare_global(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    const VarDecl& decl = *std::get_if<VarDecl>(&c.source->node);
    ValueRef value;
    if (c.expr) {
        if (!run(ev, *c.expr, value)) return 0;
        if (!fits_as(c.fit, decl.type, *value)) {
            ev.fail(decl.init->span, "cannot initialise " + unparse(decl.type) + " " + decl.name +
                                         " with " + to_string(*value));
            return 0;
        }
    } else {
        value = default_ref(decl.type);
    }
    if (!c.top.declared) {
        auto entry = ev.global_types.try_emplace(decl.name, &decl.type).first;
        c.top.declared = &entry->second;
    }
    *c.top.declared = &decl.type;
    if (!c.top.variable) c.top.variable = ev.top_variable(&decl, decl.name, true);
    ev.store_top(*c.top.variable, std::move(value));
    return 0;
}

}  // namespace corvantis
