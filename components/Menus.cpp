#include "Menus.h"

#include <QAction>

TMainMenu::TMainMenu(QWidget* Parent) : QMenuBar(Parent)
{
    // The platform's own global menu bar would take the menu out of the window.
    setNativeMenuBar(false);
}

TMenuItem::TMenuItem(QAction* Action, const QString& Name, QObject* Owner)
    : QObject(Owner), Action_(Action)
{
    setObjectName(Name);
    SetCaption(Action->text());
    connect(Action_, &QAction::triggered, this, &TMenuItem::OnClick);
}

QString TMenuItem::Caption() const
{
    return Action_->isSeparator() ? QStringLiteral("-") : Action_->text();
}

void TMenuItem::SetCaption(const QString& Caption)
{
    // A separator keeps no text: Qt would draw a separator's text beside its line.
    const bool Separator = Caption == QStringLiteral("-");
    Action_->setSeparator(Separator);
    Action_->setText(Separator ? QString() : Caption);
}

bool TMenuItem::Enabled() const
{
    return Action_->isEnabled();
}

void TMenuItem::SetEnabled(bool Enabled)
{
    Action_->setEnabled(Enabled);
}

bool TMenuItem::IsSeparator() const
{
    return Action_->isSeparator();
}

void TMenuItem::Click()
{
    Action_->trigger();
}
