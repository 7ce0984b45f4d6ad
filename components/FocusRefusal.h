#pragma once

#include <QPointer>
#include <QWidget>

// Set while a control has refused to give up the keyboard focus and has not yet finished
// telling the user why. A press on a control that takes the focus is dropped meanwhile: the
// focus never reached it, so it must not act.
class TFocusRefusal
{
public:
    static bool Pending() { return !Refuser_.isNull(); }
    static void Begin(QWidget* Refuser) { Refuser_ = Refuser; }
    static void End(QWidget* Refuser)
    {
        if (Refuser_ == Refuser)
            Refuser_ = nullptr;
    }

private:
    static inline QPointer<QWidget> Refuser_;
};
