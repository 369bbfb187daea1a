#pragma once

namespace editbox {

// The input method as the edit box speaks to it: the system's (Qt's QInputMethod) unless the
// box is handed another, as tests do. An input method sends what it composes and commits as
// input-method events, when it will: at once, later, or never, as each one does.
class InputMethod {
public:
    virtual ~InputMethod() = default;
    // Asks for the composition to be committed.
    virtual void commit() = 0;
    // Tells it that the composition is over: the text around it changes under it.
    virtual void reset() = 0;
    // A click on the composed text, `offset` characters into it.
    virtual void click(int offset) = 0;
};

// The system's input method, through QGuiApplication::inputMethod().
InputMethod& systemInputMethod();

} // namespace editbox
