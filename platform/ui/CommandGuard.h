#pragma once
// Every command, handler and close event runs inside this guard, so no exception reaches Qt's event
// loop. On a failure it first restores the default cursor, then reports the message (an error box
// titled with the application title, through ErrorReporter); EAbort is dropped silently.
#include <functional>
#include <utility>

// Runs command; true when it ended without an exception. Never throws.
bool RunGuarded(const std::function<void()>& command) noexcept;

// Wraps a callable for a signal connection: connect(a, &QAction::triggered, Guarded([this] {...})).
template <class F> auto Guarded(F f) {
    return [f = std::move(f)](auto&&...) mutable { RunGuarded([&f] { f(); }); };
}
