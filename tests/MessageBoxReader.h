#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Reads every message box that comes up while it lives and closes it with OK, from inside the
// box's own event loop (a box shown by a handler blocks the test until it is dismissed).
class TBoxReader
{
public:
    TBoxReader()
    {
        QObject::connect(&Poll_, &QTimer::timeout, &Poll_, [this] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box || !Box->isVisible())
                return;
            ++Count;
            Text = Box->text();
            Texts << Text;
            if (auto* Label = Box->findChild<QLabel*>("qt_msgbox_label"))
                TextFont = Label->font();
            ButtonFont = Box->button(QMessageBox::Ok)->font();
            Box->button(QMessageBox::Ok)->click();
        });
        Poll_.start(PollInterval);
    }

    int Count = 0;
    QString Text;      // of the latest box
    QStringList Texts; // of every box, in order
    QFont TextFont;    // the latest box's message is drawn in
    QFont ButtonFont;  // and its OK button's caption

private:
    static constexpr int PollInterval = 5; // ms
    QTimer Poll_;
};
