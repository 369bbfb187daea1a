#pragma once

#include <QString>

namespace platform {

// The desktop shell: the program associated with a file, and windows of other programs.
class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens the file with the program the desktop associates with its type; does not wait.
    virtual bool openFile(const QString& path) = 0;
    // Opens the file with the desktop's program for the content type ("text/html"), whatever
    // type its name suggests; does not wait.
    virtual bool openFileAs(const QString& path, const QString& contentType) = 0;
    // The full path of the desktop's program for the content type; "" when there is none.
    virtual QString findExecutableFor(const QString& contentType) = 0;
    // The full path of the desktop's web browser: the program for http addresses, else the
    // program for HTML pages; never this program itself. "" when there is none.
    virtual QString browserExecutable() = 0;
    // Opens an http address, or a file, in that browser; does not wait. False when there is
    // none, it takes no addresses, or it cannot be started.
    virtual bool openInBrowser(const QString& addressOrPath) = 0;
    // That browser runs confined, as a Snap or Flatpak package (its desktop entry says so), and
    // cannot read the program's private files.
    virtual bool browserIsConfined() = 0;
    // Brings forward the top-level window whose title equals `title`, else one whose title
    // begins with it; false when there is none or the window system does not allow it.
    virtual bool activateWindow(const QString& title) = 0;
    // Sends keystrokes to the window in front: "%V" is Alt+V, other characters are typed.
    virtual bool sendKeys(const QString& keys) = 0;
};

// GIO for associations, libxdo (X11) for windows and keys.
class DesktopShell final : public ShellService {
public:
    bool openFile(const QString& path) override;
    bool openFileAs(const QString& path, const QString& contentType) override;
    QString findExecutableFor(const QString& contentType) override;
    QString browserExecutable() override;
    bool openInBrowser(const QString& addressOrPath) override;
    bool browserIsConfined() override;
    bool activateWindow(const QString& title) override;
    bool sendKeys(const QString& keys) override;
};

} // namespace platform
