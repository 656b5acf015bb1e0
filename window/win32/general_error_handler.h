// The one place where failures reach the user, and the edge of every window procedure: no
// exception may unwind through the system's frames that called the procedure.
#pragma once

#include <exception>
#include <string>

namespace brimvale::win32 {

// Shows a failure's text in the system's message box titled with the application title, with
// one OK button and the stop icon, modal to every window of the program; returns when it is
// closed, with the window that was active and the focus given back. A "." is added when the
// text is not empty and its last character is above '.'. Any mouse capture is ended first.
void ShowFailure(const std::string &text);
// The same with the failure's own text, or the system's text for running out of memory when the
// failure is std::bad_alloc.
void ShowFailure(const std::exception &failure);

// Runs one handler of the program; whatever leaves it is handed to ShowFailure and `otherwise`
// is returned. Every window procedure of the program runs its handling through this.
template <class Result, class Handler>
Result RunGuarded(Handler &&handler, Result otherwise) noexcept
{
    try {
        return handler();
    } catch (const std::exception &failure) {
        ShowFailure(failure);
    } catch (...) {
        ShowFailure(std::string());
    }
    return otherwise;
}

template <class Handler>
void RunGuarded(Handler &&handler) noexcept
{
    RunGuarded<int>([&] { handler(); return 0; }, 0);
}

}  // namespace brimvale::win32
