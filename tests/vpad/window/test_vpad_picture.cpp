#include "ButtonWindow.h"
#include "ReadPicture.h"

#include <QAccessible>
#include <QTest>

// The pad window's picture of the last read, fed by the capture of the wire as a program
// drives the virtual port. Run at 96 and at 120 dpi.

using namespace vpad;

namespace
{

// The capture of one read the way the cable wants it, with Held on the pad.
TReadPicture CapturedRead(std::uint16_t Held, int Pulses = PadButtonCount)
{
    TParallelPorts Ports;
    Ports.SetButtons(Held);
    TReadCapture Capture;
    const auto Access = [&](bool Write, std::uint16_t Port, std::uint8_t Value) {
        if (Write)
            Ports.Write(Port, Value);
        Capture.Add({TClock::now(), 0x378, Ports.Read(0x378), Ports.Read(0x379), !Write});
    };
    for (int Read = 0; Read < 2; ++Read) {
        Access(true, 0x378, 0x02);
        for (int Pulse = 0; Pulse < Pulses; ++Pulse) {
            Access(true, 0x378, 0x01);
            Access(false, 0x379, 0);
            Access(true, 0x378, 0x00);
        }
        Pulses = PadButtonCount;
    }
    return Capture.Last();
}

// The ink of Image's rows Top to Bottom (exclusive) as runs of columns, runs closer than Gap
// pixels counted as one: one run a label where the labels stand clear of each other.
int InkRuns(const QImage& Image, int Top, int Bottom, int Gap)
{
    const QRgb Background = Image.pixel(Image.width() - 1, Image.height() - 1);
    int Runs = 0, LastInk = -Gap - 1;
    for (int X = 0; X < Image.width(); ++X) {
        bool Ink = false;
        for (int Y = Top; Y < Bottom && !Ink; ++Y)
            Ink = Image.pixel(X, Y) != Background;
        if (!Ink)
            continue;
        if (X - LastInk > Gap)
            ++Runs;
        LastInk = X;
    }
    return Runs;
}

// The rows of Image with ink, as bands from the bottom up: {top, bottom} each.
QList<QPair<int, int>> InkBands(const QImage& Image)
{
    const QRgb Background = Image.pixel(Image.width() - 1, Image.height() - 1);
    QList<QPair<int, int>> Bands;
    int Bottom = -1;
    for (int Y = Image.height() - 1; Y >= 0; --Y) {
        bool Ink = false;
        for (int X = 0; X < Image.width() && !Ink; ++X)
            Ink = Image.pixel(X, Y) != Background;
        if (Ink && Bottom < 0)
            Bottom = Y + 1;
        if (!Ink && Bottom >= 0) {
            Bands.append({Y + 1, Bottom});
            Bottom = -1;
        }
    }
    return Bands;
}

} // namespace

class TestVpadPicture : public QObject
{
    Q_OBJECT

private slots:
    void describedInWords_data()
    {
        QTest::addColumn<int>("Held");
        QTest::addColumn<QString>("Text");
        QTest::newRow("nothing") << 0
                                 << "12 bits, B first: 1 1 1 1 1 1 1 1 1 1 1 1 (0 is pressed); "
                                    "pressed: none";
        QTest::newRow("Start and A") << ((1 << pbStart) | (1 << pbA))
                                     << "12 bits, B first: 1 1 1 0 1 1 1 1 0 1 1 1 (0 is "
                                        "pressed); pressed: Start, A";
        QTest::newRow("B and R") << ((1 << pbB) | (1 << pbR))
                                 << "12 bits, B first: 0 1 1 1 1 1 1 1 1 1 1 0 (0 is pressed); "
                                    "pressed: B, R";
    }

    void describedInWords()
    {
        QFETCH(int, Held);
        QFETCH(QString, Text);
        QCOMPARE(TReadPictureView::Describe(CapturedRead(static_cast<std::uint16_t>(Held))), Text);
    }

    void aShortReadSaysSo()
    {
        TParallelPorts Ports;
        TReadCapture Capture;
        Capture.Add({{}, 0x378, 0x02, 0x7F, false});
        for (int Pulse = 0; Pulse < 11; ++Pulse) {
            Capture.Add({{}, 0x378, 0x01, 0x7F, false});
            Capture.Add({{}, 0x378, 0x01, 0x7F, true});
            Capture.Add({{}, 0x378, 0x00, 0x7F, false});
        }
        Capture.Add({{}, 0x378, 0x02, 0x7F, false});
        QVERIFY(TReadPictureView::Describe(Capture.Last()).startsWith("11 bits, B first: "));
        QCOMPARE(TReadPictureView::Describe({}), QString("No read yet"));
    }

    // Under the lines, the twelve bits and the twelve button names each stand clear of their
    // neighbours in their row, a character's width apart at least, at the screen's density.
    void bitsAndNamesStandApart()
    {
        TReadPictureView Picture;
        Picture.Show(CapturedRead((1 << pbSelect) | (1 << pbStart)));
        Picture.resize(Picture.sizeHint());
        const QImage Image = Picture.grab().toImage();
        const QList<QPair<int, int>> Bands = InkBands(Image);
        QVERIFY(Bands.size() >= 3);
        // The names stand in two rows, every other one lower; the bits above them in one.
        const int Gap = Picture.fontMetrics().averageCharWidth();
        QCOMPARE(InkRuns(Image, Bands[0].first, Bands[0].second, Gap), PadButtonCount / 2);
        QCOMPARE(InkRuns(Image, Bands[1].first, Bands[1].second, Gap), PadButtonCount / 2);
        QCOMPARE(InkRuns(Image, Bands[2].first, Bands[2].second, Gap), PadButtonCount);
        // Nothing is cut off at the right.
        QVERIFY(InkRuns(Image, 0, Image.height(), 0) > 0);
        for (int Y = 0; Y < Image.height(); ++Y)
            QCOMPARE(Image.pixel(Image.width() - 1, Y), Image.pixel(Image.width() - 1, 0));
    }

    // The window draws the read it is given with its figures, whole, and tells a screen
    // reader what it shows.
    void theWindowShowsTheLastRead()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        const TReadPicture Read = CapturedRead(1 << pbA);
        Window.LastRead = [&] { return Read; };
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        auto* Picture = Window.findChild<TReadPictureView*>();
        QVERIFY(Picture);
        QTRY_COMPARE_WITH_TIMEOUT(Picture->Shown(), Read, 5000);
        QVERIFY(Picture->isVisible());
        QVERIFY(Picture->width() >= Picture->sizeHint().width());
        QVERIFY2(Picture->height() >= Picture->sizeHint().height(),
                 qPrintable(QString("%1 < %2, window %3")
                                .arg(Picture->height())
                                .arg(Picture->sizeHint().height())
                                .arg(Window.height())));
        QVERIFY(Window.rect().contains(QRect(Picture->mapTo(&Window, QPoint()), Picture->size())));
        QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(Picture);
        QVERIFY(Accessible);
        QCOMPARE(Accessible->text(QAccessible::Name), QString("Last read"));
        QVERIFY(Accessible->text(QAccessible::Description).endsWith("pressed: A"));
    }
};

QTEST_MAIN(TestVpadPicture)
#include "test_vpad_picture.moc"
