#pragma once

#include <QWidget>

// An etched rule along the top of its box: a shadow line across the full width with a
// highlight line directly beneath. Nothing else of the box is drawn.
class TBevel : public QWidget
{
    Q_OBJECT

public:
    explicit TBevel(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
