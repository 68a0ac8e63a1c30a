#include "runtime/library.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "number/number.h"
#include "number_value.h"

namespace corvantis {
namespace {

// The store is process-wide, so each test works in namespaces of its own.

ValueRef string_value(std::u16string text) {
    return make_ref(
        StringBody(std::make_shared<const std::u16string>(std::move(text))));
}

// The integer a number value holds; fails the test for anything else.
long long integer_of(const ValueRef& v) {
    long long out = -1;
    const Number* n = v ? std::get_if<Number>(v.get()) : nullptr;
    EXPECT_TRUE(n && n->to_integer(out));
    return out;
}

// The stack limit decides max_max_depth(); the tests below pin it and put back
// what they found.
class StackLimit {
  public:
    explicit StackLimit(rlim_t soft) {
        getrlimit(RLIMIT_STACK, &saved);
        rlimit limit = saved;
        limit.rlim_cur = soft;
        EXPECT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
    }
    ~StackLimit() { setrlimit(RLIMIT_STACK, &saved); }

  private:
    rlimit saved;
};

TEST(Library, NormalizePath) {
    struct Row {
        const char* path;
        bool ok;
        const char* key;
    };
    const Row rows[] = {
        {"corvantis.library.system.max_depth", true, "system.max_depth"},
        {"system.max_depth", true, "system.max_depth"},
        {"corvantis.library.ns.x", true, "ns.x"},
        {"corvantis.x", true, "corvantis.x"},
        {"max_depth", false, ""},
        {"a.b.c", false, ""},
        {"corvantis.library.a.b.c", false, ""},
        {".x", false, ""},
        {"x.", false, ""},
        {".", false, ""},
        {"", false, ""},
        {"corvantis.library.", false, ""},
        {"corvantis.library.x", false, ""},
    };
    for (const Row& row : rows) {
        std::string key;
        EXPECT_EQ(Library::normalize_path(row.path, key), row.ok) << row.path;
        if (row.ok) {
            EXPECT_EQ(key, row.key) << row.path;
        }
    }
}

TEST(Library, SetPathAndGetPathNameTheSameVariable) {
    Library& lib = Library::instance();
    EXPECT_TRUE(lib.set_path("corvantis.library.paths.x", Value(Number(1))));
    EXPECT_EQ(integer_of(lib.get("paths", "x")), 1);
    EXPECT_TRUE(lib.set_path("paths.x", Value(Number(2))));
    EXPECT_EQ(integer_of(lib.get_path("corvantis.library.paths.x")), 2);
    EXPECT_EQ(integer_of(lib.get_path("paths.x")), 2);

    std::vector<std::string> before = lib.list();
    EXPECT_FALSE(lib.set_path("paths", Value(Number(3))));
    EXPECT_FALSE(lib.set_path("paths.x.y", Value(Number(3))));
    EXPECT_EQ(lib.list(), before);
    EXPECT_EQ(integer_of(lib.get("paths", "x")), 2);

    EXPECT_EQ(lib.get_path("paths.x.y"), nullptr);
    EXPECT_EQ(lib.get_path("paths.missing"), nullptr);
    EXPECT_EQ(lib.get("paths", "missing"), nullptr);
    // A key split at another dot is another variable.
    EXPECT_EQ(lib.get("path", "s.x"), nullptr);
}

TEST(Library, InternCreatesOneVariableWithoutAValue) {
    Library& lib = Library::instance();
    EXPECT_EQ(lib.find("interned.v"), nullptr);
    std::shared_ptr<Library::Variable> v = lib.intern("interned.v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(lib.intern("interned.v"), v);
    EXPECT_EQ(lib.find("interned.v"), v);
    EXPECT_EQ(lib.get("interned", "v"), nullptr);
    std::vector<std::string> keys = lib.list();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "interned.v"), 1);

