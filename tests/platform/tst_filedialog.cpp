// The save dialog: a name in a folder that does not exist is refused, said, and the dialog
// stays open for another name. The lists a dialog is given are reached by their Alt letters.
#include "platform/FileDialog.h"
#include "support/PrivateEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void saveFolderProblem_data();
    void saveFolderProblem();
    void saveDialogRefusesAMissingFolder();
    void choicesAreReachedByTheirKeys();

private:
    // The dialog keeps its state in the user's Qt settings: here, the test's own.
    const testsupport::PrivateEnvironment environment_;
};

void TestFileDialog::saveFolderProblem_data() {
    QTest::addColumn<QString>("name"); // in a fresh folder holding "sub/"
    QTest::addColumn<bool>("refused");
    QTest::newRow("new file") << "page.htm" << false;
    QTest::newRow("in a subfolder") << "sub/page.htm" << false;
    QTest::newRow("the subfolder itself") << "sub" << false;
    QTest::newRow("in a missing folder") << "missing/page.htm" << true;
    QTest::newRow("two missing folders") << "a/b/page.htm" << true;
}

void TestFileDialog::saveFolderProblem() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString problem = platform::saveFolderProblem(dir.filePath(name));
    QCOMPARE(!problem.isEmpty(), refused);
    if (refused)
        QVERIFY2(problem.contains(QStringLiteral("パスが存在しません")), qPrintable(problem));
}

void TestFileDialog::saveDialogRefusesAMissingFolder() {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QStringList warned;
    int typed = 0;
    QObject steps; // the steps' timers end with the test
    // Types a name and Enter into the dialog once it runs: first one in a missing folder, then,
    // after the warning, a good one.
    // The next step is set up before this one acts: the refusal's message runs modally inside
    // the dialog's accept.
    const auto step = [&](auto& self) -> void {
        if (typed > 1)
            return;
        QTimer::singleShot(20, &steps, [&self] { self(self); });
        QWidget* const modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            warned << box->text();
            box->accept();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed++ == 0 ? QStringLiteral("missing/page.htm")
                                       : QStringLiteral("page.htm"));
            static_cast<QDialog*>(dialog)->accept(); // as Enter or the save button does
        }
    };
    QTimer::singleShot(0, &steps, [&] { step(step); });
    platform::QtFileDialog dialogs;
    const QString chosen = dialogs.getSaveFileName(nullptr, {{"all", "*.*"}}, dir.path());
    QDir::setCurrent(before);
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned.first().startsWith(dir.filePath("missing")), qPrintable(warned.first()));
    QCOMPARE(chosen, QDir(dir.path()).absoluteFilePath("page.htm"));
}

// The name typed, Alt+E and Down in the list, Alt+L and Down in the other, Enter: the dialog
// returns the name and the items chosen, each list shown first with the item given.
void TestFileDialog::choicesAreReachedByTheirKeys() {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QList<platform::FileDialogChoice> choices{
        {QStringLiteral("文字コード(&E)"), {"UTF-8", "Shift_JIS", "EUC-JP"}, 1},
        {QStringLiteral("改行コード(&L)"), {"CR LF", "LF"}, 0}};
    QStringList shown;   // each list's label and its item when the dialog opens
    QList<bool> reached; // after each Alt letter: the focus is in that label's list
    QObject steps;
    QTimer::singleShot(0, &steps, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const auto reject = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QList<QComboBox*> lists;
        for (const platform::FileDialogChoice& choice : choices)
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text() == choice.label)
                    if (auto* combo = qobject_cast<QComboBox*>(label->buddy())) {
                        shown << label->text() + u' ' + combo->currentText();
                        lists << combo;
                    }
        QCOMPARE(lists.size(), 2);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("page.htm");
        QTest::keyClick(dialog, Qt::Key_E, Qt::AltModifier);
        reached << (QApplication::focusWidget() == lists[0]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);
        reached << (QApplication::focusWidget() == lists[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    platform::QtFileDialog dialogs;
    const QString chosen = dialogs.getSaveFileName(nullptr, {{"all", "*.*"}}, dir.path(), choices);
    QDir::setCurrent(before);
    QCOMPARE(shown, QStringList({"文字コード(&E) Shift_JIS", "改行コード(&L) CR LF"}));
    QCOMPARE(reached, QList<bool>({true, true}));
    QCOMPARE(chosen, QDir(dir.path()).absoluteFilePath("page.htm"));
    QCOMPARE(choices[0].selected, 2);
    QCOMPARE(choices[1].selected, 1);
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
