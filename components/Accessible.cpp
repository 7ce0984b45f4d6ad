#include "Accessible.h"

#include "AccessibleControls.h"
#include "AccessibleTree.h"
#include "Bevel.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "Image.h"
#include "Label.h"
#include "MaskEdit.h"
#include "Panel.h"

#include <QAccessible>
#include <QEvent>
#include <QHash>
#include <QMainWindow>

#include <algorithm>

namespace
{

// Tells assistive technology when a control of a client area comes into sight or leaves it as
// the window grows or shrinks (the settings row sliding in and out). It exists only once
// assistive technology has asked for the client area.
class TSightWatch : public QObject
{
public:
    static inline const QString Name = QStringLiteral("SightWatch");

    explicit TSightWatch(QWidget* Client) : QObject(Client), Client_(Client)
    {
        setObjectName(Name);
        for (QWidget* Control : ChildrenInReadingOrder(Client))
            OutOfSight_[Control] = OutOfSight(Control);
        Client->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == Client_ && Event->type() == QEvent::Resize && QAccessible::isActive())
            Update();
        return false;
    }

private:
    void Update()
    {
        for (QWidget* Control : ChildrenInReadingOrder(Client_)) {
            const bool Hidden = OutOfSight(Control);
            bool& Was = OutOfSight_[Control];
            if (Hidden == Was)
                continue;
            Was = Hidden;
            QAccessibleEvent Event(Control,
                                   Hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&Event);
        }
    }

    QWidget* Client_;
    QHash<QWidget*, bool> OutOfSight_;
};

// A window's client area lists its controls in reading order and reports those that come into
// sight or leave it; everything else about it is Qt's.
class TAccessibleClient : public TAccessibleControl
{
public:
    explicit TAccessibleClient(QWidget* Client) : TAccessibleControl(Client, QAccessible::Client)
    {
        if (!Client->findChild<QObject*>(TSightWatch::Name, Qt::FindDirectChildrenOnly))
            new TSightWatch(Client);
    }
};

bool IsClientArea(QObject* Object)
{
    auto* Window = qobject_cast<QMainWindow*>(Object->parent());
    return Window && Window->centralWidget() == Object;
}

QAccessibleInterface* ControlFactory(const QString& ClassName, QObject* Object)
{
    auto* Widget = qobject_cast<QWidget*>(Object);
    if (!Widget)
        return nullptr;
    if (ClassName == QLatin1String("TPanel"))
        return new TAccessiblePanel(static_cast<TPanel*>(Widget));
    if (ClassName == QLatin1String("TLabel"))
        return new TAccessibleLabel(Widget);
    if (ClassName == QLatin1String("TImage"))
        return new TAccessibleControl(Widget, QAccessible::Graphic);
    if (ClassName == QLatin1String("TBevel"))
        return new TAccessibleControl(Widget, QAccessible::Separator);
    if (ClassName == QLatin1String("TButton") || ClassName == QLatin1String("TSpeedButton"))
        return new TAccessibleButton(static_cast<QAbstractButton*>(Widget));
    if (ClassName == QLatin1String("TComboBox"))
        return new TAccessibleComboBox(static_cast<TComboBox*>(Widget));
    if (ClassName == QLatin1String("TMaskEdit"))
        return new TAccessibleMaskEdit(static_cast<TMaskEdit*>(Widget));
    if (ClassName == QLatin1String("QWidget") && IsClientArea(Widget))
        return new TAccessibleClient(Widget);
    return nullptr;
}

} // namespace

void InstallAccessibleControls()
{
    QAccessible::installFactory(ControlFactory);
}
