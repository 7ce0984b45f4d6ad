#pragma once

#include <QMenuBar>
#include <QObject>
#include <QString>

class QAction;

// A form's main menu: the menu bar at the top of the window, above the client area.
class TMainMenu : public QMenuBar
{
    Q_OBJECT

public:
    explicit TMainMenu(QWidget* Parent = nullptr);
};

// One entry of a menu: a top-level entry of the main menu, an entry of a drop-down menu, or a
// separator (caption "-"). An '&' in the caption makes the next letter the entry's keyboard
// accelerator. Wraps the entry's QAction; OnClick fires when the user chooses the entry.
class TMenuItem : public QObject
{
    Q_OBJECT

public:
    // Named as the entry in the form's layout.
    TMenuItem(QAction* Action, const QString& Name, QObject* Owner);

    QString Caption() const;
    void SetCaption(const QString& Caption);

    bool Enabled() const;
    void SetEnabled(bool Enabled);

    bool IsSeparator() const;

    // Chooses the entry as the user would.
    void Click();

    QAction* Action() const { return Action_; }

signals:
    void OnClick();

private:
    QAction* Action_;
};
