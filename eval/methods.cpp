// Methods called on a value. An instance answers with its spacesuit's capsules
// first; size() is answered for every kind; the methods of the other kinds
// come from their own tables.
#include <string>
#include <utility>

#include "eval/evaluator.h"
#include "eval/helpers.h"

namespace corvantis {

ValueRef Evaluator::call_method(const ValueRef& value, const Expr& receiver_expr,
                                std::string_view name, std::vector<ValueRef> args,
                                const Span& span) {
    (void)receiver_expr;
    const char* module = module_of(*value);
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(value.get())) {
        const SpacesuitInfo* suit = *object ? (*object)->suit : nullptr;
        if (name != "size" || !suit || suit->find_method(name)) {
            return call_object_method(*object, name, std::move(args), span);
        }
    }
    const auto* file = std::get_if<std::shared_ptr<FileHandle>>(value.get());
    if (value->index() == kNil || (file && !*file)) {
        fail(span, "nil has no methods, so ." + std::string(name) + "() has no receiver");
        return {};
    }
    if (name == "size") {
        if (!args.empty()) {
            fail(span, arity_message(module, name, 0, args.size()));
            return {};
        }
        return number_value(Number(value_bytes(value)));
    }
    fail(span, std::string(module) + " has no method " + std::string(name));
    return {};
}

}  // namespace corvantis
