#include "MainWindowLayout.h"

#include "Application.h"
#include "Label.h"
#include "padloom.h"
#include "Panel.h"
#include "PopUpFonts.h"

#include <QScreen>
#include <QTest>

#include <cmath>

// The main window on a 144 pixels-per-inch screen: everything grows by the same ratio, once.
class TestDensity : public QObject
{
    Q_OBJECT

    // Within a pixel of Designed × Ratio: each value is rounded on its own.
    static bool Near(int Got, int Designed, double Ratio)
    {
        return std::abs(Got - Designed * Ratio) <= 1.0;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 144);
    }

    void theDefaultFontFollowsTheDensityAndTheLayoutItsTextHeight()
    {
        TFormControl Form;
        // 13 pixels × 144 / 120 = 15.6.
        QCOMPARE(Form.font().pixelSize(), 16);

        const double Ratio = double(Form.Client()->width()) / DesignedClientWidth;
        // Text grows by about the density's ratio (1.2); Qt's own scaling would add to it.
        QVERIFY2(Ratio > 1.1 && Ratio < 1.35, qPrintable(QString::number(Ratio)));
        QVERIFY(Near(Form.Client()->height(), DesignedClientHeight, Ratio));

        for (const auto& Control : DesignedControls) {
            auto* Widget = Form.findChild<QWidget*>(Control.Name);
            QVERIFY2(Widget, Control.Name);
            const QRect Got = Widget->geometry();
            QVERIFY2(Near(Got.x(), Control.Rect.x(), Ratio) &&
                         Near(Got.y(), Control.Rect.y(), Ratio),
                     Control.Name);
            if (!Control.SizesItself)
                QVERIFY2(Near(Got.width(), Control.Rect.width(), Ratio) &&
                             Near(Got.height(), Control.Rect.height(), Ratio),
                         Control.Name);
        }
        // The controls' own fonts grow with them.
        QVERIFY(Near(Form.Label1->font().pixelSize(), 13, Ratio));
        QVERIFY(Near(Form.Label5->font().pixelSize(), 20, Ratio));
        QVERIFY(Near(Form.Up->font().pixelSize(), 15, Ratio));
        // A label fits its caption in its grown font.
        const QFontMetrics Metrics(Form.Label5->font());
        QCOMPARE(Form.Label5->width(), Metrics.horizontalAdvance(Form.Label5->Caption()));
    }

    // The menus and the error box follow the window's font to the new density.
    void popUpsUseTheWindowsScaledFont()
    {
        TFormControl Form;
        Form.show();
        QVERIFY(QTest::qWaitForWindowActive(&Form));
        std::vector<TPopUpFont> Fonts;
        ReadPopUpFonts(Form, Fonts);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!Fonts.empty());
        const QString Face = QFontInfo(Form.font()).family();
        for (const TPopUpFont& Font : Fonts)
            QVERIFY2(Font.Family == Face && Font.PixelSize == 16,
                     qPrintable(Font.Name + ": " + Font.Family + ", " +
                                QString::number(Font.PixelSize) + " px"));
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestDensity Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_density.moc"
