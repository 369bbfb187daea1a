#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

namespace platform {

// Message box flags and answers, as the commands count them.
namespace mb {
constexpr int Ok = 0;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int IconWarning = 48;
constexpr int IconInformation = 64;

constexpr int AnswerOk = 1;
constexpr int AnswerCancel = 2;
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;
} // namespace mb

// A modal message box: text (lines separated by CR LF), title, icon and buttons
// in `flags`; returns the answer.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(QWidget* owner, const QString& text, const QString& title, int flags) = 0;
};

// A message's text as it fits a box on a screen: a line wider than `width` pixels in `metrics`
// is cut in its middle (a long path keeps its start and its file name), and after `lines`
// lines the rest of a long list of names goes, with a line "…" in its place.
QString fitMessageText(const QString& text, const QFontMetrics& metrics, int width, int lines);

// QMessageBox with the exact texts, kept on the screen: see fitMessageText. A question with Yes and
// No only cannot be dismissed with Escape or the close box: the user must answer it.
class QtMessageBox final : public MessageBoxService {
public:
    int show(QWidget* owner, const QString& text, const QString& title, int flags) override;
};

} // namespace platform
