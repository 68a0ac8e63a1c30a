#pragma once

// The activation every capsule call and every field phase of a construction
// runs inside: it saves the evaluator's context, installs the callee's, and
// puts the caller's back on every way out, so a failure deep inside a call
// leaves the caller's context intact.

#include <utility>

#include "eval/evaluator.h"

namespace corvantis {

class Activation {
  public:
    Activation(Evaluator& ev, Frame* frame, const CapsuleInfo* capsule, Object* receiver,
               const SpacesuitInfo* suit)
        : ev(ev),
          saved_frame(ev.frame),
          saved_capsule(ev.capsule),
          saved_returned(std::move(ev.returned)),
          saved_receiver(ev.receiver),
          saved_suit(ev.current_suit) {
        ev.frame = frame;
        ev.capsule = capsule;
        ev.returned.reset();
        ev.receiver = receiver;
        ev.current_suit = suit;
    }
    ~Activation() {
        ev.frame = saved_frame;
        ev.capsule = saved_capsule;
        ev.returned = std::move(saved_returned);
        ev.receiver = saved_receiver;
        ev.current_suit = saved_suit;
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

  private:
    Evaluator& ev;
    Frame* saved_frame;
    const CapsuleInfo* saved_capsule;
    ValueRef saved_returned;
    Object* saved_receiver;
    const SpacesuitInfo* saved_suit;
};

}  // namespace corvantis
