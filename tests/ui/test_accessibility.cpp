/*
 * Checks what assistive technology is offered by the main window and the About window through Qt's
 * accessibility interfaces: roles, names, descriptions, states, label relations, press actions and
 * reading order. initTestCase installs a global update handler once, and it records every
 * StateChanged event into StateChanges. Before each test, init resets the program's start state,
 * shows a fresh form, waits for one TimerJoy poll and then empties StateChanges, so each test
 * counts only the changes it causes. Buttons are held through the simulated port's pad, and the
 * tests wait on further poll ticks before counting. Settings tests open the sliding area through
 * the menu and wait for TimerSettings to stop before reading positions.
 */
#include "about.h"
#include "Application.h"
#include "Bevel.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "Image.h"
#include "Label.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "MessageBoxReader.h"
#include "padloom.h"
#include "Panel.h"
#include "settings.h"
#include "SimPort.h"
#include "StartState.h"
#include "Timer.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// What a screen reader gets from the main window and the About window through Qt's
// accessibility interfaces, with the bridge live (tests/ui/with-accessibility-bus).

namespace
{

// Every QTRY_ wait in this file uses this value, so a condition that never comes true fails after
// five seconds instead of hanging the run.
constexpr int Patience = 5000; // ms: the longest any condition may take to come true

// Every state change Qt would pass on to assistive technology, recorded in place of the bridge.
struct TStateChange {
    // The object the event was raised for; PressChangesOf only compares it by pointer.
    QObject* Object;
    // Only the flags that flipped are set, so pressed here means the pressed flag changed, in
    // either direction.
    QAccessible::State Changed;
};
// A namespace global because installUpdateHandler takes a plain function pointer, which cannot
// carry the test object; init clears it after the first poll.
std::vector<TStateChange> StateChanges;

// Qt hands this handler each accessibility event, and only StateChanged events are kept; the cast
// relies on events of that type being QAccessibleStateChangeEvent objects.
void RecordUpdate(QAccessibleEvent* Event)
{
    if (Event->type() == QAccessible::StateChanged)
        StateChanges.push_back(
            {Event->object(), static_cast<QAccessibleStateChangeEvent*>(Event)->changedStates()});
}

// Adds one for each recorded change of Object whose pressed flag flipped, because the bool adds as
// 0 or 1; a press followed by a release gives 2.
int PressChangesOf(QObject* Object)
{
    int Count = 0;
    for (const TStateChange& Change : StateChanges)
        Count += Change.Object == Object && Change.Changed.pressed;
    return Count;
}

// Callers use the result directly, so every object passed in must have an accessible interface.
QAccessibleInterface* Accessible(QObject* Object)
{
    return QAccessible::queryAccessibleInterface(Object);
}

// Hidden only when both flags are set; a widget with just one of the two counts as shown, which is
// what the !Hidden checks rely on.
bool Hidden(QObject* Object)
{
    const QAccessible::State State = Accessible(Object)->state();
    return State.invisible && State.offscreen;
}

// Direct children only, in the order the accessible parent reports them, which is the order a
// screen reader walks; the reading-order tests compare this list.
QList<QObject*> ChildObjects(QAccessibleInterface* Parent)
{
    QList<QObject*> Objects;
    for (int Index = 0; Index < Parent->childCount(); ++Index)
        Objects << Parent->child(Index)->object();
    return Objects;
}

// Every accessible below Root, Root left out.
void Descendants(QAccessibleInterface* Root, QList<QAccessibleInterface*>& Found)
{
    // Depth-first, each child before its own subtree: if Root has children P and Q and P has child
    // R, Found receives P, R, Q.
    for (int Index = 0; Index < Root->childCount(); ++Index) {
        QAccessibleInterface* Child = Root->child(Index);
        Found << Child;
        Descendants(Child, Found);
    }
}

// The pad drawing's tiles and the names a screen reader reads for them.
struct TTileRow {
    // The pad button whose bit, 1 << Button, the simulated pad sets to hold this tile's button.
    TPadButton Button;
    // The tile's objectName, used both for findChild and as the data row's name.
    const char* Tile;
    // The exact accessible Name the tile must report.
    const char* Name;
};
// Both data-driven tile tests take their rows from this table, so only tiles listed here are
// checked.
const TTileRow TileTable[] = {
    {pbB, "Btn_B", "B"},         {pbY, "Btn_Y", "Y"},         {pbSelect, "Select", "Select"},
    {pbStart, "Start", "Start"}, {pbUp, "Up", "Up"},          {pbDown, "Down", "Down"},
    {pbLeft, "Left", "Left"},    {pbRight, "Right", "Right"}, {pbA, "Btn_A", "A"},
    {pbX, "Btn_X", "X"},         {pbL, "Btn_L", "L"},         {pbR, "Btn_R", "R"},
};

} // namespace

