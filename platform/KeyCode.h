#pragma once

class QKeyEvent;

namespace platform {

// The character code the key handlers see for a key event, or -1 for a key that types
// nothing: Tab and Backtab 9, Return and Enter 13, Escape 27, Backspace 8, Delete nothing,
// Ctrl+letter its control code, any other key its first character. A key held with Alt (and
// without Ctrl) types nothing: Alt+letter is a menu key, never a character. Nor does Ctrl with
// a key whose character is printable (Ctrl+<, Ctrl+1).
int keyCode(const QKeyEvent& event);

// Whether an edit box would type the event's text although the key types nothing by the rule
// above (Alt+letter): such a key must not reach the box's own typing.
bool typesNothingButHasText(const QKeyEvent& event);

} // namespace platform
