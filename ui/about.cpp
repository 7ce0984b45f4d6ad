#include "about.h"

#include "Bevel.h"
#include "Buttons.h"
#include "Image.h"
#include "Label.h"
#include "PadloomVersion.h"
#include "ui_about.h"

TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* Parent) : TForm(Parent), Layout_(std::make_unique<Ui::TFormAbout>())
{
    Load(*Layout_);

    Button1 = Layout_->Button1;
    Bevel1 = Layout_->Bevel1;
    Image1 = Layout_->Image1;
    Label2 = Layout_->Label2;
    Label3 = Layout_->Label3;
    Label4 = Layout_->Label4;
    Label5 = Layout_->Label5;
    Label6 = Layout_->Label6;
    Label7 = Layout_->Label7;
    Label1 = Layout_->Label1;

    // The version number has one home, the build's project version; the layout cannot carry it.
    Label2->SetCaption(QStringLiteral("v ") + QString::fromLatin1(PadloomVersion));

    Handle(Button1, &TButton::clicked, &TFormAbout::Button1Click);

    Created();
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::Button1Click()
{
    // The button has already set the result to OK; closing turns it into Cancel, which the
    // caller ignores anyway.
    close();
}
