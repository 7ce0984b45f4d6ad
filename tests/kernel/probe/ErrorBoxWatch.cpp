/*
 * Records the text of each message box as it is shown, through an application-wide event filter.
 */
#include "ErrorBoxWatch.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

TErrorBoxWatch::TErrorBoxWatch()
{
    qApp->installEventFilter(this);
}

bool TErrorBoxWatch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Show)
        if (auto* Box = qobject_cast<QMessageBox*>(Watched))
            Shown_ << Box->text();
    // Returning false lets every event still reach its target.
    return false;
}
