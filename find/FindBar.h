#pragma once

#include "editbox/TextSearch.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The bar at the foot of the main window: the text to find with the search's options, the
// text to replace it with, or a line to go to. It holds its controls and what a search keeps
// between keys; the main window's handlers do the finding.
class FindBar : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Find, Replace, Line };
    explicit FindBar(QWidget* parent);

    Mode mode() const { return mode_; }
    // The rows of the mode shown, the others hidden; the message is cleared.
    void setMode(Mode mode);
    editbox::SearchOptions options() const;
    void setOptions(const editbox::SearchOptions& options);
    // A word in the bar: plain, or a fault (nothing found, a pattern that is no regular
    // expression), which colours the field too. An empty text clears it.
    void say(const QString& text, bool fault = false);
    bool faulted() const { return faulted_; }

    QLineEdit* findText = nullptr;
    QLineEdit* replaceText = nullptr;
    QLineEdit* lineText = nullptr;
    QCheckBox* matchCase = nullptr;
    QCheckBox* regex = nullptr;
    QCheckBox* ignoreWidth = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
    QToolButton* closeButton = nullptr;
    QLabel* message = nullptr;

    // The search as last prepared from the field and the options.
    editbox::TextSearch search;
    // Where the search as the text is typed starts looking: the editor's selection when the
    // user last came from there, else the last match found by Enter or F3.
    qsizetype origin = 0;
    // What the bar last selected in the editor; while the editor's selection is still that,
    // the user has not moved there since.
    std::optional<editbox::Match> shown;
    bool stillShown(qsizetype selFrom, qsizetype selTo) const {
        return shown && shown->start == selFrom && shown->end() == selTo;
    }
    // Whether the field to find is on view, with its message.
    bool findShown() const { return !isHidden() && mode_ != Mode::Line; }

signals:
    void findAsked(bool forward); // Enter or Shift+Enter in the field to find
    void replaceAsked();          // Enter in the field to replace with
    void lineAsked();             // Enter in the line field
    void closeAsked();            // Escape anywhere in the bar, or its close button
    void searchEdited();          // the text to find, or an option, changed by the user

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void colourField(QLineEdit* field, bool fault);

    Mode mode_ = Mode::Find;
    bool faulted_ = false;
    QGridLayout* grid_ = nullptr;
    QList<QWidget*> findRow_;
    QList<QWidget*> replaceRow_;
    QList<QWidget*> optionsRow_;
    QList<QWidget*> lineRow_;
};
