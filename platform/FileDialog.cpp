#include "platform/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace platform {

namespace {

// Qt reads a filter's patterns from its last parenthesised group and, with
// HideNameFilterDetails, shows the text before it. So the description is shown
// exactly as given while the real pattern filters; "*.*" filters every file,
// with or without a dot.
QStringList qtNameFilters(const QList<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        const QString pattern = f.pattern == QLatin1String("*.*") ? QStringLiteral("*") : f.pattern;
        out << f.description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

// The dialog that refuses, in save mode, a name in a folder that does not exist: Qt's accepts
// it, and the write fails afterwards.
class PathMustExistDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty()) {
            const QString problem = saveFolderProblem(files.first());
            if (!problem.isEmpty()) {
                QMessageBox::warning(this, windowTitle(), problem);
                return;
            }
        }
        QFileDialog::accept();
    }
};

QString runDialog(QWidget* owner, const QList<FileFilter>& filters, const QString& initialDir,
                  bool save) {
    PathMustExistDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString());
    const QStringList nameFilters = qtNameFilters(filters);
    dialog.setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        dialog.selectNameFilter(nameFilters.first());
    dialog.setDirectory(initialDir);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return {};
    const QString path = QFileInfo(files.first()).absoluteFilePath();
    QDir::setCurrent(QFileInfo(path).absolutePath());
    return path;
}

} // namespace

QString saveFolderProblem(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir() || QFileInfo(file.absolutePath()).isDir())
        return {};
    return file.absolutePath() + QStringLiteral("\nパスが存在しません。\n"
                                                "正しいパスが指定されているか確認してください。");
}

QString QtFileDialog::getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                                      const QString& initialDir) {
    return runDialog(owner, filters, initialDir, false);
}

QString QtFileDialog::getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                                      const QString& initialDir) {
    return runDialog(owner, filters, initialDir, true);
}

} // namespace platform
