#include "PadloomRun.h"

#include <QTest>

// The real program on the virtual pad: the tiles follow the buttons, and the pad sees the
// protocol it expects.

namespace
{

constexpr int Patience = 15000; // ms: the longest any condition may take to come true

QString TileList(const std::set<QString>& Names)
{
    return QStringList(Names.begin(), Names.end()).join(' ');
}

} // namespace

class TestE2ePad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
    }

    void tilesFollowTheButtons_data()
    {
        QTest::addColumn<QStringList>("Buttons");
        QTest::addColumn<QStringList>("Sunken");
        for (const TTile& Tile : Tiles)
            QTest::newRow(Tile.Name) << QStringList{Tile.Button} << QStringList{Tile.Name};
        QTest::newRow("B, Y and Start together")
            << QStringList{"B", "Y", "Start"} << QStringList{"Btn_B", "Btn_Y", "Start"};
    }

    // Each button sinks its own tile and no other, whatever the tile's place in the drawing.
    void tilesFollowTheButtons()
    {
        QFETCH(QStringList, Buttons);
        QFETCH(QStringList, Sunken);
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        // The pad panel fills the client area as laid out; that places the tiles too.
        QCOMPARE(BevelAt(Run.GrabClient(), PadPanel), TBevel::Raised);
        QVERIFY2(Run.Tiles() == TTileReading{}, qPrintable(Describe(Run.Tiles())));

        for (const QString& Button : Buttons)
            QVERIFY(Run.Pad("press " + Button));
        const TTileReading Pressed{{Sunken.begin(), Sunken.end()}, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == Pressed, qPrintable(Describe(Run.Tiles())),
                                  Patience);
        QVERIFY(Run.Pad("release all"));
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == TTileReading{}, qPrintable(Describe(Run.Tiles())),
                                  Patience);
    }

    // At the start the program reads the pad twenty times a second on port 378, each read in
    // the exact sequence the pad expects.
    void protocolAtStart()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= 60, 4 * Patience);
        const QJsonObject Report = Run.Report();
        qInfo("at 20 Hz: %.1f reads/s, interval median %.1f ms, p90 %.1f ms",
              Report["readsPerSecond"].toDouble(), Report["intervalMedianMs"].toDouble(),
              Report["intervalP90Ms"].toDouble());
        QCOMPARE(Report["malformed"].toInteger(), 0);
        QCOMPARE(Report["outside"].toInteger(), 0);
        QCOMPARE(Report["readsPerPort"].toObject().keys(), QStringList{"0x378"});
        const QJsonObject First = Report["firstAccess"].toObject();
        QCOMPARE(First["write"].toBool(), true);
        QCOMPARE(First["port"].toInt(), 0x378);
        QCOMPARE(First["value"].toInt(), 2);
        const double Rate = Report["readsPerSecond"].toDouble();
        QVERIFY2(Rate >= 15 && Rate <= 25, qPrintable(QString::number(Rate) + " reads/s"));
    }

    // The About window is modal, but the poll goes on behind it: the tiles it leaves in view
    // keep following the pad.
    void aboutWindowLeavesTheTilesLive()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        QVERIFY(Run.Keys({"alt+h", "a"}));
        QTRY_COMPARE_WITH_TIMEOUT(Screen.X().TopLevelsNamed("About Padloom").size(), 1u, Patience);
        const QRect About =
            Screen.X().TopLevelsNamed("About Padloom").front().Rect.translated(-Run.ClientOrigin());

        std::set<QString> InView;
        for (const TTile& Tile : Tiles)
            if (!Tile.Rect.intersects(About)) {
                InView.insert(Tile.Name);
                QVERIFY(Run.Pad(QString("press ") + Tile.Button));
            }
        QVERIFY2(!InView.empty(), "the About window covers every tile");
        const auto SunkenInView = [&] {
            std::set<QString> Sunken;
            const QImage Client = Run.GrabClient();
            for (const TTile& Tile : Tiles)
                if (InView.count(Tile.Name) && BevelAt(Client, Tile.Rect) == TBevel::Lowered)
                    Sunken.insert(Tile.Name);
            return Sunken;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(SunkenInView() == InView, qPrintable(TileList(SunkenInView())),
                                  Patience);
        QVERIFY(Run.Pad("release all"));
        QTRY_VERIFY2_WITH_TIMEOUT(SunkenInView().empty(), qPrintable(TileList(SunkenInView())),
                                  Patience);

        // Its OK button has the focus: Enter closes it.
        QVERIFY(Run.Keys(Screen.X().TopLevelsNamed("About Padloom").front().Id, {"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(Screen.X().TopLevelsNamed("About Padloom").empty(), Patience);
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2ePad)
#include "test_e2e_pad.moc"
