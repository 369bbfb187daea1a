#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// One entry of a file dialog's filter list: the text shown, and the pattern
// that filters.
struct FileFilter {
    QString description;
    QString pattern; // "*.*" means every file
};

// A drop-down list the dialog shows below its file types: its label, whose "&" letter moves
// to it with Alt, its items and the one selected; when the dialog is confirmed, `selected` is
// the one chosen.
struct FileDialogChoice {
    QString label;
    QStringList items;
    int selected = 0;
};

// The open and save dialogs. Each starts in `initialDir` with the first filter
// selected and returns the chosen full path, or "" on cancel. The open dialog
// accepts only an existing file; the save dialog asks nothing about overwriting
// and adds no extension, but refuses a name in a folder that does not exist, saying so and
// staying open. A confirmed dialog makes the chosen file's folder the
// process's current directory. `choices` are shown in order below the file types.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual QString getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                                    const QString& initialDir,
                                    QList<FileDialogChoice>& choices) = 0;
    virtual QString getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                                    const QString& initialDir,
                                    QList<FileDialogChoice>& choices) = 0;

    // The dialogs without choices.
    QString getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir) {
        QList<FileDialogChoice> none;
        return getOpenFileName(owner, filters, initialDir, none);
    }
    QString getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir) {
        QList<FileDialogChoice> none;
        return getSaveFileName(owner, filters, initialDir, none);
    }
};

// Why the save dialog refuses `path`: "" when its folder exists, else the message it shows.
QString saveFolderProblem(const QString& path);

// Qt's own file dialog (not the desktop's, which takes no lists of ours), with each choice a
// labelled combo box in rows of its own below the file types.
class QtFileDialog final : public FileDialogService {
public:
    using FileDialogService::getOpenFileName;
    using FileDialogService::getSaveFileName;
    QString getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir, QList<FileDialogChoice>& choices) override;
    QString getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir, QList<FileDialogChoice>& choices) override;
};

} // namespace platform
