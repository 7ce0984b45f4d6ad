/*
 * Tests TButtonWindow driving a TButtonSource: key and mouse presses on the window change the
 * source's held mask, in which button n is bit 1 << n, and changes applied to the source directly
 * appear as tiles drawn pressed. A right click latches a button until the next right click.
 */
#include "ButtonWindow.h"

#include <QPushButton>
#include <QTest>

// The button window: keys and mouse hold buttons on the virtual pad, and the tiles show what
// is held from elsewhere.

namespace
{

// Finds a tile by its label; gives null when no button has that text, so callers check before use.
QPushButton* Tile(TButtonWindow& Window, const QString& Label)
{
    for (QPushButton* Button : Window.findChildren<QPushButton*>())
        if (Button->text() == Label)
            return Button;
    return nullptr;
}

} // namespace

class TestVpadWindow : public QObject
{
    Q_OBJECT

private slots:
    void keysHoldTheirButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("A") << int(Qt::Key_A) << int(pbA);
        QTest::newRow("Up") << int(Qt::Key_Up) << int(pbUp);
        QTest::newRow("Space is Select") << int(Qt::Key_Space) << int(pbSelect);
        QTest::newRow("keypad Enter is Start") << int(Qt::Key_Enter) << int(pbStart);
    }
    void keysHoldTheirButtons()
    {
        QFETCH(int, key);
        QFETCH(int, button);
        TButtonSource Buttons;
        TButtonWindow Window(Buttons);
        QTest::keyPress(&Window, Qt::Key(key));
        // Only the pressed button's bit may be set, e.g. pbA alone, and releasing the key clears
        // it again.
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << button));
        QTest::keyRelease(&Window, Qt::Key(key));
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }

    void mouseHoldsAndRightClickLatches()
    {
        TButtonSource Buttons;
        TButtonWindow Window(Buttons);
        QPushButton* B = Tile(Window, "B");
        QPushButton* L = Tile(Window, "L");
        QVERIFY(B && L);
        QTest::mousePress(B, Qt::LeftButton);
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << pbB));
        QTest::mouseRelease(B, Qt::LeftButton);
        QCOMPARE(Buttons.Held(), std::uint16_t{0});

        // A right press and release leaves L held and its tile down; the next right press is what
        // releases it.
        QTest::mousePress(L, Qt::RightButton);
        QTest::mouseRelease(L, Qt::RightButton);
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << pbL));
        QVERIFY(L->isDown());
        QTest::mousePress(L, Qt::RightButton);
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }

    void tilesShowButtonsHeldElsewhere()
    {
        TButtonSource Buttons;
        TButtonWindow Window(Buttons);
        Buttons.Apply({pbX, true});
        // The tile may update only after Apply returns, so the check polls rather than reading
        // once.
        QTRY_VERIFY(Tile(Window, "X")->isDown());
        // Applying AllButtons with false releases every button at once.
        Buttons.Apply({AllButtons, false});
        QTRY_VERIFY(!Tile(Window, "X")->isDown());
    }
};

QTEST_MAIN(TestVpadWindow)
#include "test_vpad_window.moc"
