#include "Form.h"

#include "Fonts.h"
#include "Label.h"
#include "MaximiseUndo.h"
#include "Menus.h"
#include "Panel.h"
#include "WindowFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

// The default font of a form whose layout names none.
const char* const DefaultFontName = "MS Sans Serif";
constexpr int DefaultFontHeight = 13; // pixels

// Value × Numerator / Denominator, rounded to the nearest whole number.
int MulDiv(int Value, int Numerator, int Denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(Value) * Numerator / Denominator));
}

// A control that the layout placed, as opposed to a part a Qt widget made for itself.
bool IsLayoutControl(const QWidget* Widget)
{
    const QString Name = Widget->objectName();
    return !Name.isEmpty() && !Name.startsWith(QLatin1String("qt_")) &&
           !qobject_cast<const QMenu*>(Widget) && !qobject_cast<const QMenuBar*>(Widget);
}

// Gives the control its own text colour in every role a control draws its text with.
void SetTextColour(QWidget* Control, const QColor& Colour)
{
    QPalette Palette = Control->palette();
    for (const auto Role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        Palette.setColor(Role, Colour);
    Control->setPalette(Palette);
}

// Swaps the symbol font's characters in whichever caption the control has.
void ReplaceSymbols(QWidget* Control)
{
    for (const char* Property : {"Caption", "text"}) {
        const QVariant Caption = Control->property(Property);
        if (Caption.isValid())
            Control->setProperty(Property, SymbolFallbackText(Caption.toString()));
    }
}

} // namespace

TForm::TForm(QWidget* Parent) : QMainWindow(Parent)
{
    // Windows and panels share the button-face colour.
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Palette.color(QPalette::Button));
    setPalette(Palette);
    TMaximiseUndo::Watch(this);
}

void TForm::SetClientWidth(int Width)
{
    ClientWidth_ = Width;
    ApplySize();
}

void TForm::SetClientHeight(int Height)
{
    ClientHeight_ = Height;
    ApplySize();
}

int TForm::OuterHeight() const
{
    return height() + FrameHeight();
}

void TForm::BeginOuterHeightChange()
{
    // Centring belongs to the first show: a move asked for while the height changes would be
    // answered with a size of the window manager's, which the change would take for its own.
    Centring_ = false;
    HeightRefused_ = false;
    HeightAnswers_.Began(height());
    if (HeldFrameHeight_ == NoFrameHeld)
        HeldFrameHeight_ = FrameHeight();
}

int TForm::FrameHeight() const
{
    if (HeldFrameHeight_ != NoFrameHeld)
        return HeldFrameHeight_;
    if (!windowHandle() || !isVisible())
        return frameGeometry().height() - height();
    const QMargins Frame = CurrentFrameMargins(*windowHandle());
    return Frame.top() + Frame.bottom();
}

void TForm::SetOuterHeight(int Height)
{
    const int Client = Height - FrameHeight();
    // Qt takes the new height at once; the window system's answer comes later. Only a change
    // to a shown window goes to the window system and is answered. The window's own height is
    // judged: a window manager may resize its frame after the window, or frame it only now.
    if (isVisible() && windowHandle() && Client != height()) {
        windowHandle()->installEventFilter(this);
        HeightAnswers_.Asked(Client);
        AskedHeight_ = Client;
    }
    setFixedHeight(Client);
}

