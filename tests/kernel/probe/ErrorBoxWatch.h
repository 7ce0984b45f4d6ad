#pragma once

#include <QObject>
#include <QStringList>

// Counts the error boxes the application's default error display puts on screen, with their
// texts, by watching every widget's show event.
class TErrorBoxWatch : public QObject
{
public:
    TErrorBoxWatch();
    const QStringList& Shown() const { return Shown_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QStringList Shown_;
};
