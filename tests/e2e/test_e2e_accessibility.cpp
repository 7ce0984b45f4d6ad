#include "AtSpi.h"
#include "PadloomRun.h"

#include <QTest>

// The real program on the virtual pad, read from outside as a screen reader reads it: through
// the desktop's accessibility bus.

namespace
{

constexpr int Patience = 15000; // ms: the longest any condition may take to come true

} // namespace

class TestE2eAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
        QVERIFY2(Bus.Start(Error), qPrintable(Error));
    }

    void theTileOfAHeldButtonReadsPressed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tile");
        QTest::newRow("a letter") << "A"
                                  << "A";
        QTest::newRow("an arrow") << "Up"
                                  << "Up";
        QTest::newRow("no caption") << "Select"
                                    << "Select";
    }
    void theTileOfAHeldButtonReadsPressed()
    {
        QFETCH(QString, button);
        QFETCH(QString, tile);
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const TAtSpiReader Reader(Bus.Accessibility());
        std::optional<TAtSpiObject> Tile;
        QTRY_VERIFY2_WITH_TIMEOUT((Tile = Reader.Find("push button", tile)).has_value(),
                                  "the program offers no such tile", Patience);
        QVERIFY(Reader.HasState(*Tile, spiShowing));
        QVERIFY(!Reader.HasState(*Tile, spiPressed));

        QVERIFY(Run.Pad("press " + button));
        QTRY_VERIFY_WITH_TIMEOUT(Reader.HasState(*Tile, spiPressed), Patience);
        QVERIFY(Reader.HasState(*Tile, spiChecked));
        // The screen agrees: it is the same tile.
        QCOMPARE(Run.Tiles().Sunken.size(), 1u);
        QVERIFY(Run.Pad("release all"));
        QTRY_VERIFY_WITH_TIMEOUT(!Reader.HasState(*Tile, spiPressed), Patience);
    }

    // Below the pad and out of sight, the settings row is not read as showing.
    void theCollapsedSettingsAreNotShowing()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const TAtSpiReader Reader(Bus.Accessibility());
        std::optional<TAtSpiObject> Collapse;
        QTRY_VERIFY_WITH_TIMEOUT((Collapse = Reader.Find("push button", "Collapse settings")),
                                 Patience);
        const std::optional<TAtSpiObject> Port = Reader.Find("combo box", "Port:");
        QVERIFY(Port);
        for (const TAtSpiObject& Control : {*Collapse, *Port}) {
            QVERIFY(!Reader.HasState(Control, spiShowing));
            QVERIFY(!Reader.HasState(Control, spiVisible));
        }
    }

private:
    TVirtualScreen Screen;
    TDesktopBus Bus;
};

QTEST_GUILESS_MAIN(TestE2eAccessibility)
#include "test_e2e_accessibility.moc"
