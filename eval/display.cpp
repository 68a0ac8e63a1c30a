// Display text and list lines.
//
// Nested lists and maps are rendered with an explicit stack of open containers,
// never by recursion: display must survive data nested a hundred thousand deep.

#include "eval/display.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "eval/types.h"
#include "front/corvantis_string.h"
#include "value/maps.h"

namespace corvantis {

namespace {

// One list or map whose elements are still being written.
struct OpenContainer {
    // Exactly one of `list` and `map` is set. Both are borrowed pointers into bodies that the
    // value being rendered keeps alive.
    const std::vector<ValueRef>* list = nullptr;
    const MapBody* map = nullptr;
    // Index of the element to write next; once it equals the size, only the closing bracket is
    // left.
    size_t next = 0;
};

// Writes a scalar's text, or the opening bracket of a container and pushes it.
void open_value(const Value& v, std::string& out, std::vector<OpenContainer>& stack) {
    if (const ListBody* l = std::get_if<ListBody>(&v)) {
        // A missing or empty body is written whole and never pushed, so a container on the stack
        // has at least one element.
        if (!*l || (*l)->empty()) {
            out += "[]";
            return;
        }
        out += '[';
        stack.push_back({l->get(), nullptr, 0});
        return;
    }
    if (const MapRef* m = std::get_if<MapRef>(&v)) {
        if (!*m || (*m)->entries.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        stack.push_back({nullptr, m->get(), 0});
        return;
    }
    // Lists and maps have returned by now, so the visitor cannot reach its own list and map
    // overloads, which would start a nested render.
    out += std::visit(ValuePrinter{}, static_cast<const ValueVariant&>(v));
}

void open_ref(const ValueRef& ref, std::string& out, std::vector<OpenContainer>& stack) {
    if (ref) {
        open_value(*ref, out, stack);
    } else {
        out += "nil";
    }
}

std::string render(const Value& top) {
    std::string out;
    std::vector<OpenContainer> stack;
    open_value(top, out, stack);
    while (!stack.empty()) {
        OpenContainer& open = stack.back();
        // Advanced before the element is written, because a push may move the stack's storage and
        // leave `open` dangling. The parent then resumes after the nested container: for [1, [2]]
        // the inner list is pushed at i = 1, and when it closes the outer one sees i = 2, its
        // size, and writes its bracket.
        size_t i = open.next++;
        if (open.list) {
            const std::vector<ValueRef>& items = *open.list;
            if (i == items.size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (i > 0) out += ", ";
            open_ref(items[i], out, stack);  // may push: `open` is not used after this
        } else {
            const std::vector<MapEntry>& entries = open.map->entries;
            if (i == entries.size()) {
                out += '}';
                stack.pop_back();
                continue;
            }
            if (i > 0) out += ", ";
            // This refers to the map's body, not to the stack, so it stays valid when writing the
            // value pushes a container.
            const MapEntry& entry = entries[i];
            // Keys are strings or numbers, so they never open a container.
            open_ref(entry.key, out, stack);
            out += ": ";
            open_ref(entry.value, out, stack);
        }
    }
    return out;
}

}  // namespace

std::string ValuePrinter::operator()(std::monostate) const {
    return "nil";
}

std::string ValuePrinter::operator()(bool b) const {
    return b ? "true" : "false";
}

std::string ValuePrinter::operator()(const Number& n) const {
    return n.to_string();
}

std::string ValuePrinter::operator()(const StringBody& s) const {
    return s ? decode(*s) : std::string();
}

std::string ValuePrinter::operator()(const ListBody& l) const {
    // The temporary Value lives until render returns, which keeps the raw pointers on its stack
    // valid.
    return render(Value(l));
}

std::string ValuePrinter::operator()(const std::shared_ptr<Object>& o) const {
    return std::string("<") + suit_name(o ? o->suit : nullptr) + ">";
}

std::string ValuePrinter::operator()(const Time& t) const {
    return time_text(t.nanoseconds);
}

std::string ValuePrinter::operator()(const std::shared_ptr<FileHandle>& f) const {
    if (!f) return "<file>";
    if (f->fd.load() < 0) return "<file " + f->path + ", closed>";
    return "<file " + f->path + ">";
}

std::string ValuePrinter::operator()(const MapRef& m) const {
    return render(Value(m));
}

std::string time_text(int64_t nanoseconds) {
    constexpr int64_t kBillion = 1000000000;
    int64_t s = nanoseconds / kBillion;
    int64_t r = nanoseconds % kBillion;
    // Division truncates toward zero, so a time before 1970 can leave a negative remainder;
    // borrowing one second makes the fraction positive. For -1, s = 0 and r = -1 become s = -1 and
    // r = 999999999, shown as 1969-12-31T23:59:59.999999999Z.
    if (r < 0) {
        r += kBillion;
        s -= 1;
    }
    char buf[64];
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(s);
    if (!gmtime_r(&t, &tm)) {
        std::snprintf(buf, sizeof buf, "%lldns", static_cast<long long>(nanoseconds));
        return buf;
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. A 64-bit nanosecond count
    // spans only the years 1677 to 2262, so four digits hold the year.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(r));
    return buf;
}

std::string to_string(const Value& v) {
    // Containers are rendered straight from `v`; going through the visitor would first wrap the
    // body in another Value.
    if (v.index() == kList || v.index() == kMap) return render(v);
    return std::visit(ValuePrinter{}, static_cast<const ValueVariant&>(v));
}

}  // namespace corvantis
