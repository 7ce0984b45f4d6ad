#include "padloom.h"

#include "about.h"
#include "Bevel.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "Image.h"
#include "Label.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "Panel.h"
#include "Timer.h"
#include "ui_padloom.h"

#include <array>

TPadState PadState;
std::int32_t Frequency = 20;
TFormControl* FormControl = nullptr;

namespace
{

// Which tile shows which button, in the order the pad reports them. The tiles' places in the
// window have nothing to do with it: pbB's tile sits in the face-button frame.
struct TTile {
    TPadButton Button;
    TPanel* TFormControl::*Panel;
};

constexpr std::array<TTile, PadButtonCount> Tiles{{
    {pbB, &TFormControl::Btn_B},
    {pbY, &TFormControl::Btn_Y},
    {pbSelect, &TFormControl::Select},
    {pbStart, &TFormControl::Start},
    {pbUp, &TFormControl::Up},
    {pbDown, &TFormControl::Down},
    {pbLeft, &TFormControl::Left},
    {pbRight, &TFormControl::Right},
    {pbA, &TFormControl::Btn_A},
    {pbX, &TFormControl::Btn_X},
    {pbL, &TFormControl::Btn_L},
    {pbR, &TFormControl::Btn_R},
}};

} // namespace

TFormControl::TFormControl(QWidget* Parent) : TForm(Parent)
{
    Load<Ui::TFormControl>();

    Panel1 = Find<TPanel>("Panel1");
    Panel2 = Find<TPanel>("Panel2");
    Btn_Y = Find<TPanel>("Btn_Y");
    Btn_A = Find<TPanel>("Btn_A");
    Btn_X = Find<TPanel>("Btn_X");
    Btn_B = Find<TPanel>("Btn_B");
    Btn_L = Find<TPanel>("Btn_L");
    Btn_R = Find<TPanel>("Btn_R");
    Panel3 = Find<TPanel>("Panel3");
    Left = Find<TPanel>("Left");
    Right = Find<TPanel>("Right");
    Up = Find<TPanel>("Up");
    Down = Find<TPanel>("Down");
    Start = Find<TPanel>("Start");
    Select = Find<TPanel>("Select");
    Label1 = Find<TLabel>("Label1");
    Label2 = Find<TLabel>("Label2");
    Menu = Find<TMainMenu>("Menu");
    Options1 = Find<TMenuItem>("Options1");
    MnuSettings = Find<TMenuItem>("MnuSettings");
    About1 = Find<TMenuItem>("About1");
    About2 = Find<TMenuItem>("About2");
    Label3 = Find<TLabel>("Label3");
    Label4 = Find<TLabel>("Label4");
    EDFreq = Find<TMaskEdit>("EDFreq");
    Label5 = Find<TLabel>("Label5");
    Bevel1 = Find<TBevel>("Bevel1");
    Label6 = Find<TLabel>("Label6");
    BtnOK = Find<TSpeedButton>("BtnOK");
    TimerSettings = Find<TTimer>("TimerSettings");
    CBPort = Find<TComboBox>("CBPort");
    N1 = Find<TMenuItem>("N1");
    Exit1 = Find<TMenuItem>("Exit1");
    Image1 = Find<TImage>("Image1");
    Bevel2 = Find<TBevel>("Bevel2");
    TimerJoy = Find<TTimer>("TimerJoy");
    BtnSobe = Find<TButton>("BtnSobe");

    Handle(MnuSettings, &TMenuItem::OnClick, &TFormControl::MnuSettingsClick);
    Handle(BtnOK, &TSpeedButton::clicked, &TFormControl::BtnOKClick);
    Handle(TimerSettings, &TTimer::OnTimer, &TFormControl::TimerSettingsTimer);
    Handle(About2, &TMenuItem::OnClick, &TFormControl::About2Click);
    Handle(Exit1, &TMenuItem::OnClick, &TFormControl::Exit1Click);
    Handle(this, &TForm::OnCreate, &TFormControl::FormCreate);
    Handle(TimerJoy, &TTimer::OnTimer, &TFormControl::TimerJoyTimer);
    Handle(BtnSobe, &TButton::clicked, &TFormControl::BtnSobeClick);

    Created();
}

void TFormControl::FormCreate()
{
    // The port shown agrees with the port polled at start (0x378, the first choice).
    CBPort->setItemIndex(0);
}

void TFormControl::TimerJoyTimer()
{
    PadState = ReadPadState();
    if (isVisible())
        ShowPadState();
}

void TFormControl::ShowPadState()
{
    if (!isVisible())
        return;
    // Writing a bevel repaints the tile even when the value is the same, so only tiles whose
    // button has changed are written; a tile that is neither raised nor lowered stays as it is.
    for (const TTile& Tile : Tiles) {
        TPanel* Panel = this->*Tile.Panel;
        const bool Pressed = PadState[Tile.Button] != 0;
        if (!Pressed && Panel->BevelOuter() == TPanel::bvLowered)
            Panel->SetBevelOuter(TPanel::bvRaised);
        else if (Pressed && Panel->BevelOuter() == TPanel::bvRaised)
            Panel->SetBevelOuter(TPanel::bvLowered);
    }
}

void TFormControl::Exit1Click()
{
    // Closing the main window ends the event loop and with it the program.
    close();
}

void TFormControl::About2Click()
{
    // The window is only ever closed, never answered: how it was closed does not matter.
    FormAbout->ShowModal();
}
