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

TFormControl::TFormControl(QWidget* Parent)
    : TForm(Parent), Layout_(std::make_unique<Ui::TFormControl>())
{
    Load(*Layout_);

    // In the order the class declares them; menu entries are wrapped by the form.
    Panel1 = Layout_->Panel1;
    Panel2 = Layout_->Panel2;
    Btn_Y = Layout_->Btn_Y;
    Btn_A = Layout_->Btn_A;
    Btn_X = Layout_->Btn_X;
    Btn_B = Layout_->Btn_B;
    Btn_L = Layout_->Btn_L;
    Btn_R = Layout_->Btn_R;
    Panel3 = Layout_->Panel3;
    Left = Layout_->Left;
    Right = Layout_->Right;
    Up = Layout_->Up;
    Down = Layout_->Down;
    Start = Layout_->Start;
    Select = Layout_->Select;
    Label1 = Layout_->Label1;
    Label2 = Layout_->Label2;
    Menu = Layout_->Menu;
    Options1 = Item(Layout_->Options1);
    MnuSettings = Item(Layout_->MnuSettings);
    About1 = Item(Layout_->About1);
    About2 = Item(Layout_->About2);
    Label3 = Layout_->Label3;
    Label4 = Layout_->Label4;
    EDFreq = Layout_->EDFreq;
    Label5 = Layout_->Label5;
    Bevel1 = Layout_->Bevel1;
    Label6 = Layout_->Label6;
    BtnOK = Layout_->BtnOK;
    TimerSettings = Layout_->TimerSettings;
    CBPort = Layout_->CBPort;
    N1 = Item(Layout_->N1);
    Exit1 = Item(Layout_->Exit1);
    Image1 = Layout_->Image1;
    Bevel2 = Layout_->Bevel2;
    TimerJoy = Layout_->TimerJoy;
    BtnSobe = Layout_->BtnSobe;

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

TFormControl::~TFormControl() = default;

void TFormControl::FormCreate()
{
    ListKernelPorts();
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
