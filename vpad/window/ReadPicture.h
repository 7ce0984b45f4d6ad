#pragma once

#include "PadButtons.h"
#include "ReadCapture.h"

#include <QWidget>

// The program's last read drawn as a logic analyser draws it: the latch, clock and data lines
// step by step, one step an access, with each sample point marked, the bit read there and the
// button it belongs to below. The same in words for screen readers: the twelve bits and the
// buttons they show pressed.
class TReadPictureView : public QWidget
{
public:
    explicit TReadPictureView(QWidget* Parent = nullptr);

    // Shows Picture unless it is the read already shown.
    void Show(const TReadPicture& Picture);
    const TReadPicture& Shown() const { return Picture_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "Bits B to R: 1 1 1 0 1 1 1 1 0 1 1 1 (0 is pressed); pressed: Start, A".
    static QString Describe(const TReadPicture& Picture);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int StepWidth() const;
    int LabelWidth() const;
    int RowHeight() const;

    TReadPicture Picture_;
};
