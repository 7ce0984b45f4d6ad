#pragma once

#include "Application.h"

#include <QMainWindow>
#include <QString>

#include <stdexcept>

class QMenuBar;

// A window whose controls, positions, captions and fonts are data: a Qt Designer layout (.ui)
// whose top-level widget is a TForm with a QWidget named "Client" as its central widget and a
// TMainMenu, compiled by uic. A derived form calls Load with its layout class, then binds its
// members by name with Find, connects its handlers with Handle, and runs its creation handler.
//
// The layout gives geometry in pixels at DesignDensity. The layout's own settings are written
// as properties without setters (stdset="0") so that every control, ours or Qt's, can carry
// them:
//   FontName, FontHeight (pixels), FontColor on any control and on the form itself: the
//     control's own font; what it leaves out comes from its parent's font;
//   on the form: ClientWidth, ClientHeight, Position, BorderStyle, BorderIcons, Left, Top.
//
// On a screen of another density the form's default font is scaled by density / DesignDensity,
// then the controls' positions and sizes, their own fonts and the client size by the ratio of
// that font's text height to the text height of the same font at its designed size. The
// window's screen position is not scaled. Qt's own high-DPI scaling stays off (TApplication).
class TForm : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)

public:
    // Pixels per inch at which layouts are designed.
    static constexpr int DesignDensity = 120;

    // poDesigned: at Left, Top. poScreenCenter: centred on the screen when first shown.
    enum TPosition { poDesigned, poScreenCenter };
    Q_ENUM(TPosition)
    // bsSingle: a fixed single border with the chosen title-bar buttons. bsDialog: a fixed
    // dialog border with a close box only.
    enum TFormBorderStyle { bsSingle, bsDialog };
    Q_ENUM(TFormBorderStyle)
    enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };
    Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
    Q_FLAG(TBorderIcons)

    explicit TForm(QWidget* Parent = nullptr);

    // The area below the menu bar that holds the controls.
    QWidget* Client() const { return centralWidget(); }

    int ClientWidth() const { return ClientWidth_; }
    void SetClientWidth(int Width);
    int ClientHeight() const { return ClientHeight_; }
    void SetClientHeight(int Height);

    // The window's outer height: title bar, menu bar and borders included. Setting it keeps
    // the window's left, top and width.
    int Height() const;
    void SetHeight(int Height);

    TPosition Position() const { return Position_; }
    void SetPosition(TPosition Position) { Position_ = Position; }
    TFormBorderStyle BorderStyle() const { return BorderStyle_; }
    void SetBorderStyle(TFormBorderStyle Style);
    TBorderIcons BorderIcons() const { return BorderIcons_; }
    void SetBorderIcons(TBorderIcons Icons);
    int Left() const { return Left_; }
    void SetLeft(int Left) { Left_ = Left; }
    int Top() const { return Top_; }
    void SetTop(int Top) { Top_ = Top; }

    void setVisible(bool Visible) override;

protected:
    // Builds the form from its compiled layout, then applies fonts, density, border and size.
    template <class TLayout> void Load()
    {
        TLayout Layout;
        Layout.setupUi(this);
        Loaded();
    }

    // The layout's component of that name and class; a missing one is a fault of the program.
    template <class TComponent> TComponent* Find(const char* Name) const
    {
        auto* Found = findChild<TComponent*>(QString::fromLatin1(Name));
        if (!Found)
            throw std::logic_error(std::string("Layout has no component ") + Name);
        return Found;
    }

    // Connects an event to a handler of the form. The handler runs through the application's
    // error display: an error escaping it is shown and the program carries on.
    template <class TFormClass, class TSender, class TSignal>
    void Handle(TSender* Sender, TSignal Signal, void (TFormClass::*Handler)())
    {
        auto* Self = static_cast<TFormClass*>(this);
        connect(Sender, Signal, this, [Self, Handler] {
            TApplication::Instance()->Guard([Self, Handler] { (Self->*Handler)(); });
        });
    }

private:
    void Loaded();
    void WrapMenus();
    void ApplyFonts();
    void ScaleControls();
    void ApplyBorder();
    void ApplySize();
    int Scaled(int Value) const;

    int ClientWidth_ = 0;
    int ClientHeight_ = 0;
    TPosition Position_ = poDesigned;
    TFormBorderStyle BorderStyle_ = bsSingle;
    TBorderIcons BorderIcons_ = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    int Left_ = 0;
    int Top_ = 0;
    // Density ratio as text height at this density over text height as designed.
    int ScaleBy_ = 1;
    int ScaleFrom_ = 1;
    bool Placed_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TForm::TBorderIcons)
