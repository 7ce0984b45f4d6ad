/*
 * Checks the controls a layout puts beside a field: that properties set by name through Qt's
 * property system reach them, how the masked field and the choice list behave, and which controls
 * take the keyboard focus. TWindow lays one of each side by side in a shown, active window so
 * mouse and key clicks reach them; the other tests build their own controls, which go away at each
 * test's end.
 */
#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "MaskEdit.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace
{

// A window with a field that has the focus and the controls a layout puts beside it.
struct TWindow {
    // The controls sit in one row at separate x offsets, so a click at one control's centre lands
    // on that control alone; the window is shown and activated so the focus can move inside it.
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
        Form.show();
        Form.activateWindow();
    }

    // Parent of the four controls, which Qt deletes with it, so the pointers below need no owner
    // of their own.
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
        // setProperty returns true only for a declared property, so this proves flat is one;
        // autoRaise turning on shows where the value goes.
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
        QCOMPARE(Combo.view()->sizeHintForRow(0), 16);

        TMaskEdit Edit;
        // The test expects this mask to give two positions, each shown as a space until filled.
        QVERIFY(Edit.setProperty("editMask", QString("00;1; ")));
        QCOMPARE(Edit.maxLength(), 2);
        QCOMPARE(Edit.text(), QString("  "));
    }

    void aFieldsTextSetBeforeItsMaskIsKept()
    {
        TMaskEdit Edit;
        Edit.setText("20");
        // Applying the mask after the text must keep that text and not count as a user edit.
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
        Combo.setItemIndex(-1);
        QCOMPARE(Combo.currentText(), QString());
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
        // Focus only settles in an active window, so setting it before the window is active could
        // leave hasFocus false.
        QVERIFY(QTest::qWaitForWindowActive(&Window.Form));
        Window.Edit->setFocus();
        QVERIFY(Window.Edit->hasFocus());

        QSignalSpy SpeedClicks(Window.Speed, &QAbstractButton::clicked);
        QTest::mouseClick(Window.Speed, Qt::LeftButton);
        QCOMPARE(SpeedClicks.count(), 1);
        // The speed button takes no focus, so the click leaves it on the field.
        QVERIFY(Window.Edit->hasFocus());

        QSignalSpy ButtonClicks(Window.Button, &QAbstractButton::clicked);
        QTest::mouseClick(Window.Button, Qt::LeftButton);
        QCOMPARE(ButtonClicks.count(), 1);
        QVERIFY(Window.Button->hasFocus());
        // With the focus now on the button, Space clicks it a second time.
        QTest::keyClick(Window.Button, Qt::Key_Space);
        QCOMPARE(ButtonClicks.count(), 2);
        // Enter belongs to the focused control; the button is no default button.
        QVERIFY(!Window.Button->autoDefault());
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestButtons Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_buttons.moc"
