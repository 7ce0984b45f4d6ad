#pragma once

#include "LiveFigures.h"
#include "PadButtons.h"
#include "ParallelPorts.h"
#include "ReadCapture.h"

#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TReadPictureView;

// A small window of the virtual pad's own: the pad's twelve buttons, held with the mouse or a
// key or latched with a right click; the port the pad hangs on, which the user may change; and
// live figures of the program's reads. The buttons also show what a script or the command pipe
// holds.
class TButtonWindow : public QWidget
{
public:
    TButtonWindow(TButtonSource& Buttons, TParallelPorts& Ports, QWidget* Parent = nullptr);

    // Where the live figures come from; asked a few times a second on the window's thread.
    std::function<TRunFigures()> Figures;
    // The program's last read, drawn with the figures; asked on the window's thread.
    std::function<TReadPicture()> LastRead;
    // Called when the user closes the window: the program is to end.
    std::function<void()> OnClose;

    // How often the figures are brought up to date, in milliseconds.
    static constexpr int FiguresIntervalMs = 250;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    QWidget* MakePortRow();
    QWidget* MakeTiles();
    void ShowHeld();
    void ShowFigures();
    void ReleaseAll();

    TButtonSource& Buttons_;
    TParallelPorts& Ports_;
    std::array<QPushButton*, vpad::PadButtonCount> Tiles_{};
    std::uint16_t Latched_ = 0; // buttons latched here with a right click
    QComboBox* Port_ = nullptr;
    std::array<QLabel*, 5> FigureLines_{};
    QTimer* Refresh_;
    QTimer* FiguresTimer_;
    TReadPictureView* Picture_;
};
