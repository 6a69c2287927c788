// The failure trap that every event handler of the program runs through, so
// that Qt never sees a failure: one that escapes a handler is reported, and
// the program goes on. The application sets where failures go for as long as
// it lives; forms and controls dispatch through here without knowing it.
#pragma once

#include <exception>
#include <functional>

namespace slimora::platform {

// Where Dispatch reports a failure; empty when there is no application.
using FailureTrap = std::function<void(const std::exception&)>;
void SetFailureTrap(FailureTrap trap);

// Whether a trap is set, that is whether an application lives to report to.
bool HasFailureTrap();

// Runs an event handler; a failure that escapes it goes to the trap (and is
// dropped when none is set, or when reporting it fails in turn).
void Dispatch(const std::function<void()>& handler) noexcept;

}  // namespace slimora::platform
