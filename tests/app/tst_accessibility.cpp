// What assistive technologies see, walked through Qt's accessibility tree from the application
// down: the windows' roles and names, the controls' names, the labels that name them.
#include "dialogs/Form3.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"
#include "tags/Form2.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

// Every interface below `root`, depth first.
QList<QAccessibleInterface*> walk(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> out;
    if (!root)
        return out;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* const child = root->child(i);
        if (!child)
            continue;
        out << child << walk(child);
    }
    return out;
}

QAccessibleInterface* find(const QList<QAccessibleInterface*>& all, QObject* object) {
    for (QAccessibleInterface* a : all)
        if (a->object() == object)
            return a;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(QAccessible::Role)

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void tree_data();
    void tree();
    void labelsNameTheirControls();
    void oneFocusWithThePopup();
};

void TestAccessibility::tree_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("tag popup") << "popup" << QAccessible::Window << "Tag List";
    QTest::newRow("its list") << "list" << QAccessible::List << "Tag List";
    QTest::newRow("settings dialog") << "settings" << QAccessible::Dialog << "設定";
    QTest::newRow("font list") << "font" << QAccessible::ComboBox << "Font Name";
    QTest::newRow("size box") << "size" << QAccessible::EditableText << "Font Size";
    QTest::newRow("spinner") << "spinner" << QAccessible::ScrollBar << "Font Size";
    QTest::newRow("edit box") << "editor" << QAccessible::EditableText << "本文";
}

// With the popup and the settings dialog open, each part is found in the tree from the
// application, with its role and a name.
void TestAccessibility::tree() {
    QFETCH(QString, which);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    MainWindowFixture f;
    f.writeFile("HTML_Tag.txt", "<a>\r\n<b>\r\n");
    Form1& w = f.start();
    QTest::keyClick(w.Text1, '<');
    Form2* const popup = w.loadedTagPopup();
    QVERIFY(popup);
    w.m_settei_Click();
    Form3* const settings = w.Form3Window;
    QVERIFY(settings);
    QHash<QString, QObject*> parts;
    parts.insert("popup", popup);
    parts.insert("list", popup->List1);
    parts.insert("settings", settings);
    parts.insert("font", settings->Combo1);
    parts.insert("size", settings->Text1);
    parts.insert("spinner", settings->VScroll1);
    parts.insert("editor", w.Text1);
    const QList<QAccessibleInterface*> all =
        walk(QAccessible::queryAccessibleInterface(QCoreApplication::instance()));
    QAccessibleInterface* const part = find(all, parts.value(which));
    QVERIFY2(part, "not in the tree");
    QCOMPARE(part->role(), role);
    QCOMPARE(part->text(QAccessible::Name), name);
    if (which == u"font") // named by its label; its value is the chosen face
        QCOMPARE(part->text(QAccessible::Value), settings->Combo1->currentText());
}

// The dialog's labels are tied to their controls: assistive technologies read the relation.
void TestAccessibility::labelsNameTheirControls() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.m_settei_Click();
    Form3* const d = w.Form3Window;
    QVERIFY(d);
    const QList<std::pair<QLabel*, QWidget*>> pairs{
        std::pair<QLabel*, QWidget*>{d->Label1, d->Combo1},
        std::pair<QLabel*, QWidget*>{d->Label2, d->Text1}};
    for (const auto& [label, control] : pairs) {
        QCOMPARE(label->buddy(), control);
        QAccessibleInterface* const a = QAccessible::queryAccessibleInterface(control);
        QVERIFY(a);
        bool labelled = false;
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labelled = labelled || other->object() == label;
        QVERIFY2(labelled, qPrintable(label->text()));
    }
}

// While the popup takes the keys, only its list reports the focus; the editor has it again
// once the popup is gone.
void TestAccessibility::oneFocusWithThePopup() {
    MainWindowFixture f;
    f.writeFile("HTML_Tag.txt", "<a>\r\n<b>\r\n");
    Form1& w = f.start();
    w.activateWindow();
    w.Text1->setFocus();
    QAccessibleInterface* const editor = QAccessible::queryAccessibleInterface(w.Text1);
    QVERIFY(editor);
    QTRY_VERIFY(editor->state().focused);
    QTest::keyClick(w.Text1, '<');
    Form2* const popup = w.loadedTagPopup();
    QVERIFY(popup);
    QVERIFY(!editor->state().focused);
    QAccessibleInterface* const list = QAccessible::queryAccessibleInterface(popup->List1);
    QVERIFY(list);
    int focusedItems = 0;
    for (int i = 0; i < list->childCount(); ++i)
        focusedItems += list->child(i)->state().focused ? 1 : 0;
    QCOMPARE(focusedItems, 1); // the chosen item
    QTest::keyClick(w.Text1, Qt::Key_Escape);
    QTRY_VERIFY(!w.loadedTagPopup() || !w.loadedTagPopup()->isVisible());
    QVERIFY(editor->state().focused);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
