#pragma once

#include <QObject>

class QWidget;

// Keeps the keys that type nothing (Alt+letter) away from the editor's own typing and from its
// key handler; every other key passes untouched. It is a child of the editor it watches.
class EditorKeys : public QObject {
    Q_OBJECT
public:
    explicit EditorKeys(QWidget& editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* const editor_; // identity only: the object whose events this filter watches
};
