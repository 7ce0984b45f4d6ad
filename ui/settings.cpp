#include "settings.h"

#include "Buttons.h"
#include "ComboBox.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "Pad.h"
#include "padloom.h"
#include "SysUtils.h"
#include "Timer.h"

bool SettingsOpen = false;
std::int32_t SavedHeight = 0;
std::int32_t TargetHeight = 0;
std::int32_t HeightGap = 0;
TPortList PortList = StandardPorts();
std::string PortListFolder = KernelPortFolder;

namespace
{

constexpr int MillisecondsPerSecond = 1000;

} // namespace

void TFormControl::ListKernelPorts()
{
    PortList = ListPorts(PortListFolder);
    // The three standard items come with the layout; the kernel's ports follow them.
    const auto Bases = PortList.Bases();
    for (std::size_t Index = PortChoices.size(); Index < Bases.size(); ++Index)
        CBPort->addItem(QString::fromStdString(PortName(Bases[Index])));
}

void TFormControl::MnuSettingsClick()
{
    if (SettingsOpen)
        return;
    BtnOK->setEnabled(true);
    BtnSobe->setEnabled(true);
    MnuSettings->SetEnabled(false);
    // What the window system said about an earlier way does not end this one.
    BeginOuterHeightChange();
    SavedHeight = OuterHeight();
    TargetHeight = OuterHeight() + (OuterHeight() * GrowPercent) / 100;
    TimerSettings->SetEnabled(true);
    SettingsOpen = true;
}

void TFormControl::ApplySettings()
{
    const int Choice = CBPort->itemIndex();
    if (Choice >= 0 && Choice < static_cast<int>(PortList.Bases().size()))
        PortBase = PortList.Bases()[Choice];
    Frequency = StrToInt(Trim(EDFreq->text()));
    TimerJoy->SetInterval(IntDiv(MillisecondsPerSecond, Frequency));
}

void TFormControl::BtnOKClick()
{
    ApplySettings();
}

void TFormControl::BtnSobeClick()
{
    // The collapse button takes the focus, so the field's check holds for it: also where the
    // window became active only with the press on the button.
    if (!EDFreq->CheckBeforeUse())
        return;
    MnuSettings->SetEnabled(true);
    ApplySettings();
    TargetHeight = SavedHeight;
    BeginOuterHeightChange();
    TimerSettings->SetEnabled(true);
    SettingsOpen = false;
    BtnOK->setEnabled(false);
    BtnSobe->setEnabled(false);
}

void TFormControl::TimerSettingsTimer()
{
    const std::int32_t Current = OuterHeight();
    // A window system that will not take a height asked for would keep the animation running
    // for ever: a step it answered with another height than asked ends the way where the
    // window is.
    if (TakeOuterHeightRefusal())
        TargetHeight = Current;
    if (Current > TargetHeight) {
        HeightGap = Current - TargetHeight;
        SetOuterHeight(HeightGap < AnimStep ? Current - HeightGap : Current - AnimStep);
    } else if (Current < TargetHeight) {
        HeightGap = TargetHeight - Current;
        SetOuterHeight(HeightGap < AnimStep ? Current + HeightGap : Current + AnimStep);
    } else {
        TimerSettings->SetEnabled(false);
        BtnOK->setEnabled(!TimerSettings->Enabled());
        // Collapsed, the area's controls are out of sight and the collapse button is
        // disabled: the focus it handed on to a hidden control leaves that control.
        KeepFocusInSight();
        return;
    }
}
