#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Reads every message box that comes up while it lives and, unless told to leave them open,
// closes it with OK from inside the box's own event loop: a box shown by a handler blocks the
// test until it is dismissed.
class TBoxReader : public QObject
{
public:
    TBoxReader() { qApp->installEventFilter(this); }
    ~TBoxReader() override { qApp->removeEventFilter(this); }

    // Leaves the boxes up, for the test to close with CloseOpenBox.
    bool LeaveOpen = false;

    int Count = 0;
    // Of the latest box.
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QFont TextFont;   // the message is drawn in
    QFont ButtonFont; // the OK button's caption is drawn in
    // Of every box, in order.
    QStringList Texts;

    static QMessageBox* OpenBox()
    {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    }
    static void CloseOpenBox()
    {
        if (QMessageBox* Box = OpenBox())
            Close(Box);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::Show)
            return false;
        auto* Box = qobject_cast<QMessageBox*>(Watched);
        if (!Box)
            return false;
        ++Count;
        Title = Box->windowTitle();
        Text = Box->text();
        Icon = Box->icon();
        Buttons = Box->standardButtons();
        if (auto* Label = Box->findChild<QLabel*>("qt_msgbox_label"))
            TextFont = Label->font();
        if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
            ButtonFont = Ok->font();
        Texts << Text;
        if (!LeaveOpen)
            QTimer::singleShot(0, Box, [Box] { Close(Box); });
        return false;
    }

private:
    static void Close(QMessageBox* Box)
    {
        if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
            Ok->click();
        else
            Box->reject();
    }
};