bool TForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Window managers put their frame around a window before they let it show, and answer a
    // move with one of the window.
    const bool Placed =
        Event->type() == QEvent::Expose || (Event->type() == QEvent::Move && Event->spontaneous());
    if (Watched == windowHandle() && Placed && Centring_)
        CentreWithFrame();
    if (Watched == windowHandle() && Event->type() == QEvent::Resize && Event->spontaneous()) {
        HeightAnswered(static_cast<QResizeEvent*>(Event)->size().height());
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TForm::KeepFocusInSight()
{
    QWidget* Focused = focusWidget();
    if (Focused && Focused->visibleRegion().isEmpty())
        Focused->clearFocus();
}

void TForm::HeightAnswered(int Height)
{
    if (HeightAnswers_.Reported(Height) == THeightAnswers::Refused) {
        HeightRefused_ = true;
        return;
    }
    // A window system under load may answer an older height after the newest, and Qt takes
    // the window's height from it; where no newer answer follows, the window would stay there,
    // short of the height set. The newest is asked again once this answer has been taken in.
    if (AskedHeight_ && Height != AskedHeight_)
        QTimer::singleShot(0, this, &TForm::AskHeightAgain);
}

bool TForm::TakeOuterHeightRefusal()
{
    if (!std::exchange(HeightRefused_, false))
        return false;
    // The height the window system keeps is the window's now: none is asked again.
    AskedHeight_ = 0;
    return true;
}

void TForm::AskHeightAgain()
{
    if (HeightRefused_ || !isVisible() || !windowHandle() || !AskedHeight_ ||
        height() == AskedHeight_)
        return;
    HeightAnswers_.Asked(AskedHeight_);
    // Its fixed height is the one set already: only a resize asks for it again.
    resize(width(), AskedHeight_);
}

void TForm::SetBorderStyle(TFormBorderStyle Style)
{
    BorderStyle_ = Style;
    ApplyBorder();
}

void TForm::SetBorderIcons(TBorderIcons Icons)
{
    BorderIcons_ = Icons;
    ApplyBorder();
}

void TForm::Loaded()
{
    WrapMenus();
    BindModalResults();
    BindLabels();
    ApplyFonts();
    ScaleControls();
    ApplyBorder();
    ApplySize();
    if (Position_ == poDesigned) {
        // The designed screen position is in screen pixels and is not scaled.
        move(Left_, Top_);
        Placed_ = true;
    }
}

void TForm::BindLabels()
{
    for (TLabel* Label : Client()->findChildren<TLabel*>())
        Label->BindFocusControl();
}

void TForm::WrapMenus()
{
    for (QMenu* Menu : findChildren<QMenu*>()) {
        // A drop-down menu is a window of its own; it takes the form's font, as the menu bar
        // it drops from does, instead of the application's.
        Menu->setAttribute(Qt::WA_WindowPropagation);
        if (!Menu->objectName().isEmpty())
            new TMenuItem(Menu->menuAction(), Menu->objectName(), this);
    }
    for (QAction* Action : findChildren<QAction*>())
        if (!Action->objectName().isEmpty() && !Action->menu())
            new TMenuItem(Action, Action->objectName(), this);
}

TMenuItem* TForm::Item(const QAction* Action) const
{
    for (TMenuItem* Item : findChildren<TMenuItem*>(Qt::FindDirectChildrenOnly))
        if (Item->Action() == Action)
            return Item;
    throw std::logic_error("Not a named menu entry of the layout");
}

TMenuItem* TForm::Item(const QMenu* Menu) const
{
    return Item(Menu->menuAction());
}

void TForm::ApplyFonts()
{
    // The form's default font follows the density directly...
    const QVariant FormFamily = property("FontName");
    const QVariant FormHeight = property("FontHeight");
    const QString Family = FormFamily.isValid() ? FormFamily.toString() : DefaultFontName;
    const int Designed = FormHeight.isValid() ? FormHeight.toInt() : DefaultFontHeight;
    const int Density = qRound(screen()->logicalDotsPerInchY());
    const TLayoutFont Default = ResolveLayoutFont(Family, MulDiv(Designed, Density, DesignDensity));
    setFont(Default.Font);
    if (property("FontColor").isValid())
        SetTextColour(this, property("FontColor").value<QColor>());

    // ...and everything else by how much taller its text has become.
    QFont AsDesigned = Default.Font;
    AsDesigned.setPixelSize(Designed);
    ScaleBy_ = TextHeight(Default.Font);
    ScaleFrom_ = TextHeight(AsDesigned);

    // Parents come before their children, so an inherited family is already resolved.
    for (QWidget* Control : findChildren<QWidget*>()) {
        const QVariant Name = Control->property("FontName");
        const QVariant Height = Control->property("FontHeight");
        if (Name.isValid() || Height.isValid()) {
            const QFont Inherited = Control->parentWidget()->font();
            const TLayoutFont Own = ResolveLayoutFont(
                Name.isValid() ? Name.toString() : Inherited.family(),
                Height.isValid() ? Scaled(Height.toInt()) : Inherited.pixelSize());
            Control->setFont(Own.Font);
            if (Own.SymbolsReplaced)
                ReplaceSymbols(Control);
        }
        const QVariant Colour = Control->property("FontColor");
        if (Colour.isValid())
            SetTextColour(Control, Colour.value<QColor>());
    }
}

void TForm::ScaleControls()
{
    if (ScaleBy_ == ScaleFrom_)
        return;
    for (QWidget* Control : Client()->findChildren<QWidget*>()) {
        if (!IsLayoutControl(Control))
            continue;
        const QRect Designed = Control->geometry();
        Control->setGeometry(Scaled(Designed.x()), Scaled(Designed.y()), Scaled(Designed.width()),
                             Scaled(Designed.height()));
        if (auto* Label = qobject_cast<TLabel*>(Control))
            Label->AdjustBounds();
    }
}

int TForm::Scaled(int Value) const
{
    return MulDiv(Value, ScaleBy_, ScaleFrom_);
}

void TForm::ApplyBorder()
{
    Qt::WindowFlags Flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (BorderStyle_ == bsDialog) {
        Flags |= Qt::Dialog | Qt::WindowCloseButtonHint;
        // A dialog shows no icon in its title bar. Qt falls back to the program's icon for a
        // window without one of its own, so the dialog gets a blank one.
        QPixmap Blank(16, 16);
        Blank.fill(Qt::transparent);
        setWindowIcon(QIcon(Blank));
    } else {
        Flags |= Qt::Window;
        if (BorderIcons_ & biSystemMenu)
            Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (BorderIcons_ & biMinimize)
            Flags |= Qt::WindowMinimizeButtonHint;
        if (BorderIcons_ & biMaximize)
            Flags |= Qt::WindowMaximizeButtonHint;
    }
    setWindowFlags(Flags);
}

void TForm::ApplySize()
{
    if (!Client())
        return;
    const int MenuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    // Both borders are fixed: the user cannot resize the window, only the program can.
    setFixedSize(Scaled(ClientWidth_), Scaled(ClientHeight_) + MenuHeight);
    // Place the menu bar and the client now, not only at the first show: the controls' places
    // in the client are fixed from creation on.
    if (layout())
        layout()->activate();
    for (TPanel* Panel : Client()->findChildren<TPanel*>())
        Panel->Realign();
}

void TForm::setVisible(bool Visible)
{
    if (Visible && !Placed_ && Position_ == poScreenCenter) {
        // The window manager's frame is not known before the window is shown: centred without
        // it now, and again with it once the window is on the screen.
        Centre(QMargins());
        Placed_ = true;
        Centring_ = true;
    }
    QMainWindow::setVisible(Visible);
    if (Visible && Centring_ && windowHandle())
        windowHandle()->installEventFilter(this);
}

QPoint TForm::CentredCorner(const QSize& Outer) const
{
    const QRect Screen = screen()->availableGeometry();
    // The space left over is halved as it is: QRect's centre lies half a pixel up and left of
    // the true one, a whole pixel off where the leftover is even.
    return {Screen.left() + (Screen.width() - Outer.width()) / 2,
            Screen.top() + (Screen.height() - Outer.height()) / 2};
}

void TForm::Centre(const QMargins& Frame)
{
    // A window's position is its frame's.
    CentringAsked_ = CentredCorner(size().grownBy(Frame));
    move(CentringAsked_);
}

void TForm::CentreWithFrame()
{
    // Window managers read a window's wish to be somewhere in their own ways, and Qt may not
    // know the frame yet when it passes the wish on. The frame is judged where the screen
    // shows it, once it is around the window, and the wish moved by what the frame is off,
    // each time the window manager has answered the last; one that keeps the frame elsewhere
    // ends the attempts.
    const auto Frame = windowHandle() ? CurrentFrameGeometry(*windowHandle()) : std::nullopt;
    if (!Frame) {
        Centring_ = false;
        return;
    }
    if (Frame->width() < width() || Frame->height() < height() || Frame == CentringSeen_)
        return;
    const QPoint Off = CentredCorner(Frame->size()) - Frame->topLeft();
    if (Off.isNull() || ++CentringMoves_ > MostCentringMoves) {
        Centring_ = false;
        return;
    }
    CentringSeen_ = *Frame;
    CentringAsked_ += Off;
    move(CentringAsked_);
}

void TForm::BindModalResults()
{
    // Connected before the derived form connects its handlers, so that a button's result is set
    // before its click handler runs.
    for (QAbstractButton* Button : findChildren<QAbstractButton*>()) {
        const QVariant Result = Button->property("ModalResult");
        if (!Result.isValid())
            continue;
        const auto Value = static_cast<TModalResult>(Result.toInt());
        if (Value != mrNone)
            connect(Button, &QAbstractButton::clicked, this,
                    [this, Value] { SetModalResult(Value); });
    }
}

TForm::TModalResult TForm::ShowModal()
{
    if (isVisible() || ModalLoop_)
        throw std::logic_error("Cannot make a visible window modal");
    QEventLoop Loop;
    ModalLoop_ = &Loop;
    QWidget* Owner = TApplication::Instance() ? TApplication::Instance()->MainForm() : nullptr;
    const QPointer<QWidget> Back =
        QApplication::activeWindow() ? QApplication::activeWindow() : Owner;
    // Window systems keep a modal window above the window it belongs to, and give it no
    // buttons to minimise it while that window waits.
    if (Owner && Owner != this && Owner->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(Owner->windowHandle());
    }
    const auto EndModal = qScopeGuard([this, Back] {
        ModalLoop_ = nullptr;
        hide();
        setWindowModality(Qt::NonModal);
        // Without a window manager nothing else would make the window active again, and its
        // controls would take no keys and run no checks.
        if (Back && Back->isVisible())
            Back->activateWindow();
    });
    ModalResult_ = mrNone;
    // Modality only takes effect when the window is shown.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (ModalResult_ == mrNone && isVisible())
        Loop.exec(QEventLoop::DialogExec);
    // The application quitting ends every loop; that is a cancel too.
    if (ModalResult_ == mrNone)
        ModalResult_ = mrCancel;
    return ModalResult_;
}

void TForm::SetModalResult(TModalResult Result)
{
    ModalResult_ = Result;
    if (ModalLoop_ && Result != mrNone)
        ModalLoop_->quit();
}

void TForm::closeEvent(QCloseEvent* Event)
{
    // However a modally shown form is closed, by a button, its close box, the system menu or
    // the keyboard, the outcome is a cancel.
    if (ModalLoop_)
        SetModalResult(mrCancel);
    QMainWindow::closeEvent(Event);
}

void TForm::keyPressEvent(QKeyEvent* Event)
{
    // A window manager closes the active window on Alt+F4 itself; without one, the window does.
    if (Event->key() == Qt::Key_F4 && Event->modifiers() == Qt::AltModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

void TForm::hideEvent(QHideEvent* Event)
{
    // A modal form hidden by the program must not leave the other windows blocked.
    if (ModalLoop_ && !Event->spontaneous() && ModalResult_ == mrNone)
        SetModalResult(mrCancel);
    // Shown again, the window may get another frame, and its height is its own again.
    HeldFrameHeight_ = NoFrameHeld;
    AskedHeight_ = 0;
    QMainWindow::hideEvent(Event);
}
