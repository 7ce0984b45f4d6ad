#include "Accessible.h"

#include "AccessibleControls.h"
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
#include <QMenu>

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

void NotifyPressedChanged(QWidget* Tile)
{
    QAccessible::State Changed;
    Changed.pressed = true;
    Changed.checked = true;
    QAccessibleStateChangeEvent Event(Tile, Changed);
    QAccessible::updateAccessibility(&Event);
}

bool OutOfSight(const QWidget* Control)
{
    QRect Area = Control->rect();
    for (const QWidget* Widget = Control; !Widget->isWindow(); Widget = Widget->parentWidget()) {
        Area.translate(Widget->pos());
        Area &= Widget->parentWidget()->rect();
        if (Area.isEmpty())
            return true;
    }
    return false;
}

QList<QWidget*> ChildrenInReadingOrder(const QWidget* Parent)
{
    QList<QWidget*> Children;
    for (QObject* Object : Parent->children()) {
        auto* Widget = qobject_cast<QWidget*>(Object);
        if (Widget && !Widget->isWindow() && !Widget->isHidden() && !qobject_cast<QMenu*>(Widget))
            Children << Widget;
    }
    const auto ByTopThenLeft = [](const QWidget* A, const QWidget* B) {
        return std::pair(A->y(), A->x()) < std::pair(B->y(), B->x());
    };
    std::stable_sort(Children.begin(), Children.end(), ByTopThenLeft);
    // A row is every control whose top lies above the middle of the row's first control; rows
    // read left to right.
    for (auto RowStart = Children.begin(); RowStart != Children.end();) {
        const int Middle = (*RowStart)->geometry().center().y();
        auto RowEnd = std::find_if(RowStart, Children.end(),
                                   [Middle](const QWidget* W) { return W->y() > Middle; });
        std::stable_sort(RowStart, RowEnd,
                         [](const QWidget* A, const QWidget* B) { return A->x() < B->x(); });
        RowStart = RowEnd;
    }
    return Children;
}

TLabel* LabelOf(const QWidget* Control)
{
    const QWidget* Parent = Control->parentWidget();
    if (!Parent || Control->objectName().isEmpty())
        return nullptr;
    for (TLabel* Label : Parent->findChildren<TLabel*>(Qt::FindDirectChildrenOnly))
        if (Label->property("FocusControl").toString() == Control->objectName())
            return Label;
    return nullptr;
}

QWidget* FocusControlOf(const TLabel* Label)
{
    const QString Name = Label->property("FocusControl").toString();
    const QWidget* Parent = Label->parentWidget();
    if (Name.isEmpty() || !Parent)
        return nullptr;
    return Parent->findChild<QWidget*>(Name, Qt::FindDirectChildrenOnly);
}

QString WithoutAccelerators(const QString& Caption)
{
    QString Plain;
    Plain.reserve(Caption.size());
    for (qsizetype Index = 0; Index < Caption.size(); ++Index) {
        if (Caption[Index] == QLatin1Char('&') && Index + 1 < Caption.size())
            ++Index;
        Plain += Caption[Index];
    }
    return Plain;
}