    lib.set("interned", "v", string_value(u"x"));
    EXPECT_EQ(lib.find("interned.v"), v);
    ValueRef got = lib.get("interned", "v");
    ASSERT_NE(got, nullptr);
    ASSERT_TRUE(std::holds_alternative<StringBody>(*got));
    EXPECT_EQ(*std::get<StringBody>(*got), u"x");
}

TEST(Library, UpdateSeesTheCurrentValueAndStoresTheResult) {
    Library& lib = Library::instance();
    bool saw_empty = false;
    // A missing variable is created first and handed over without a value; an
    // empty result leaves it existing but without a value.
    lib.update("updates", "gone", [&](const ValueRef& current) {
        saw_empty = current == nullptr;
        return ValueRef();
    });
    EXPECT_TRUE(saw_empty);
    EXPECT_NE(lib.find("updates.gone"), nullptr);
    EXPECT_EQ(lib.get("updates", "gone"), nullptr);

    lib.set("updates", "n", Value(Number(41)));
    ValueRef seen;
    lib.update("updates", "n", [&](const ValueRef& current) {
        seen = current;
        return make_ref(Number(integer_of(current) + 1));
    });
    EXPECT_EQ(integer_of(seen), 41);
    EXPECT_EQ(integer_of(lib.get("updates", "n")), 42);

    // Returning the current value unchanged keeps the very same value.
    ValueRef kept = lib.get("updates", "n");
    lib.update("updates", "n", [](const ValueRef& current) { return current; });
    EXPECT_EQ(lib.get("updates", "n"), kept);
}

TEST(Library, ListIsInByteOrder) {
    Library& lib = Library::instance();
    const char* keys[] = {"zorder.b", "\xc3\xa9order.x", "order.x",
                          "Order.x",  "order.X",         "order_.a"};
    for (const char* key : keys)
        lib.intern(key);
    std::vector<std::string> all = lib.list();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    std::vector<std::string> mine;
    for (const std::string& k : all) {
        if (std::find(std::begin(keys), std::end(keys), k) != std::end(keys)) mine.push_back(k);
    }
    const std::vector<std::string> want = {"Order.x",  "order.X",  "order.x",
                                           "order_.a", "zorder.b", "\xc3\xa9order.x"};
    EXPECT_EQ(mine, want);
}

TEST(Library, MaxMaxDepthFollowsTheStackLimit) {
    struct Row {
        rlim_t soft;
        int want;
    };
    const Row rows[] = {
        {8 * 1024 * 1024, 3000},    {RLIM_INFINITY, 3000},     {2796 * 1000, 1000},
        {2796 * 1000 + 2795, 1000}, {64 * 1024 * 1024, 24001}, {2796 * 2, 3},
    };
    for (const Row& row : rows) {
        StackLimit limit(row.soft);
        EXPECT_EQ(max_max_depth(), row.want) << "stack limit " << row.soft;
    }
}

struct SettingRow {
    const char* text;  // a number literal, "absent", "string" or "bool"
    int want;
};

ValueRef setting_value(const char* text) {
    std::string_view t = text;
    if (t == "absent") return nullptr;
    if (t == "string") return string_value(u"5");
    if (t == "bool") return make_ref(true);
    return number(t);
}

TEST(Library, ReadMaxDepth) {
    StackLimit limit(8 * 1024 * 1024);
    const SettingRow rows[] = {
        {"absent", 2000}, {"0", 2000},       {"-5", 2000},
        {"0.5", 2000},    {"-0.5", 2000},    {"string", 2000},
        {"bool", 2000},   {"1e30", 2000},    {"1.5", 1},
        {"1", 1},         {"2500.9", 2500},  {"3000", 3000},
        {"3001", 3000},   {"1000000", 3000}, {"9223372036854775807", 3000},
    };
    Library& lib = Library::instance();
    for (const SettingRow& row : rows) {
        lib.set("system", "max_depth", setting_value(row.text));
        EXPECT_EQ(read_max_depth(), row.want) << "system.max_depth = " << row.text;
    }
    lib.set("system", "max_depth", ValueRef());
}

TEST(Library, ReadDivisionDigits) {
    const SettingRow rows[] = {
        {"absent", 34}, {"0", 34},        {"-3", 34},       {"0.99", 34},
        {"string", 34}, {"bool", 34},     {"1e30", 34},     {"1.5", 1},
        {"100", 100},   {"10000", 10000}, {"10001", 10000}, {"50000", 10000},
    };
    Library& lib = Library::instance();
    for (const SettingRow& row : rows) {
        lib.set("system", "division_digits", setting_value(row.text));
        EXPECT_EQ(read_division_digits(), row.want) << "system.division_digits = " << row.text;
    }
    lib.set("system", "division_digits", ValueRef());
}

// Concurrent read-modify-writes of one variable must not lose an update.
TEST(LibraryConcurrency, UpdatesOfOneVariableAreSerialised) {
    Library& lib = Library::instance();
    constexpr int kPerThread = 2000;
    lib.set("counting", "n", Value(Number(0)));
    auto bump = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            lib.update("counting", "n", [](const ValueRef& current) {
                long long n = 0;
                std::get<Number>(*current).to_integer(n);
                return make_ref(Number(n + 1));
            });
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(integer_of(lib.get("counting", "n")), 2 * kPerThread);
}

// Version v of a variable is a list of v + 1 copies of the number v, so a
// reader can tell a whole value from a mixture of two.
ValueRef version(long long v) {
    std::vector<ValueRef> items(static_cast<size_t>(v + 1),
                                make_ref(Number(v)));
    return make_ref(
        ListBody(std::make_shared<const std::vector<ValueRef>>(std::move(items))));
}

bool is_whole(const Value& v) {
    const ListBody* list = std::get_if<ListBody>(&v);
    if (!list || !*list || (*list)->empty()) return false;
    long long n = static_cast<long long>((*list)->size()) - 1;
    for (const ValueRef& item : **list) {
        long long got = -1;
        if (!item || !std::get<Number>(*item).to_integer(got) || got != n) return false;
    }
    return true;
}

std::string var_name(int i) {
    std::string name = "v";
    name += std::to_string(i);
    return name;
}

// Readers call get and list while the main thread keeps creating and
// rewriting variables. Run under ThreadSanitizer to check for data races.
TEST(LibraryConcurrency, ReadersSeeWholeValuesWhileVariablesAreCreated) {
    Library& lib = Library::instance();
    constexpr int kVariables = 150;
    constexpr int kRewrites = 6;
    std::atomic<bool> done{false};
    std::atomic<long long> torn{0}, unsorted{0}, shrank{0}, reads{0};

    std::atomic<int> started{0};
    auto reader = [&] {
        size_t seen_keys = 0;
        ++started;
        while (!done.load()) {
            std::vector<std::string> keys = lib.list();
            if (!std::is_sorted(keys.begin(), keys.end())) ++unsorted;
            if (keys.size() < seen_keys) ++shrank;
            seen_keys = keys.size();
            for (const std::string& key : keys) {
                if (!key.starts_with("race.")) continue;
                ValueRef v = lib.get("race", std::string_view(key).substr(5));
                if (v && !is_whole(*v)) ++torn;
                ++reads;
            }
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(reader);

    for (int i = 0; i < kVariables; ++i) {
        lib.set("race", var_name(i), version(0));
        // Rewrite a few earlier variables each round, by set and by update.
        for (int r = 1; r <= kRewrites; ++r) {
            std::string earlier = var_name((i * 7 + r) % (i + 1));
            if (r % 2) {
                lib.set("race", earlier, version(r));
            } else {
                lib.update("race", earlier, [&](const ValueRef&) { return version(r + i % 5); });
            }
        }
    }
    // Keep rewriting until the readers have had a fair share of reads.
    for (long long round = 0; reads.load() < 20000 && round < 1000000; ++round) {
        lib.set("race", var_name(static_cast<int>(round % kVariables)), version(round % 9));
    }
    done = true;
    for (std::thread& t : readers)
        t.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(unsorted.load(), 0);
    EXPECT_EQ(shrank.load(), 0);
    EXPECT_GT(reads.load(), 0);
    std::vector<std::string> keys = lib.list();
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                            [](const std::string& k) { return k.starts_with("race."); }),
              kVariables);
}

// Two writers count one variable up in turns, one by changing the number where
// it lies whenever the variable is its only holder, the other by storing new
// numbers; readers take the handle, look at the value without a handle and
// read the lock-free copy of the whole number, in that order, so each must
// see a count no smaller than the one before it.
TEST(LibraryConcurrency, TurnsCountOneVariableAndReadersNeverSeeItGoBack) {
    Library& lib = Library::instance();
    constexpr long long kPerWriter = 20000;
    lib.set("turns", "count", Value(Number(0)));
    Library::Variable& variable = *lib.find("turns.count");
    auto step = [&](bool in_place) {
        for (long long i = 0; i < kPerWriter; ++i) {
            ValueRef replaced;  // released after the turn
            Library::Writing turn(variable);
            long long n = integer_of(turn.current());
            if (in_place && only_holder(turn.current())) {
                *std::get_if<Number>(const_cast<Value*>(turn.current().get())) = Number(n + 1);
                continue;
            }
            turn.let_readers_in();
            replaced = turn.replace(make_ref(Number(n + 1)));
        }
    };
    std::atomic<bool> done{false};
    std::atomic<long long> backwards{0}, reads{0};
    auto reader = [&] {
        long long last = 0;
        for (bool over = false; !over;) {
            over = done.load();
            long long seen[3] = {-1, -1, -1};
            ValueRef v = variable.load();
            seen[0] = integer_of(v);
            variable.peek([&](const ValueRef& held) {
                const Number* n = std::get_if<Number>(held.get());
                long long out = -1;
                if (n && n->small_whole(out)) seen[1] = out;
                return true;
            });
            if (!variable.whole(seen[2])) seen[2] = seen[1];
            for (long long s : seen) {
                if (s < last) ++backwards;
                last = s;
            }
            ++reads;
        }
    };
    std::thread r1(reader), r2(reader);
    std::thread w1(step, true), w2(step, false);
    w1.join();
    w2.join();
    done = true;
    r1.join();
    r2.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(integer_of(lib.get("turns", "count")), 2 * kPerWriter);
    long long whole = -1;
    EXPECT_TRUE(variable.whole(whole));
    EXPECT_EQ(whole, 2 * kPerWriter);
}

// A variable that holds a list and a number by turns. The lock-free copy of
// a whole number is worked out only in turns that find or leave a number, so
// a reader that took the number n through the handle must never be told of
// an older one by the copy afterwards.
TEST(LibraryConcurrency, TheWholeNumberCopyKeepsUpWithAVariableThatChangesKind) {
    Library& lib = Library::instance();
    constexpr long long kSteps = 20000;
    lib.set("kinds", "v", version(0));
    Library::Variable& variable = *lib.find("kinds.v");
    std::atomic<bool> done{false};
    std::atomic<long long> older{0}, numbers{0};
    auto reader = [&] {
        for (bool over = false; !over;) {
            over = done.load();
            ValueRef held = variable.load();
            const Number* n = held ? std::get_if<Number>(held.get()) : nullptr;
            long long seen = -1, copy = -1;
            if (!n || !n->to_integer(seen)) continue;
            ++numbers;
            if (variable.whole(copy) && copy < seen) ++older;
        }
    };
    std::thread r1(reader), r2(reader);
    // Odd steps store the step's number, even ones a list. Readers are let
    // in before the turn ends, so that they may take the new value while the
    // turn is still at the copy.
    for (long long i = 1; i <= kSteps; ++i) {
        ValueRef next = i % 2 ? make_ref(Number(i)) : version(1);
        ValueRef replaced;  // released after the turn
        Library::Writing turn(variable);
        replaced = turn.replace(std::move(next));
        turn.let_readers_in();
        std::this_thread::yield();
    }
    lib.set("kinds", "v", Value(Number(kSteps + 1)));
    done = true;
    r1.join();
    r2.join();
    EXPECT_EQ(older.load(), 0);
    EXPECT_GT(numbers.load(), 0);
    long long whole = -1;
    EXPECT_TRUE(variable.whole(whole));
    EXPECT_EQ(whole, kSteps + 1);
}

}  // namespace
}  // namespace corvantis
