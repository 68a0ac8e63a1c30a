// One library variable: a value any thread may read without a lock while
// writers take turns changing it.
//
// Invariants:
// - `state` bit 0 (kReadersHeld) keeps readers off the handle: a reader holds
//   it while it copies the handle, a writer while it swaps the handle or
//   changes the value where it lies. Bit 1 (kTurn) is a writer's turn, which
//   serialises writers, so that an update is one read-modify-write.
// - A reader sets bit 0 only while it is clear, a writer starts its turn only
//   from 0, and a writer ends it only while holding bit 0; so whoever holds
//   bit 0 is the only one changing `state`, and gives it back with a plain
//   store. Nobody holds bit 0 across
//   an allocation, a release or a wait: readers never wait for longer than a
//   pointer copy or an allocation-free change.
// - The value is an immutable Value, except where a writer changes it in
//   place while the variable is its one holder and bit 0 is held, so that no
//   reader can take a handle on it meanwhile: a reader always sees a whole
//   value, old or new.
// - Beside the handle, a sequence-counted copy of the value when it is a
//   whole number in 64 bits: such a number is read with plain loads, no lock
//   and no handle (the evaluator's loop counters are read so). The count is
//   odd for the whole of a writer's turn that finds or leaves a whole number
//   there, so the copy never tells of a value older than one a reader of the
//   handle has already seen; a turn that finds none and leaves none (a list
//   growing, say) leaves the count alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include "value/value.h"

namespace corvantis {

class LibraryVariable {
  public:
    LibraryVariable() = default;
    LibraryVariable(const LibraryVariable&) = delete;
    LibraryVariable& operator=(const LibraryVariable&) = delete;

    // The value, empty when the variable has none. Lock-free.
    ValueRef load() const {
        unsigned was = hold_readers_off();
        ValueRef copy = value;
        state.store(was, std::memory_order_release);
        return copy;
    }

    // f(the value, empty when there is none) without taking a handle. f must
    // not allocate, block or release anything: writers wait until it returns.
    template <class F>
    decltype(auto) peek(F&& f) const {
        struct Give {
            std::atomic<unsigned>& state;
            unsigned was;
            ~Give() { state.store(was, std::memory_order_release); }
        } give{state, hold_readers_off()};
        return f(value);
    }

    // The value when it is a whole number in 64 bits, read without any lock;
    // false when it is not one, or a writer is at it now (then peek or load
    // reads it).
    bool whole(long long& out) const {
        uint64_t before = sequence.load(std::memory_order_acquire);
        if (before & 1) return false;
        bool is = is_whole.load(std::memory_order_relaxed);
        long long copy = whole_value.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!is || sequence.load(std::memory_order_relaxed) != before) return false;
        out = copy;
        return true;
    }

    // Stores `next` in a turn of its own.
    void store(ValueRef next) {
        ValueRef old;
        {
            Writing turn(*this);
            old = turn.replace(std::move(next));
        }
        // The old value, if this was its last holder, is released here.
    }

    // A writer's turn, for as long as it lives. It starts with readers held
    // off, so that a change made where the value lies needs no further step.
    class Writing {
      public:
        explicit Writing(LibraryVariable& variable) : v(variable) {
            unsigned expected = 0;
            while (!v.state.compare_exchange_weak(expected, kTurn | kReadersHeld,
                                                  std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                expected = 0;
                std::this_thread::yield();
            }
            // Only writers change the copy, and this turn keeps them off.
            if (v.is_whole.load(std::memory_order_relaxed)) start_count();
        }
        ~Writing() {
            long long w = settled_value;
            bool is = settled_is;
            if (!settled) {
                const Number* number = v.value ? std::get_if<Number>(v.value.get()) : nullptr;
                is = number && number->small_whole(w);
            }
            // A copy that said "no whole number" before and after the turn
            // is left alone: no reader of it could take an old number.
            if (is || counting) {
                if (!counting) start_count();
                v.is_whole.store(is, std::memory_order_relaxed);
                v.whole_value.store(is ? w : 0, std::memory_order_relaxed);
                v.sequence.store(turn_sequence + 1, std::memory_order_release);
            }
            // Only the holder of bit 0 may change the state: a reader that
            // holds it puts back what it found.
            hold_readers();
            v.state.store(0, std::memory_order_release);
        }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

        // The value now. Only writers change it, and they wait for this turn.
        const ValueRef& current() const { return v.value; }
        // What the value will be when the turn ends, as far as the
        // whole-number copy is concerned, told by a caller that knows it, so
        // that the end of the turn need not work it out.
        void settle_whole(bool is, long long value) {
            settled = true;
            settled_is = is;
            settled_value = value;
        }
        // Whether readers are held off now, so that the value may be changed
        // where it lies.
        bool holding_readers() const { return readers_held; }
        // Lets readers take the current value again: before an allocation or
        // a release.
        void let_readers_in() {
            if (!readers_held) return;
            readers_held = false;
            v.state.store(kTurn, std::memory_order_release);
        }
        // Stores `next` and hands back the value it replaces, for the caller
        // to release once readers are let in or the turn is over.
        ValueRef replace(ValueRef next) {
            hold_readers();
            v.value.swap(next);
            return next;
        }

        // Holds readers off again after let_readers_in; any of them may have
        // taken a handle on the value meanwhile.
        void hold_readers() {
            if (readers_held) return;
            unsigned expected = kTurn;
            while (!v.state.compare_exchange_weak(expected, kTurn | kReadersHeld,
                                                  std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                expected = kTurn;
                std::this_thread::yield();
            }
            readers_held = true;
        }

      private:
        // Makes the sequence count odd until the end of the turn, so that
        // the copy is not read while it may be about to change.
        void start_count() {
            turn_sequence = v.sequence.load(std::memory_order_relaxed) + 1;
            v.sequence.store(turn_sequence, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
            counting = true;
        }

        LibraryVariable& v;
        uint64_t turn_sequence = 0;
        bool readers_held = true;
        bool counting = false;  // the sequence count is odd for this turn
        bool settled = false;
        bool settled_is = false;
        long long settled_value = 0;
    };

  private:
    static constexpr unsigned kReadersHeld = 1;
    static constexpr unsigned kTurn = 2;

    // Sets bit 0 once it is clear; gives back the state to restore.
    unsigned hold_readers_off() const {
        unsigned s = state.load(std::memory_order_relaxed);
        for (;;) {
            if (!(s & kReadersHeld) &&
                state.compare_exchange_weak(s, s | kReadersHeld, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
                return s;
            }
            if (s & kReadersHeld) {
                std::this_thread::yield();
                s = state.load(std::memory_order_relaxed);
            }
        }
    }

    mutable std::atomic<unsigned> state{0};
    ValueRef value;  // empty until the variable is first given a value
    std::atomic<uint64_t> sequence{0};
    std::atomic<long long> whole_value{0};
    std::atomic<bool> is_whole{false};
};

}  // namespace corvantis
