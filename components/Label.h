#pragma once

#include <QString>
#include <QWidget>

// A line of text. With AutoSize (the default) the label takes the size of its caption in its
// font, keeping its top-left corner; with WordWrap it keeps its size and breaks the caption at
// word boundaries. The background is its parent's.
class TLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TLabel(QWidget* Parent = nullptr);

    const QString& Caption() const { return Caption_; }
    void SetCaption(const QString& Caption);

    bool AutoSize() const { return AutoSize_; }
    void SetAutoSize(bool AutoSize);

    bool WordWrap() const { return WordWrap_; }
    void SetWordWrap(bool WordWrap);

    // Re-fits an auto-sized label to its caption; the form calls it after moving the label.
    void AdjustBounds();

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QString Caption_;
    bool AutoSize_ = true;
    bool WordWrap_ = false;
};
