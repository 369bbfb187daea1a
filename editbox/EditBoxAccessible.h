#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace editbox {

// The accessibility factory for the edit box: screen readers read its text, caret and
// selection through Qt's text interface.
QAccessibleInterface* editBoxAccessible(const QString& className, QObject* object);

} // namespace editbox
