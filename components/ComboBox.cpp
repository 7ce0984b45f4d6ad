#include "ComboBox.h"

#include "FocusRefusal.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyledItemDelegate>

namespace
{

// Gives every row of the open list the combo box's item height.
class TFixedHeightDelegate : public QStyledItemDelegate
{
public:
    TFixedHeightDelegate(int Height, QObject* Parent) : QStyledItemDelegate(Parent), Height_(Height)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        Size.setHeight(Height_);
        return Size;
    }

private:
    int Height_;
};

} // namespace

TComboBox::TComboBox(QWidget* Parent) : QComboBox(Parent)
{
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
}

QStringList TComboBox::items() const
{
    QStringList Items;
    for (int I = 0; I < count(); ++I)
        Items << itemText(I);
    return Items;
}

void TComboBox::setItems(const QStringList& Items)
{
    clear();
    addItems(Items);
}

void TComboBox::setItemHeight(int Height)
{
    ItemHeight_ = Height;
    QAbstractItemDelegate* Old = itemDelegate();
    if (Height > 0)
        setItemDelegate(new TFixedHeightDelegate(Height, this));
    else
        setItemDelegate(new QStyledItemDelegate(this));
    // The combo box does not own its delegates; only the ones made here are ours to free.
    if (Old && Old->parent() == this)
        delete Old;
}

void TComboBox::mousePressEvent(QMouseEvent* Event)
{
    if (TFocusRefusal::Pending()) {
        Event->accept();
        return;
    }
    QComboBox::mousePressEvent(Event);
}

void TComboBox::showPopup()
{
    // Some styles open the list over the box, the current item on top of it.
    QComboBox::showPopup();
    QWidget* List = view()->window();
    if (List == window())
        return;
    const QRect Screen = screen()->availableGeometry();
    const QPoint Below = mapToGlobal(QPoint(0, height()));
    const int Top = Below.y() + List->height() <= Screen.bottom() + 1
                        ? Below.y()
                        : mapToGlobal(QPoint(0, 0)).y() - List->height();
    const QPoint Place(Below.x(), Top);
    if (List->pos() == Place)
        return;
    List->move(Place);
    // Where a popup is placed only as it is mapped (Wayland), the move counts from the next
    // mapping.
    if (QGuiApplication::platformName().startsWith("wayland")) {
        List->hide();
        List->show();
    }
}
