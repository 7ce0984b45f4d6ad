#include "about.h"
#include "Application.h"
#include "Bevel.h"
#include "Buttons.h"
#include "Image.h"
#include "Label.h"

#include <QFontMetrics>
#include <QScreen>
#include <QTest>

// The About window's texts at the density of the screen this run is given (CTest runs it at
// several): each label holds its whole text in its own font, and the labels keep to the window
// and out of each other's way.
class TestAboutTexts : public QObject
{
    Q_OBJECT

    // The room the caption needs at the label's width, in the label's own font.
    static QSize Needed(const TLabel& Label)
    {
        const QFontMetrics Metrics(Label.font());
        if (!Label.WordWrap())
            return {Metrics.horizontalAdvance(Label.Caption()), Metrics.height()};
        return Metrics
            .boundingRect(QRect(0, 0, Label.width(), 10000), Qt::TextWordWrap, Label.Caption())
            .size();
    }

    // Where the caption is drawn in the client area.
    static QRect TextRect(const TLabel& Label) { return {Label.pos(), Needed(Label)}; }

    static QString Describe(const QWidget& Widget) { return Describe(Widget, Widget.geometry()); }
    static QString Describe(const QWidget& Widget, const QRect& Rect)
    {
        return QString("%1 at %2,%3 %4x%5")
            .arg(Widget.objectName())
            .arg(Rect.x())
            .arg(Rect.y())
            .arg(Rect.width())
            .arg(Rect.height());
    }

private slots:
    void initTestCase()
    {
        qInfo("%d dots per inch", qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    }

    void eachLabelHoldsItsText_data()
    {
        QTest::addColumn<QString>("Name");
        TFormAbout Form;
        for (const TLabel* Label : Form.Client()->findChildren<TLabel*>())
            QTest::newRow(qPrintable(Label->objectName())) << Label->objectName();
    }
    void eachLabelHoldsItsText()
    {
        QFETCH(QString, Name);
        TFormAbout Form;
        const auto* Label = Form.Client()->findChild<TLabel*>(Name);
        QVERIFY(Label);
        QVERIFY(!Label->Caption().isEmpty());
        const QSize Room = Needed(*Label);
        const QString Seen =
            QString("%1 needs %2x%3").arg(Describe(*Label)).arg(Room.width()).arg(Room.height());
        QVERIFY2(Room.width() <= Label->width() && Room.height() <= Label->height(),
                 qPrintable(Seen));
        QVERIFY2(Form.Client()->rect().contains(Label->geometry()), qPrintable(Seen));
    }

    // No text lies over another, the icon or the button.
    void textsKeepOutOfEachOthersWay()
    {
        TFormAbout Form;
        const QList<TLabel*> Labels = Form.Client()->findChildren<TLabel*>();
        QList<QPair<const QWidget*, QRect>> Taken{{Form.Image1, Form.Image1->geometry()},
                                                  {Form.Button1, Form.Button1->geometry()}};
        for (const TLabel* Label : Labels)
            Taken.append({Label, TextRect(*Label)});
        for (const TLabel* Label : Labels)
            for (const auto& [Other, Rect] : Taken)
                if (Other != Label)
                    QVERIFY2(!TextRect(*Label).intersects(Rect),
                             qPrintable(Describe(*Label, TextRect(*Label)) + " over " +
                                        Describe(*Other, Rect)));
    }

    // The lines keep their order: the title beside the version above the rule, the authorship
    // and the contact lines under it, and the notices below them.
    void theLinesKeepTheirPlaces()
    {
        TFormAbout Form;
        const QRect Rule = Form.Bevel1->geometry();
        QVERIFY(TextRect(*Form.Label7).right() < Form.Label2->x());
        for (const TLabel* Above : {Form.Label7, Form.Label2})
            QVERIFY2(TextRect(*Above).bottom() <= Rule.top(), qPrintable(Describe(*Above)));
        QVERIFY2(Form.Label3->y() > Rule.top(), qPrintable(Describe(*Form.Label3)));
        const TLabel* Lines[] = {Form.Label3, Form.Label6, Form.Label1, Form.Label5, Form.Label4};
        for (int Line = 1; Line < int(std::size(Lines)); ++Line)
            QVERIFY2(TextRect(*Lines[Line - 1]).bottom() < Lines[Line]->y(),
                     qPrintable(Describe(*Lines[Line])));
        QVERIFY(TextRect(*Form.Label4).bottom() < Form.Button1->y());
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestAboutTexts Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_about_texts.moc"
