#include "about.h"
#include "Application.h"
#include "Bevel.h"
#include "Label.h"

#include <QFontMetrics>
#include <QTest>

// The About window's texts at the screen's density (the test runs at several): each caption,
// wrapped where its label wraps, fits its label as the label draws it; every label lies inside
// the client area, and one that starts on the bevel inside the bevel.
class TestAboutTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInfo("at %.0f dpi", QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    }

    void eachTextFitsItsLabel_data()
    {
        QTest::addColumn<QString>("Name");
        TFormAbout Form;
        for (const TLabel* Label : Form.Client()->findChildren<TLabel*>())
            QTest::newRow(qPrintable(Label->objectName())) << Label->objectName();
    }

    void eachTextFitsItsLabel()
    {
        QFETCH(QString, Name);
        TFormAbout Form;
        const auto* Label = Form.Client()->findChild<TLabel*>(Name);
        QVERIFY(Label);
        const QRect Rect = Label->geometry();
        const QFontMetrics Metrics(Label->font());
        const int Flags = Qt::AlignLeft | Qt::AlignTop | (Label->WordWrap() ? Qt::TextWordWrap : 0);
        const QRect Needed =
            Metrics.boundingRect(QRect(0, 0, Rect.width(), 100000), Flags, Label->Caption());
        const QString Where = QString("%1 needs %2x%3, has %4x%5 at %6,%7")
                                  .arg(Name)
                                  .arg(Needed.width())
                                  .arg(Needed.height())
                                  .arg(Rect.width())
                                  .arg(Rect.height())
                                  .arg(Rect.x())
                                  .arg(Rect.y());
        QVERIFY2(Needed.width() <= Rect.width() && Needed.height() <= Rect.height(),
                 qPrintable(Where));
        QVERIFY2(Form.Client()->rect().contains(Rect), qPrintable(Where));
        const QRect Bevel = Form.Bevel1->geometry();
        if (Bevel.contains(Rect.topLeft()))
            QVERIFY2(Bevel.contains(Rect),
                     qPrintable(Where + " beside a bevel " +
                                QString("%1 wide at %2").arg(Bevel.width()).arg(Bevel.x())));
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestAboutTexts Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_about_texts.moc"
