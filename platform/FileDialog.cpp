#include "platform/FileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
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

// The choices as rows of a label and a combo box below the file types, in the dialog's own
// grid (its non-native form lays out its controls in one), the label the combo box's buddy so
// that its Alt letter moves there; each follows the file types in the Tab order.
QList<QComboBox*> addChoices(QFileDialog& dialog, const QList<FileDialogChoice>& choices) {
    QList<QComboBox*> combos;
    auto* const grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return combos;
    QWidget* previous = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (const FileDialogChoice& choice : choices) {
        auto* const label = new QLabel(choice.label, &dialog);
        auto* const combo = new QComboBox(&dialog);
        combo->addItems(choice.items);
        combo->setCurrentIndex(choice.selected);
        label->setBuddy(combo);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
        if (previous)
            QWidget::setTabOrder(previous, combo);
        previous = combo;
        combos << combo;
    }
    return combos;
}

QString runDialog(QWidget* owner, const QList<FileFilter>& filters, const QString& initialDir,
                  bool save, QList<FileDialogChoice>& choices) {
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
    const QList<QComboBox*> combos = addChoices(dialog, choices);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    for (qsizetype i = 0; i < combos.size(); ++i)
        choices[i].selected = combos[i]->currentIndex();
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
                                      const QString& initialDir, QList<FileDialogChoice>& choices) {
    return runDialog(owner, filters, initialDir, false, choices);
}

QString QtFileDialog::getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                                      const QString& initialDir, QList<FileDialogChoice>& choices) {
    return runDialog(owner, filters, initialDir, true, choices);
}

} // namespace platform