// Qt Test runs each private slot as a test function, with init before and cleanup after each one;
// a slot ending in _data supplies the rows for the slot of the same name. Form holds the window
// under test and is rebuilt for every test.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFormControl> Form;

    // The spy is created on entry, so only ticks after the call count: WaitTicks(4) waits for four
    // more OnTimer signals, meaning four more polls.
    void WaitTicks(int Count)
    {
        QSignalSpy Ticks(Form->TimerJoy, &TTimer::OnTimer);
        QTRY_VERIFY_WITH_TIMEOUT(Ticks.count() >= Count, Patience);
    }

    // Searches the whole form by objectName and returns null when no TPanel has that name.
    TPanel* Tile(const QString& Name) const { return Form->findChild<TPanel*>(Name); }

    // The tests take TimerSettings being disabled as the end of the slide, after which visibility
    // and positions can be read.
    void Slide() { QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience); }

    // The nine widgets of the settings row, which start below the visible client area.
    QList<QWidget*> SettingsRow() const
    {
        return {Form->Label5, Form->Bevel1, Form->Label3, Form->CBPort, Form->Label4,
                Form->EDFreq, Form->Label6, Form->BtnOK,  Form->BtnSobe};
    }

private slots:
    void initTestCase()
    {
        TApplication::Instance()->SetTitle("Padloom");
        // Installed before any form exists, so that no state change escapes recording.
        QAccessible::installUpdateHandler(RecordUpdate);
        // The bridge can take a moment to come up, so isActive is polled; if it never turns true,
        // the message names the wrapper that starts the bus.
        QTRY_VERIFY2_WITH_TIMEOUT(
            QAccessible::isActive(),
            "no accessibility bridge: run under tests/ui/with-accessibility-bus", Patience);
    }

    void init()
    {
        // Reset comes first, so the new form reads the start settings rather than whatever the
        // previous test left behind.
        ResetToStartState();
        Form = std::make_unique<TFormControl>();
        Form->show();
        Form->activateWindow();
        // The later focus checks on EDFreq need the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        // One poll lets the form set its first tile states before recording starts.
        WaitTicks(1);
        // Drops whatever showing the form and the first poll produced, so each test counts from
        // zero.
        StateChanges.clear();
    }

    // Destroying the form here keeps one test's window and timers out of the next test.
    void cleanup() { Form.reset(); }

    void eachTileIsAButtonNamedAfterItsPadButton_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("name");
        // One row per TileTable entry, named after the tile.
        for (const TTileRow& Row : TileTable)
            QTest::newRow(Row.Tile) << QString(Row.Tile) << QString(Row.Name);
    }
    void eachTileIsAButtonNamedAfterItsPadButton()
    {
        QFETCH(QString, tile);
        QFETCH(QString, name);
        QAccessibleInterface* Interface = Accessible(Tile(tile));
        QCOMPARE(Interface->role(), QAccessible::Button);
        QCOMPARE(Interface->text(QAccessible::Name), name);
        const QAccessible::State State = Interface->state();
        // With no button held, a tile must report neither pressed nor checked.
        QVERIFY(!State.pressed && !State.checked);
        QVERIFY(!State.invisible && !State.offscreen);
        // A tile shows the pad; it takes no focus and offers nothing to press.
        QVERIFY(!State.focusable);
        // Passes when there is no action interface at all, or when there is one without a press
        // action.
        QVERIFY(!Interface->actionInterface() ||
                !Interface->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
    }

    // The user holds a button: its tile reads pressed, and a screen reader hears of it once,
    // not again on every poll while it stays held; letting go is one more change.
    void aHeldButtonReadsPressedWithOneChangeEachWay_data()
    {
        // Passed as an int because the row stores it as one; it is used as a bit position below.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("tile");
        for (const TTileRow& Row : TileTable)
            QTest::newRow(Row.Tile) << int(Row.Button) << QString(Row.Tile);
    }
    void aHeldButtonReadsPressedWithOneChangeEachWay()
    {
        QFETCH(int, button);
        QFETCH(QString, tile);
        // Kept as a QObject pointer so that PressChangesOf can match it against recorded events.
        TPanel* Own = Tile(tile);
        QAccessibleInterface* Interface = Accessible(Own);

        // Sets exactly one bit: for a button value of 3, the pad word is 8, holding only that
        // button.
        TSimulatedPort::Instance().Pad.SetButtons(std::uint16_t(1u << button));
        // The change is picked up on a later poll, so the state is waited for rather than read at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(Interface->state().pressed, Patience);
        // A held tile reads checked as well as pressed.
        QVERIFY(Interface->state().checked);
        // Four more polls with the button still held must add nothing: one change for this tile
        // and none for any other object.
        WaitTicks(4);
        QCOMPARE(PressChangesOf(Own), 1);
        QCOMPARE(int(StateChanges.size()), 1);

        // Releasing the button is the second change.
        TSimulatedPort::Instance().Pad.SetButtons(0);
        QTRY_VERIFY_WITH_TIMEOUT(!Interface->state().pressed, Patience);
        WaitTicks(4);
        // The release adds the second flip of the pressed flag.
        QCOMPARE(PressChangesOf(Own), 2);
        QCOMPARE(int(StateChanges.size()), 2);
        // The release's change flips checked as well.
        QVERIFY(StateChanges.back().Changed.checked);
    }

    void unchangedPollsTellNothing()
    {
        // Two buttons are held at once, so two tiles change, and the wait expects exactly two
        // recorded changes.
        TSimulatedPort::Instance().Pad.SetButtons(1u << pbA | 1u << pbStart);
        QTRY_COMPARE_WITH_TIMEOUT(int(StateChanges.size()), 2, Patience);
        StateChanges.clear();
        // Ten more polls with the same buttons held must record nothing.
        WaitTicks(10);
        QCOMPARE(int(StateChanges.size()), 0);
    }

    // No control is read out as a bare symbol-font character or as nothing at all.
    void everyControlHasAReadableName()
    {
        QList<QAccessibleInterface*> All;
        // Walks the whole accessible tree below the form.
        Descendants(Accessible(Form.get()), All);
        // Guards against an empty or cut-short tree letting the loop pass without checking
        // anything.
        QVERIFY(All.size() > 30);
        for (QAccessibleInterface* Interface : All) {
            const QString Name = Interface->text(QAccessible::Name);
            // The objectName identifies the failing control in the message; an interface without
            // an object shows as ?.
            const QString Where = Interface->object() ? Interface->object()->objectName() : "?";
            // Characters 0xE7 to 0xEA are the symbol-font arrow characters that the main-window
            // tests expect on the arrow captions; any of them in a name fails.
            for (const QChar Character : Name)
                QVERIFY2(Character.unicode() < 0xE7 || Character.unicode() > 0xEA,
                         qPrintable(Where));
            // Only these roles must have a non-blank name; all other roles may stay unnamed.
            switch (Interface->role()) {
            case QAccessible::Button:
            case QAccessible::StaticText:
            case QAccessible::Graphic:
            case QAccessible::EditableText:
            case QAccessible::ComboBox:
            case QAccessible::Grouping:
                QVERIFY2(!Name.trimmed().isEmpty(), qPrintable(Where));
                break;
            default:
                break;
            }
        }
    }

    void symbolCaptionsAndPicturesHaveProperNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // The described column says whether the Description must be non-empty; when it is false,
        // the description must be empty.
        QTest::addColumn<bool>("described");
        QTest::newRow("collapse button")
            << "BtnSobe" << int(QAccessible::Button) << "Collapse settings" << false;
        QTest::newRow("pad drawing") << "Panel1" << int(QAccessible::Grouping) << "Pad" << true;
        QTest::newRow("logo") << "Image1" << int(QAccessible::Graphic) << "Logo" << true;
        QTest::newRow("direction frame")
            << "Panel3" << int(QAccessible::Grouping) << "Direction pad" << false;
        QTest::newRow("face frame")
            << "Panel2" << int(QAccessible::Grouping) << "Face buttons" << false;
    }
    void symbolCaptionsAndPicturesHaveProperNames()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, described);
        // The row's control name must exist under the form, because the interface is used without
        // a check.
        QAccessibleInterface* Interface = Accessible(Form->findChild<QWidget*>(control));
        QCOMPARE(int(Interface->role()), role);
        QCOMPARE(Interface->text(QAccessible::Name), name);
        // Emptiness is compared with described, so a row expecting no description fails if one is
        // present.
        QCOMPARE(!Interface->text(QAccessible::Description).isEmpty(), described);
    }

    // Out of sight below the pad, the settings row is not offered as visible; it is while the
    // area is open, and it is hidden again once collapsed.
    void theSettingsRowIsHiddenWhileCollapsed()
    {
        // Straight after init, every control in the row must be hidden.
        for (QWidget* Control : SettingsRow())
            QVERIFY2(Hidden(Control), qPrintable(Control->objectName()));
        // Every tile, meaning every TPanel below Panel1, stays reported as shown.
        for (QWidget* Tile : Form->Panel1->findChildren<TPanel*>())
            QVERIFY2(!Hidden(Tile), qPrintable(Tile->objectName()));

        // The menu entry starts the slide, and Slide waits for it to end before anything is
        // checked.
        Form->MnuSettings->Click();
        Slide();
        for (QWidget* Control : SettingsRow())
            QVERIFY2(!Hidden(Control), qPrintable(Control->objectName()));

        // click() goes through QAbstractButton just like a mouse click, and closes the area again.
        Form->BtnSobe->click();
        Slide();
        for (QWidget* Control : SettingsRow())
            QVERIFY2(Hidden(Control), qPrintable(Control->objectName()));
    }

    void theFieldsAreLabelledByTheirCaptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        QTest::newRow("port list") << "CBPort"
                                   << "Label3";
        QTest::newRow("frequency field") << "EDFreq"
                                         << "Label4";
    }
    void theFieldsAreLabelledByTheirCaptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, label);
        // Each row opens the settings area first and waits for the slide to finish.
        Form->MnuSettings->Click();
        Slide();
        auto* Control = Form->findChild<QWidget*>(control);
        // Looked up by the same name as QtLabel; the relation checks compare against this pointer.
        auto* Label = Form->findChild<TLabel*>(label);
        // Qt's own label and buddy, so that Qt's accessibility knows the pair.
        auto* QtLabel = qobject_cast<QLabel*>(Form->findChild<QWidget*>(label));
        QVERIFY(QtLabel);
        QCOMPARE(QtLabel->buddy(), Control);
        // There must be exactly one labelling relation, and it must point at the caption.
        const auto LabelledBy = Accessible(Control)->relations(QAccessible::Label);
        QCOMPARE(LabelledBy.size(), 1);
        QCOMPARE(LabelledBy.front().first->object(), Label);
        // The field's accessible name is the caption text taken from its label.
        QCOMPARE(Accessible(Control)->text(QAccessible::Name), Label->Caption());
        // The reverse relation, seen from the label, must name the field.
        const auto LabelFor = Accessible(Label)->relations(QAccessible::Labelled);
        QCOMPARE(LabelFor.size(), 1);
        QCOMPARE(LabelFor.front().first->object(), Control);
    }

    // The user types into the field, where the focus is at the start: its value follows.
    void theFrequencyFieldsValueIsItsText()
    {
        QAccessibleInterface* Field = Accessible(Form->EDFreq);
        QCOMPARE(Field->role(), QAccessible::EditableText);
        QCOMPARE(Field->text(QAccessible::Value), Form->EDFreq->text());
        // The focus is already on EDFreq at the start, without the settings area being opened.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->EDFreq));
        // Home puts the cursor at the first position; with the start text of 20, typing 5 and 7
        // overwrites both positions to give 57, not 5720.
        QTest::keyClick(Form->EDFreq, Qt::Key_Home);
        QTest::keyClicks(Form->EDFreq, "57");
        QCOMPARE(Field->text(QAccessible::Value), QString("57"));
        QAccessibleTextInterface* Text = Field->textInterface();
        QVERIFY(Text);
        // The text interface must agree with the Value across the whole field.
        QCOMPARE(Text->text(0, Text->characterCount()), QString("57"));
        // The accessible cursor must match the widget's own cursor position.
        QCOMPARE(Text->cursorPosition(), Form->EDFreq->cursorPosition());
        // The port list's Value is the text of its current entry.
        QCOMPARE(Accessible(Form->CBPort)->text(QAccessible::Value), Form->CBPort->currentText());
    }

    // Pressing the collapse button through assistive technology is a press like the mouse's:
    // it takes the focus first, so the field's check runs and a refusal cancels the press.
    void pressingCollapseChecksTheFieldFirst_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("collapses");
        QTest::addColumn<int>("frequency");
        // Home, 3 and 5 overwrite 20 with 35; the field accepts it, so the press collapses the
        // area and Frequency becomes 35.
        QTest::newRow("both digits")
            << QList<int>{Qt::Key_Home, Qt::Key_3, Qt::Key_5} << true << 35;
        // Home and Delete empty the first position; the field refuses this, one error box appears,
        // settings stay open and Frequency stays 20.
        QTest::newRow("a position emptied")
            << QList<int>{Qt::Key_Home, Qt::Key_Delete} << false << 20;
    }
    void pressingCollapseChecksTheFieldFirst()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, collapses);
        QFETCH(int, frequency);
        Form->MnuSettings->Click();
        Slide();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->EDFreq));
        for (const int Key : keys)
            QTest::keyClick(Form->EDFreq, Qt::Key(Key));
        // Created before the press so that it sees any box the refusal raises.
        TBoxReader Boxes;

        QAccessibleActionInterface* Actions = Accessible(Form->BtnSobe)->actionInterface();
        QVERIFY(Actions);
        // The press goes through the accessible press action, not through a mouse event.
        Actions->doAction(QAccessibleActionInterface::pressAction());
        if (collapses) {
            // Checked at once: an accepted press collapses the area before doAction returns.
            QVERIFY(!SettingsOpen);
        } else {
            // The box is waited for rather than counted at once.
            QTRY_COMPARE_WITH_TIMEOUT(Boxes.Count, 1, Patience);
            QVERIFY(SettingsOpen);
            // After a refusal, the focus is back on the field.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->EDFreq));
        }
        // Only an accepted press changes Frequency.
        QCOMPARE(Frequency, frequency);
        // No box at all when the press goes through.
        QCOMPARE(Boxes.Count, collapses ? 0 : 1);
    }

    // A screen reader walks the row as it is seen, left to right, labels before their fields.
    void theSettingsRowReadsInOrder()
    {
        // Label5 and Bevel1 are left out; only these seven are checked, and in this relative
        // order.
        const QList<QObject*> Expected{Form->Label3, Form->CBPort, Form->Label4, Form->EDFreq,
                                       Form->Label6, Form->BtnOK,  Form->BtnSobe};
        QList<QObject*> Row;
        // The client area's accessible children are filtered to Expected's members, so other
        // widgets between them do not matter but any swap does.
        for (QObject* Object : ChildObjects(Accessible(Form->Client())))
            if (Expected.contains(Object))
                Row << Object;
        QCOMPARE(Row, Expected);
    }

    // Last: the About window, read from the top down, with OK its default button.
    void theAboutWindowReadsInOrderWithOKTheDefault()
    {
        // A local window, destroyed when the test returns.
        TFormAbout About;
        About.show();
        About.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&About));
        const QList<QObject*> Expected{About.Label7, About.Label2, About.Bevel1, About.Image1,
                                       About.Label3, About.Label6, About.Label1, About.Label5,
                                       About.Label4, About.Button1};
        // Unlike the settings row, the About window's client children must equal Expected exactly,
        // with nothing else in between.
        QCOMPARE(ChildObjects(Accessible(About.Client())), Expected);
        QCOMPARE(Accessible(About.Label4)->text(QAccessible::Name), About.Label4->Caption());
        QAccessibleInterface* Ok = Accessible(About.Button1);
        QCOMPARE(Ok->text(QAccessible::Name), QString("OK"));
        // OK is the default button, and it also holds the focus when the window opens.
        QVERIFY(Ok->state().defaultButton);
        QVERIFY(Ok->state().focused);
        // The logo is read as a picture that has a non-empty description.
        QCOMPARE(Accessible(About.Image1)->role(), QAccessible::Graphic);
        QVERIFY(!Accessible(About.Image1)->text(QAccessible::Description).isEmpty());
    }
};

// The application object is built before the test object, so the widgets and accessibility have a
// QApplication; qExec runs every test slot and returns non-zero when any test failed.
int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestAccessibility Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_accessibility.moc"
