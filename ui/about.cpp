#include "about.h"

#include "Bevel.h"
#include "Buttons.h"
#include "Image.h"
#include "Label.h"
#include "PadloomVersion.h"
#include "ui_about.h"

TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* Parent) : TForm(Parent)
{
    Load<Ui::TFormAbout>();

    Button1 = Find<TButton>("Button1");
    Bevel1 = Find<TBevel>("Bevel1");
    Image1 = Find<TImage>("Image1");
    Label2 = Find<TLabel>("Label2");
    Label3 = Find<TLabel>("Label3");
    Label4 = Find<TLabel>("Label4");
    Label5 = Find<TLabel>("Label5");
    Label6 = Find<TLabel>("Label6");
    Label7 = Find<TLabel>("Label7");
    Label1 = Find<TLabel>("Label1");

    // The version number has one home, the build's project version; the layout cannot carry it.
    Label2->SetCaption(QStringLiteral("v ") + QString::fromLatin1(PadloomVersion));

    Handle(Button1, &TButton::clicked, &TFormAbout::Button1Click);

    Created();
}

void TFormAbout::Button1Click()
{
    // The button has already set the result to OK; closing turns it into Cancel, which the
    // caller ignores anyway.
    close();
}
