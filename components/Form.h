#pragma once

#include "Application.h"
#include "HeightAnswers.h"
#include "Timer.h"

#include <QMainWindow>
#include <QRect>
#include <QString>

#include <optional>

#include <utility>

class QAction;
class QEventLoop;
class QMenu;
class QMenuBar;
class TMenuItem;

// A window whose controls, positions, captions and fonts are data: a Qt Designer layout (.ui)
// whose top-level widget is a TForm with a QWidget named "Client" as its central widget and a
// TMainMenu, compiled by uic. A derived form keeps uic's Ui struct, calls Load with it, binds its
// members from the struct's (so the compiler checks every name), connects its handlers with
// Handle, and runs its creation handler.
//
// The layout gives geometry in pixels at DesignDensity. The layout's own settings are written
// as properties without setters (stdset="0") so that every control, ours or Qt's, can carry
// them:
//   FontName, FontHeight (pixels), FontColor on any control and on the form itself: the
//     control's own font; what it leaves out comes from its parent's font;
//   on the form: ClientWidth, ClientHeight, Position, BorderStyle, BorderIcons, DesignedLeft,
//     DesignedTop.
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
    Q_PROPERTY(int DesignedLeft READ DesignedLeft WRITE SetDesignedLeft)
    Q_PROPERTY(int DesignedTop READ DesignedTop WRITE SetDesignedTop)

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
    // The outcome of a modal display. A button of the layout with a ModalResult property (not
    // mrNone) sets the form's result to it when pressed, before the button's click handler runs.
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };
    Q_ENUM(TModalResult)

    explicit TForm(QWidget* Parent = nullptr);

    // The area below the menu bar that holds the controls.
    QWidget* Client() const { return centralWidget(); }

    int ClientWidth() const { return ClientWidth_; }
    void SetClientWidth(int Width);
    int ClientHeight() const { return ClientHeight_; }
    void SetClientHeight(int Height);

    // The window's outer height: title bar, menu bar and borders included, where Qt's height()
    // is the inner one. Setting it keeps the window's left, top and width.
    int OuterHeight() const;
    void SetOuterHeight(int Height);
    // The window system answers a height set on a shown window in its own time, and may keep
    // the window as it was or give it another height. True once it has answered a height set
    // with a height other than the one asked for; taking it clears it.
    bool TakeOuterHeightRefusal();
    // A change of the outer height made in steps begins: what the window system said about an
    // earlier one is forgotten, and the frame is read as the first change begins and kept while
    // the window stays shown. A window manager may resize the window before its frame (Weston's
    // does, in two steps), and a frame read between the two, during a change or just after one,
    // is off by the step.
    void BeginOuterHeightChange();

    // A control with the focus that the window's height now leaves out of sight loses it, the
    // window keeping the keyboard: a hidden field would take the keys typed and blink its caret
    // unseen.
    void KeepFocusInSight();

    TPosition Position() const { return Position_; }
    void SetPosition(TPosition Position) { Position_ = Position; }
    TFormBorderStyle BorderStyle() const { return BorderStyle_; }
    void SetBorderStyle(TFormBorderStyle Style);
    TBorderIcons BorderIcons() const { return BorderIcons_; }
    void SetBorderIcons(TBorderIcons Icons);
    // The screen position for poDesigned, in screen pixels; Qt's pos() is where the window is.
    int DesignedLeft() const { return Left_; }
    void SetDesignedLeft(int Left) { Left_ = Left; }
    int DesignedTop() const { return Top_; }
    void SetDesignedTop(int Top) { Top_ = Top; }

    void setVisible(bool Visible) override;

    // Shows the form and runs a nested event loop until its modal result is set or it is closed
    // or hidden; every other window takes no input meanwhile, but timers keep firing. Closing a
    // modally shown form sets its result to mrCancel. The form is hidden again on return.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return ModalResult_; }
    // While the form is shown modally, a result other than mrNone ends the display once the
    // event being handled is done.
    void SetModalResult(TModalResult Result);

signals:
    // The form has been built from its layout and its handlers connected.
    void OnCreate();

protected:
    // Builds the form from its compiled layout, then applies fonts, density, border and size.
    template <class TLayout> void Load(TLayout& Layout)
    {
        Layout.setupUi(this);
        Loaded();
    }

    // The menu entry wrapping an action or a menu of the layout.
    TMenuItem* Item(const QAction* Action) const;
    TMenuItem* Item(const QMenu* Menu) const;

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

    // A timer's handler also remembers its last failure, so that one repeating on every tick is
    // shown once, and again only after a tick has succeeded. The display opens after the tick
    // has returned: the timers keep ticking while it is open.
    template <class TFormClass>
    void Handle(TTimer* Timer, void (TTimer::*Signal)(), void (TFormClass::*Handler)())
    {
        auto* Self = static_cast<TFormClass*>(this);
        connect(Timer, Signal, this, [Self, Handler, Failures = TRecurringFailure()]() mutable {
            TApplication::Instance()->Guard([Self, Handler] { (Self->*Handler)(); }, &Failures);
        });
    }

    // Raises OnCreate; the derived form calls it last in its constructor.
    void Created() { emit OnCreate(); }

    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // Reads the window system's answers to heights set, from the resizes it reports.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void HeightAnswered(int Height);
    // Asks once more for the height set last, where the window system left the window at an
    // older one.
    void AskHeightAgain();
    // The frame's height above and below the window, as the window system has it now.
    int FrameHeight() const;
    // Where the frame's top-left corner goes for a window with its frame this size centred.
    QPoint CentredCorner(const QSize& Outer) const;
    // Centres the window, with a frame of this size around it, on its screen.
    void Centre(const QMargins& Frame);
    // Centres the window with the frame the screen shows around it.
    void CentreWithFrame();
    void Loaded();
    void WrapMenus();
    void ApplyFonts();
    void ScaleControls();
    void ApplyBorder();
    void ApplySize();
    int Scaled(int Value) const;
    void BindModalResults();
    void BindLabels();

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
    // Centred before its frame was known, and not yet again with it.
    bool Centring_ = false;
    // Where the frame was asked to go last, and where the screen showed it when asked.
    QPoint CentringAsked_;
    std::optional<QRect> CentringSeen_;
    int CentringMoves_ = 0;
    static constexpr int MostCentringMoves = 3;
    TModalResult ModalResult_ = mrNone;
    // The nested loop of a modal display under way.
    QEventLoop* ModalLoop_ = nullptr;
    THeightAnswers HeightAnswers_;
    bool HeightRefused_ = false;
    int AskedHeight_ = 0; // the window's own height set last on it shown, px
    static constexpr int NoFrameHeld = -1;
    int HeldFrameHeight_ = NoFrameHeld; // px
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TForm::TBorderIcons)
