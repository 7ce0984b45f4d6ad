#pragma once

#include <QLabel>
#include <QString>

// A line of text. With AutoSize (the default) the label takes the size of its caption in its
// font, keeping its top-left corner; with WordWrap it keeps its size and breaks the caption at
// word boundaries. The background is its parent's. FocusControl names the sibling control the
// label is for: once the form has bound it, that control is the label's buddy, which is what
// names the control to assistive technology.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(QString FocusControl READ FocusControl WRITE SetFocusControl)

public:
    explicit TLabel(QWidget* Parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Caption);

    bool AutoSize() const { return AutoSize_; }
    void SetAutoSize(bool AutoSize);

    bool WordWrap() const { return WordWrap_; }
    void SetWordWrap(bool WordWrap);

    const QString& FocusControl() const { return FocusControl_; }
    void SetFocusControl(const QString& Name);

    // Re-fits an auto-sized label to its caption; the form calls it after moving the label.
    void AdjustBounds();

    // Makes the sibling FocusControl names the label's buddy; the form calls it once all its
    // controls exist.
    void BindFocusControl();

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    bool AutoSize_ = true;
    bool WordWrap_ = false;
    QString FocusControl_;
};
