#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace platform {

// One entry of a file dialog's filter list: the text shown, and the pattern
// that filters.
struct FileFilter {
    QString description;
    QString pattern; // "*.*" means every file
};

// The open and save dialogs. Each starts in `initialDir` with the first filter
// selected and returns the chosen full path, or "" on cancel. The open dialog
// accepts only an existing file; the save dialog asks nothing about overwriting
// and adds no extension, but refuses a name in a folder that does not exist, saying so and
// staying open. A confirmed dialog makes the chosen file's folder the
// process's current directory.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual QString getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                                    const QString& initialDir) = 0;
    virtual QString getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                                    const QString& initialDir) = 0;
};

// Why the save dialog refuses `path`: "" when its folder exists, else the message it shows.
QString saveFolderProblem(const QString& path);

class QtFileDialog final : public FileDialogService {
public:
    QString getOpenFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir) override;
    QString getSaveFileName(QWidget* owner, const QList<FileFilter>& filters,
                            const QString& initialDir) override;
};

} // namespace platform
