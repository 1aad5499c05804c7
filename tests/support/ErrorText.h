#pragma once
// The message of the exception a call raises, or "no exception".
#include <exception>
#include <string>

template <class F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}
