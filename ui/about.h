#pragma once

#include "Form.h"

#include <memory>

class TBevel;
class TButton;
class TImage;
class TLabel;

namespace Ui
{
class TFormAbout;
}

// The About window: the program's name, version, notices and icon. Created hidden at start-up
// and shown modally from Help > About...; closing it only hides it for the next time.
class TFormAbout : public TForm
{
    Q_OBJECT

public:
    explicit TFormAbout(QWidget* Parent = nullptr);
    ~TFormAbout() override;

    // The components of the layout, bound from its compiled form when the window is created.
    TButton* Button1;
    TBevel* Bevel1;
    TImage* Image1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label1;

    // Event handler, connected to its event when the window is created.
    void Button1Click();

private:
    std::unique_ptr<Ui::TFormAbout> Layout_;
};

// The About window, created at start-up by the program's entry.
extern TFormAbout* FormAbout;
