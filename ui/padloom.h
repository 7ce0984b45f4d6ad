#pragma once

#include "Form.h"
#include "Pad.h"

#include <cstdint>
#include <memory>

class TBevel;
class TButton;
class TComboBox;
class TImage;
class TLabel;
class TMainMenu;
class TMaskEdit;
class TMenuItem;
class TPanel;
class TSpeedButton;
class TTimer;

namespace Ui
{
class TFormControl;
}

// The main window: the pad drawn as twelve tiles that sink while their button is held, kept
// up to date by the poll timer; the main menu; and, below the visible area, the settings row.
class TFormControl : public TForm
{
    Q_OBJECT

public:
    explicit TFormControl(QWidget* Parent = nullptr);
    ~TFormControl() override;

    // The components of the layout, bound from its compiled form when the window is created.
    TPanel* Panel1;
    TPanel* Panel2;
    TPanel* Btn_Y;
    TPanel* Btn_A;
    TPanel* Btn_X;
    TPanel* Btn_B;
    TPanel* Btn_L;
    TPanel* Btn_R;
    TPanel* Panel3;
    TPanel* Left;
    TPanel* Right;
    TPanel* Up;
    TPanel* Down;
    TPanel* Start;
    TPanel* Select;
    TLabel* Label1;
    TLabel* Label2;
    TMainMenu* Menu;
    TMenuItem* Options1;
    TMenuItem* MnuSettings;
    TMenuItem* About1;
    TMenuItem* About2;
    TLabel* Label3;
    TLabel* Label4;
    TMaskEdit* EDFreq;
    TLabel* Label5;
    TBevel* Bevel1;
    TLabel* Label6;
    TSpeedButton* BtnOK;
    TTimer* TimerSettings;
    TComboBox* CBPort;
    TMenuItem* N1;
    TMenuItem* Exit1;
    TImage* Image1;
    TBevel* Bevel2;
    TTimer* TimerJoy;
    TButton* BtnSobe;

    // Event handlers, connected to their events when the window is created.
    void MnuSettingsClick();
    void BtnOKClick();
    void TimerSettingsTimer();
    void About2Click();
    void Exit1Click();
    void FormCreate();
    void TimerJoyTimer();
    void BtnSobeClick();

private:
    void ShowPadState();
    // The steps Apply and collapse share: port, rate, poll interval.
    void ApplySettings();
    // Adds the ports the kernel lists to the Port list, after the three standard ones.
    void ListKernelPorts();

    std::unique_ptr<Ui::TFormControl> Layout_;
};

// The latest read of the pad; all released until the first poll.
extern TPadState PadState;

// The polling rate in hertz; the poll timer ticks every 1000 / Frequency ms.
extern std::int32_t Frequency;

// The main window, created at start-up by the program's entry.
extern TFormControl* FormControl;
