// The language's own words, as an editor offers them: every path under
// "corvantis" with the text that explains it, and the methods each kind of
// value answers to. Everything here is read off the runtime's help texts and
// the kinds of values, so it cannot drift from what the interpreter describes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front/ast.h"

namespace corvantis {

enum class WordKind { Keyword, Module, Function, Type, Constant, Method };

struct Word {
    std::string name;  // the last component of the path
    WordKind kind = WordKind::Keyword;
};

struct Vocabulary {
    // By dotted path ("corvantis", "corvantis.console"): the words that may
    // follow it after a ".".
    std::map<std::string, std::vector<Word>, std::less<>> children;
    // By dotted path: what the help texts say about it.
    std::map<std::string, std::string, std::less<>> docs;
    // By type path ("corvantis.variable.number"): the methods such a value
    // answers to, and the help text that lists them.
    std::map<std::string, std::set<std::string>, std::less<>> methods;
    // The same for a spacesuit instance, beside its spacesuit's own capsules.
    std::set<std::string> instance_methods;
    std::string instance_doc;
};

// Built on first use and kept for the life of the process.
const Vocabulary& vocabulary();

// The help text for a path, or "" when the help texts say nothing about it.
std::string doc_of(std::string_view path);

// "corvantis.variable.number" for that declared type; "" for a spacesuit type
// or the bare root.
std::string type_path(const Type& type);

}  // namespace corvantis
