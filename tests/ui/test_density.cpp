#include "MainWindowLayout.h"

#include "Application.h"
#include "DesignCheck.h"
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

    // How much the layout has grown, read off the client area's width.
    static double TextRatio(const TFormControl& Form)
    {
        return double(Form.Client()->width()) / DesignedClientWidth;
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

        const double Ratio = TextRatio(Form);
        // Text grows by about the density's ratio (1.2); Qt's own scaling would add to it.
        QVERIFY2(Ratio > 1.1 && Ratio < 1.35, qPrintable(QString::number(Ratio)));
        QVERIFY(Near(Form.Client()->height(), DesignedClientHeight, Ratio));

        // The controls' own fonts grow with them.
        QVERIFY(Near(Form.Label1->font().pixelSize(), 13, Ratio));
        QVERIFY(Near(Form.Label5->font().pixelSize(), 20, Ratio));
        QVERIFY(Near(Form.Up->font().pixelSize(), 15, Ratio));
        // A label fits its caption in its grown font.
        const QFontMetrics Metrics(Form.Label5->font());
        QCOMPARE(Form.Label5->width(), Metrics.horizontalAdvance(Form.Label5->Caption()));
    }

    void eachControlGrowsByTheSameRatio_data() { AddDesignedControlRows(DesignedControls); }
    void eachControlGrowsByTheSameRatio()
    {
        QFETCH(int, index);
        const TDesignedControl& Control = DesignedControls[index];
        TFormControl Form;
        const double Ratio = TextRatio(Form);
        auto* Widget = Form.findChild<QWidget*>(Control.Name);
        QVERIFY(Widget);
        const QRect Got = Widget->geometry();
        QVERIFY(Near(Got.x(), Control.Rect.x(), Ratio));
        QVERIFY(Near(Got.y(), Control.Rect.y(), Ratio));
        if (!Control.SizesItself) {
            QVERIFY(Near(Got.width(), Control.Rect.width(), Ratio));
            QVERIFY(Near(Got.height(), Control.Rect.height(), Ratio));
        }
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
