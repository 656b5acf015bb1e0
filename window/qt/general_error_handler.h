// The one place where failures reach the user.
#pragma once

#include <exception>
#include <string>

namespace brimvale::gui {

// Shows a failure's text in a box titled with the application title, with one OK button and the
// stop icon, modal to the whole application; returns when it is closed. A "." is added when the
// text is not empty and its last character is above '.'. Any mouse grab is ended first.
void ShowFailure(const std::string &text);
// The same with the failure's own text, or the system's text for running out of memory when the
// failure is std::bad_alloc.
void ShowFailure(const std::exception &failure);

// Runs one event handler of the program and hands whatever leaves it to ShowFailure. Handlers
// are run through this at their own edge because the toolkit's libraries are built without
// exception support: a failure must never unwind through the toolkit's frames.
template <class Handler>
void RunGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &failure) {
        ShowFailure(failure);
    } catch (...) {
        ShowFailure(std::string());
    }
}

}  // namespace brimvale::gui
