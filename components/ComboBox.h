#pragma once

#include <QComboBox>
#include <QStringList>

// A drop-down list: the user picks one of its items and cannot type a text of their own. The
// open list drops below the box, or rises above it where the screen has no room below.
// A press that arrives while another control refuses to give up the focus neither selects
// nor opens the list.
class TComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    // The selected item, -1 for none.
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
    // The height of one row of the open list, in pixels; 0 for the style's own.
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit TComboBox(QWidget* Parent = nullptr);

    QStringList items() const;
    // Replaces the list; the first item is selected, as when items are added one by one.
    void setItems(const QStringList& Items);

    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int Index) { setCurrentIndex(Index); }

    int itemHeight() const { return ItemHeight_; }
    void setItemHeight(int Height);

    void showPopup() override;

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    int ItemHeight_ = 0;
};
