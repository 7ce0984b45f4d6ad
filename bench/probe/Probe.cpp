/*
 * Helpers for driving and measuring the main window from the probe: waiting in nested event loops,
 * setting the poll rate through the form, mapping pad buttons to tiles, reading memory and
 * processor time, and nearest-rank percentiles. TTileWatch counts paints of the tiles through an
 * event filter, and TTickWatch counts the poll timer's ticks and can keep their times.
 */
#include "Probe.h"

#include "MaskEdit.h"
#include "padloom.h"
#include "Panel.h"
#include "Timer.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

void Wait(int Milliseconds)
{
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

bool WaitForMainWindow()
{
    // Up to 500 tries 10 ms apart, about five seconds, before giving up.
    for (int Tries = 0; Tries < 500; ++Tries) {
        if (FormControl->isVisible() && FormControl->windowHandle() &&
            FormControl->windowHandle()->isExposed()) {
            Wait(300);
            return true;
        }
        Wait(10);
    }
    return false;
}

void SetRate(int Hertz)
{
    // Pads to two characters, so 5 becomes " 5".
    FormControl->EDFreq->setText(QString::number(Hertz).rightJustified(2, QChar(' ')));
    FormControl->BtnOKClick();
}

TPanel* TileOf(TPadButton Button)
{
    // Indexed by Button, so this order must follow the TPadButton values.
    TPanel* Tiles[PadButtonCount] = {FormControl->Btn_B, FormControl->Btn_Y, FormControl->Select,
                                     FormControl->Start, FormControl->Up,    FormControl->Down,
                                     FormControl->Left,  FormControl->Right, FormControl->Btn_A,
                                     FormControl->Btn_X, FormControl->Btn_L, FormControl->Btn_R};
    return Tiles[Button];
}

long ResidentKiB(pid_t Pid)
{
    std::ifstream Status(Pid ? "/proc/" + std::to_string(Pid) + "/status"
                             : std::string("/proc/self/status"));
    std::string Key;
    // Scans tokens until the "VmRSS:" key; the number after it is the value in KiB.
    while (Status >> Key) {
        if (Key == "VmRSS:") {
            long Value = 0;
            Status >> Value;
            return Value;
        }
    }
    return -1;
}

double ProcessorSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Seconds = [](const timeval& Time) { return Time.tv_sec + Time.tv_usec / 1e6; };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    // With 10 values, 0.9 gives rank 9, index 8; a Fraction of 0 gives rank 0, clamped to the
    // smallest value.
    const auto Rank = static_cast<std::size_t>(std::ceil(Fraction * Values.size()));
    return Values[std::clamp<std::size_t>(Rank, 1, Values.size()) - 1];
}

TTileWatch::TTileWatch()
{
    for (int Index = 0; Index < PadButtonCount; ++Index)
        TileOf(static_cast<TPadButton>(Index))->installEventFilter(this);
}

TTileWatch::~TTileWatch()
{
    for (int Index = 0; Index < PadButtonCount; ++Index)
        TileOf(static_cast<TPadButton>(Index))->removeEventFilter(this);
}

long TTileWatch::TotalPaints() const
{
    long Total = 0;
    for (long Count : Paints)
        Total += Count;
    return Total;
}

void TTileWatch::Clear()
{
    Paints.fill(0);
}

bool TTileWatch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Paint) {
        const auto Now = TProbeClock::now();
        // Each paint counts for the tile it was sent to and stamps that tile's last paint time.
        for (int Index = 0; Index < PadButtonCount; ++Index)
            if (Watched == TileOf(static_cast<TPadButton>(Index))) {
                ++Paints[Index];
                LastPaint[Index] = Now;
            }
    }
    return false;
}

TTickWatch::TTickWatch()
{
    // Connected after the window's own handler, so it runs once the tick's read is done.
    connect(FormControl->TimerJoy, &TTimer::OnTimer, this, [this] {
        ++Ticks;
        // Ticks are always counted; times pile up only while Keep is set.
        if (Keep)
            Times.push_back(TProbeClock::now());
    });
}
