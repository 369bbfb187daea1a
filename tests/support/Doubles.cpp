/*
 * Takes scripted answers for message boxes and file dialogs from queues; each request is appended
 * to asked before its answer is taken, and an empty queue gives a default. The open and save calls
 * share answer(), which also applies the scripted picks to the list choices.
 */
#include "support/Doubles.h"

int ScriptedMessageBox::show(QWidget*, const QString& text, const QString& title, int flags) {
    asked.append({text, title, flags});
    // The message is already in asked and no answer has been taken yet, so the hook can inspect it
    // or still queue the answer.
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
                                            const QString& initialDir,
                                            QList<platform::FileDialogChoice>& choices) {
    return answer(false, filters, initialDir, choices);
}

QString ScriptedFileDialog::getSaveFileName(QWidget*, const QList<platform::FileFilter>& filters,
                                            const QString& initialDir,
                                            QList<platform::FileDialogChoice>& choices) {
    return answer(true, filters, initialDir, choices);
}

QString ScriptedFileDialog::answer(bool save, const QList<platform::FileFilter>& filters,
                                   const QString& initialDir,
                                   QList<platform::FileDialogChoice>& choices) {
    asked.append({save, filters, initialDir, choices});
    const QStringList items = chosen.isEmpty() ? QStringList() : chosen.dequeue();
    // Stops at the shorter list; picking "B" from the items A, B, C sets selected to 1.
    for (qsizetype i = 0; i < items.size() && i < choices.size(); ++i)
        if (!items[i].isEmpty())
            choices[i].selected = int(choices[i].items.indexOf(items[i]));
    return answers.isEmpty() ? QString() : answers.dequeue();
}
