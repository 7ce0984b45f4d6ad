/*
 * Tests the row's controls alone and in a shown window: the properties a layout sets by name, how
 * a mask edit keeps text set before its mask, that the list takes no typing, where its open list
 * drops, and which controls take the focus and answer a click, Space, Return or keypad Enter.
 * TWindow gives each window test a fresh active form whose mask edit can hold the focus.
 * TApplication is built in main before any widget exists.
 */
#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "MaskEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace
{

// A window with a field that has the focus and the controls a layout puts beside it.
struct TWindow {
    // The controls sit side by side without overlap, so a click at a control's centre lands only
    // on it.
    TWindow()
    {
        Edit = new TMaskEdit(&Form);
        Edit->setGeometry(0, 0, 60, 24);
        Speed = new TSpeedButton(&Form);
        Speed->setGeometry(70, 0, 60, 25);
        Button = new TButton(&Form);
        Button->setGeometry(140, 0, 25, 25);
        Combo = new TComboBox(&Form);
        Combo->setGeometry(170, 0, 80, 24);
        Form.resize(260, 30);
        // Shown and activated here; the focus tests still wait for activation before they press
        // anything.
        Form.show();
        Form.activateWindow();
    }

    // The form owns the four controls and deletes them when the window goes out of scope.
    QWidget Form;
    TMaskEdit* Edit;
    TSpeedButton* Speed;
    TButton* Button;
    TComboBox* Combo;
};

} // namespace

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    // A layout sets these through the property system, by name.
    void layoutPropertiesReachTheControls()
    {
        TSpeedButton Speed;
        QVERIFY(!Speed.flat());
        // setProperty returns true only when a declared property took the value, so an unknown
        // name fails the check.
        QVERIFY(Speed.setProperty("flat", true));
        QVERIFY(Speed.autoRaise());

        TComboBox Combo;
        QVERIFY(Combo.setProperty("items", QStringList{"378", "278", "3BC"}));
        QCOMPARE(Combo.items(), (QStringList{"378", "278", "3BC"}));
        QCOMPARE(Combo.itemText(2), QString("3BC"));
        QVERIFY(Combo.setProperty("itemIndex", 2));
        QCOMPARE(Combo.currentIndex(), 2);
        QCOMPARE(Combo.property("itemIndex").toInt(), 2);
        QVERIFY(Combo.setProperty("itemHeight", 16));
        // The height set by name shows up as the height the list view gives each row.
        QCOMPARE(Combo.view()->sizeHintForRow(0), 16);

        TMaskEdit Edit;
        QVERIFY(Edit.setProperty("editMask", QString("00;1; ")));
        // The mask "00;1; " makes two places, so the length is capped at 2 and empty places show
        // as spaces.
        QCOMPARE(Edit.maxLength(), 2);
        QCOMPARE(Edit.text(), QString("  "));
    }

    void aFieldsTextSetBeforeItsMaskIsKept()
    {
        TMaskEdit Edit;
        Edit.setText("20");
        // The mask comes after the text here, the order a layout may use; the text must survive,
        // and must not count as a user's edit.
        Edit.setEditMask("00;1; ");
        QCOMPARE(Edit.text(), QString("20"));
        QVERIFY(!Edit.isModified());
    }

    void theListOffersChoicesOnly()
    {
        TComboBox Combo;
        Combo.setItems({"378", "278", "3BC"});
        QVERIFY(!Combo.isEditable());
        QVERIFY(!Combo.lineEdit());
        Combo.setItemIndex(1);
        QCOMPARE(Combo.itemIndex(), 1);
        // Index -1 selects nothing and leaves the box's text empty.
        Combo.setItemIndex(-1);
        QCOMPARE(Combo.currentText(), QString());
    }

    // As the classic drop-down list: the open list's top edge meets the box's bottom edge.
    void theOpenListDropsBelowItsBox()
    {
        TWindow Window;
        // The box must be on screen before its global position and its list's geometry mean
        // anything.
        QVERIFY(QTest::qWaitForWindowExposed(&Window.Form));
        Window.Combo->setItems({"378", "278", "3BC"});
        Window.Combo->setItemIndex(2);
        Window.Combo->showPopup();
        QWidget* List = Window.Combo->view()->window();
        QTRY_VERIFY_WITH_TIMEOUT(List->isVisible(), 5000);
        const QRect Box(Window.Combo->mapToGlobal(QPoint(0, 0)), Window.Combo->size());
        // QRect's bottom is top + height - 1, so the +1 asks for edges that touch: a box at y 100
        // that is 24 high has bottom 123, and the list must start at 124.
        QCOMPARE(List->geometry().top(), Box.bottom() + 1);
        QCOMPARE(List->geometry().left(), Box.left());
        Window.Combo->hidePopup();
    }

    void onlyTheButtonAndTheListTakeTheFocus()
    {
        QCOMPARE(TButton().focusPolicy(), Qt::StrongFocus);
        QCOMPARE(TComboBox().focusPolicy(), Qt::StrongFocus);
        QCOMPARE(TSpeedButton().focusPolicy(), Qt::NoFocus);
    }

    void pressingClicksAndMovesTheFocusOnlyForTheButton()
    {
        TWindow Window;
        QVERIFY(QTest::qWaitForWindowActive(&Window.Form));
        Window.Edit->setFocus();
        QVERIFY(Window.Edit->hasFocus());

        QSignalSpy SpeedClicks(Window.Speed, &QAbstractButton::clicked);
        // A speed button takes no focus, so a click fires it and the focus stays in the edit.
        QTest::mouseClick(Window.Speed, Qt::LeftButton);
        QCOMPARE(SpeedClicks.count(), 1);
        QVERIFY(Window.Edit->hasFocus());

        QSignalSpy ButtonClicks(Window.Button, &QAbstractButton::clicked);
        QTest::mouseClick(Window.Button, Qt::LeftButton);
        QCOMPARE(ButtonClicks.count(), 1);
        QVERIFY(Window.Button->hasFocus());
        // Space fires the focused button a second time.
        QTest::keyClick(Window.Button, Qt::Key_Space);
        QCOMPARE(ButtonClicks.count(), 2);
        // Enter belongs to the focused control; the button is no default button.
        QVERIFY(!Window.Button->autoDefault());
    }

    void enterPressesTheFocusedButtonOnly_data()
    {
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // A keypad Enter comes with the keypad modifier, as real key events from the keypad do.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void enterPressesTheFocusedButtonOnly()
    {
        QFETCH(int, Key);
        QFETCH(int, Modifiers);
        TWindow Window;
        QVERIFY(QTest::qWaitForWindowActive(&Window.Form));
        QSignalSpy Clicks(Window.Button, &QAbstractButton::clicked);

        Window.Edit->setFocus();
        // Sent to whatever holds the focus, the way a real key press goes, rather than straight to
        // a control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key),
                        Qt::KeyboardModifiers(Modifiers));
        QCOMPARE(Clicks.count(), 0);

        Window.Button->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key),
                        Qt::KeyboardModifiers(Modifiers));
        QCOMPARE(Clicks.count(), 1);
        // With Alt held, Enter is not a press, so the count stays at 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key), Qt::AltModifier);
        QCOMPARE(Clicks.count(), 1);
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestButtons Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_buttons.moc"
