/*
 * Answers message boxes and file dialogs from queues a test fills beforehand, logging each request
 * first. With an empty queue the call still returns at once.
 */
#include "support/Doubles.h"

int ScriptedMessageBox::show(QWidget*, const QString& text, const QString& title, int flags) {
    asked.append({text, title, flags});
    // Runs between logging the message and taking the answer, so the callback can inspect
    // asked.last() and still queue this box's answer.
    if (onShow)
        onShow();
    if (!answers.isEmpty())
        return answers.dequeue();
    switch (flags & 0x0F) {
    case platform::mb::YesNo:
        return platform::mb::AnswerNo;
    case platform::mb::YesNoCancel:
        return platform::mb::AnswerCancel;
    default:
        return platform::mb::AnswerOk;
    }
}

QString ScriptedFileDialog::getOpenFileName(QWidget*, const QList<platform::FileFilter>& filters,
                                            const QString& initialDir) {
    asked.append({false, filters, initialDir});
    return answers.isEmpty() ? QString() : answers.dequeue();
}

QString ScriptedFileDialog::getSaveFileName(QWidget*, const QList<platform::FileFilter>& filters,
                                            const QString& initialDir) {
    asked.append({true, filters, initialDir});
    return answers.isEmpty() ? QString() : answers.dequeue();
}
