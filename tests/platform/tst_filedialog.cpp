// The save dialog: a name in a folder that does not exist is refused, said, and the dialog
// stays open for another name.
#include "platform/FileDialog.h"
#include "support/PrivateEnvironment.h"

#include <QApplication>
#include <QFileDialog>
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

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
