#include "ButtonWindow.h"

#include "ReadPicture.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// How often the tiles catch up with buttons held by a script or the command pipe.
constexpr int RefreshIntervalMs = 50;
constexpr Qt::Key ReleaseAllKey = Qt::Key_Escape;
constexpr Qt::Key NextPortKey = Qt::Key_P;

// Tiles of the cross show arrows; the tips and accessible names give every button's name.
struct TPlace {
    vpad::TPadButton Button;
    int Row;
    int Column;
    int ColumnSpan;
    Qt::Key Key;
    const char* KeyName;
    const char* Label;
};

// Laid out roughly as on the pad: shoulders on top, the cross left, the four letters right,
// Select and Start between them below. Column 3 is a gap between the cross and the letters.
constexpr int GapColumn = 3;
constexpr TPlace Places[] = {
    {vpad::pbL, 0, 0, 2, Qt::Key_L, "L", "L"},
    {vpad::pbR, 0, 5, 2, Qt::Key_R, "R", "R"},
    {vpad::pbUp, 1, 1, 1, Qt::Key_Up, "Up arrow", "\u2191"},
    {vpad::pbX, 1, 5, 1, Qt::Key_X, "X", "X"},
    {vpad::pbLeft, 2, 0, 1, Qt::Key_Left, "Left arrow", "\u2190"},
    {vpad::pbRight, 2, 2, 1, Qt::Key_Right, "Right arrow", "\u2192"},
    {vpad::pbY, 2, 4, 1, Qt::Key_Y, "Y", "Y"},
    {vpad::pbA, 2, 6, 1, Qt::Key_A, "A", "A"},
    {vpad::pbDown, 3, 1, 1, Qt::Key_Down, "Down arrow", "\u2193"},
    {vpad::pbB, 3, 5, 1, Qt::Key_B, "B", "B"},
    {vpad::pbSelect, 4, 1, 2, Qt::Key_Space, "Space", "Select"},
    {vpad::pbStart, 4, 4, 2, Qt::Key_Return, "Enter", "Start"},
};

std::optional<vpad::TPadButton> ButtonOfKey(int Key)
{
    if (Key == Qt::Key_Enter)
        Key = Qt::Key_Return;
    for (const TPlace& Place : Places)
        if (Place.Key == Key)
            return Place.Button;
    return std::nullopt;
}

const TPlace& PlaceOf(int Button)
{
    for (const TPlace& Place : Places)
        if (Place.Button == Button)
            return Place;
    return Places[0];
}

// A latched button shows its name in brackets, so it is told from a held one without colour.
QString TileText(int Button, bool Latched)
{
    const QString Label = PlaceOf(Button).Label;
    return Latched ? "[" + Label + "]" : Label;
}

} // namespace

TButtonWindow::TButtonWindow(TButtonSource& Buttons, TParallelPorts& Ports, QWidget* Parent)
    : QWidget(Parent), Buttons_(Buttons), Ports_(Ports), Refresh_(new QTimer(this)),
      FiguresTimer_(new QTimer(this)), Picture_(new TReadPictureView(this))
{
    setWindowTitle("Virtual pad");
    QIcon Icon;
    for (const char* Size : {":/vpad/pad16.png", ":/vpad/pad32.png"})
        Icon.addFile(Size);
    setWindowIcon(Icon);
    auto* Layout = new QVBoxLayout(this);
    for (QLabel*& Line : FigureLines_)
        Line = new QLabel(this);
    QWidget* PortRow = MakePortRow();
    Layout->addWidget(PortRow);
    Layout->addWidget(FigureLines_[0]);
    QWidget* Pad = MakeTiles();
    Layout->addWidget(Pad);

    auto* Release = new QPushButton("Release all", this);
    Release->setFocusPolicy(Qt::NoFocus);
    Release->setToolTip("Releases every button, latched ones too (key Esc)");
    connect(Release, &QPushButton::clicked, this, &TButtonWindow::ReleaseAll);
    auto* Legend = new QLabel("Bold: held, [X]: latched", this);
    auto* ReleaseRow = new QHBoxLayout;
    ReleaseRow->addWidget(Release);
    ReleaseRow->addWidget(Legend, 1);
    Layout->addLayout(ReleaseRow);

    for (std::size_t Line = 1; Line < FigureLines_.size(); ++Line) {
        FigureLines_[Line]->setToolTip("Over the last few seconds' reads, counts since the start");
        Layout->addWidget(FigureLines_[Line]);
    }
    FigureLines_[3]->setToolTip("Well-formed: a whole read of the twelve buttons, as the "
                                "adapter's wiring asks for; malformed: a read cut short or "
                                "with other port accesses in it");
    // Every button held fills two lines; room for both keeps the window from growing.
    FigureLines_[4]->setWordWrap(true);
    FigureLines_[4]->setMinimumHeight(2 * fontMetrics().lineSpacing());
    Layout->addWidget(Picture_);
    auto* Hint = new QLabel(
        "Hold a button with the mouse or its key: arrows, A B X Y L R, Space = Select, "
        "Enter = Start. The keys act only while this window has the focus. A right click "
        "latches a button; Esc releases all; P moves the pad to the next port. Well-formed: "
        "a whole read of the twelve buttons; malformed: any other.",
        this);
    Hint->setWordWrap(true);
    Layout->addWidget(Hint);
    setFocusPolicy(Qt::StrongFocus);

    connect(Refresh_, &QTimer::timeout, this, &TButtonWindow::ShowHeld);
    Refresh_->start(RefreshIntervalMs);
    connect(FiguresTimer_, &QTimer::timeout, this, &TButtonWindow::ShowFigures);
    FiguresTimer_->start(FiguresIntervalMs);
    ShowFigures();
    // As wide as the tiles, the rows of controls and the read's picture ask, whatever the
    // figures say later: the texts wrap within it, and the window stays small enough to sit
    // beside the program. The height follows from the width; a window's own size hint would not
    // wrap them.
    const QMargins Margins = Layout->contentsMargins();
    const int Width = Margins.left() + Margins.right() +
                      std::max({PortRow->sizeHint().width(), Pad->sizeHint().width(),
                                ReleaseRow->sizeHint().width(), Picture_->sizeHint().width()});
    setFixedSize(Width, Layout->totalHeightForWidth(Width));
}

QWidget* TButtonWindow::MakePortRow()
{
    auto* Row = new QWidget(this);
    auto* Layout = new QHBoxLayout(Row);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Label = new QLabel("Pad on port:", Row);
    Port_ = new QComboBox(Row);
    for (const std::uint16_t Base : Ports_.Played()) {
        Port_->addItem(PortName(Base), Base);
        if (Base == Ports_.PadBase())
            Port_->setCurrentIndex(Port_->count() - 1);
    }
    // The window keeps the keys: a focused list would take the arrows for itself.
    Port_->setFocusPolicy(Qt::NoFocus);
    Port_->setToolTip("Moves the pad to another port, as replugging its cable would (key P: "
                      "the next port)");
    Label->setBuddy(Port_);
    connect(Port_, &QComboBox::currentIndexChanged, this, [this] {
        Ports_.SetPadBase(static_cast<std::uint16_t>(Port_->currentData().toUInt()));
        ShowFigures();
    });
    Layout->addWidget(Label);
    Layout->addWidget(Port_);
    Layout->addStretch(1);
    return Row;
}

QWidget* TButtonWindow::MakeTiles()
{
    auto* Pad = new QWidget(this);
    auto* Grid = new QGridLayout(Pad);
    Grid->setContentsMargins(0, 0, 0, 0);
    // Narrow tiles keep the window small enough to sit beside the program on a small screen.
    constexpr int Spacing = 4;
    Grid->setHorizontalSpacing(Spacing);
    const int TileWidth = fontMetrics().horizontalAdvance("[W]") + fontMetrics().height();
    Grid->setColumnMinimumWidth(GapColumn, TileWidth / 2);
    for (const TPlace& Place : Places) {
        auto* Tile = new QPushButton(Place.Label, Pad);
        // The window takes the keys; a focused button would eat Space and Return.
        Tile->setFocusPolicy(Qt::NoFocus);
        const QString Name =
            QString::fromUtf8(ButtonNames[Place.Button].data(), ButtonNames[Place.Button].size());
        Tile->setAccessibleName(Name);
        Tile->setToolTip(QString("%1: key %2; a right click latches it").arg(Name, Place.KeyName));
        Tile->setFixedWidth(TileWidth * Place.ColumnSpan + Spacing * (Place.ColumnSpan - 1));
        Tile->installEventFilter(this);
        const vpad::TPadButton Button = Place.Button;
        connect(Tile, &QPushButton::pressed, this, [this, Button] {
            Buttons_.Apply({Button, true});
            ShowHeld();
        });
        connect(Tile, &QPushButton::released, this, [this, Button] {
            Buttons_.Apply({Button, false});
            ShowHeld();
        });
        Tiles_[Button] = Tile;
        Grid->addWidget(Tile, Place.Row, Place.Column, 1, Place.ColumnSpan, Qt::AlignCenter);
    }
    return Pad;
}

void TButtonWindow::ShowHeld()
{
    const std::uint16_t Held = Buttons_.Held();
    // A button released from anywhere, a key or the command pipe, is no longer latched.
    Latched_ &= Held;
    for (int Index = 0; Index < vpad::PadButtonCount; ++Index) {
        const bool Down = (Held >> Index) & 1;
        const QString Text = TileText(Index, (Latched_ >> Index) & 1);
        if (Tiles_[Index]->isDown() != Down)
            Tiles_[Index]->setDown(Down);
        // Bold as well as sunken: some styles draw a sunken button barely darker.
        if (Tiles_[Index]->font().bold() != Down) {
            QFont Font = Tiles_[Index]->font();
            Font.setBold(Down);
            Tiles_[Index]->setFont(Font);
        }
        if (Tiles_[Index]->text() != Text)
            Tiles_[Index]->setText(Text);
    }
}

void TButtonWindow::ShowFigures()
{
    if (LastRead)
        Picture_->Show(LastRead());
    if (!Figures)
        return;
    const TFigureTexts Texts = FormatFigures(Figures(), Ports_.PadBase());
    const std::array<const QString*, 5> Lines{&Texts.Reading, &Texts.Rate, &Texts.Interval,
                                              &Texts.Counts, &Texts.LastRead};
    for (std::size_t Index = 0; Index < Lines.size(); ++Index)
        if (FigureLines_[Index]->text() != *Lines[Index])
            FigureLines_[Index]->setText(*Lines[Index]);
}

void TButtonWindow::ReleaseAll()
{
    Latched_ = 0;
    Buttons_.Apply({AllButtons, false});
    ShowHeld();
}

void TButtonWindow::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == ReleaseAllKey) {
        ReleaseAll();
        return;
    }
    if (Event->key() == NextPortKey) {
        Port_->setCurrentIndex((Port_->currentIndex() + 1) % Port_->count());
        return;
    }
    const auto Button = ButtonOfKey(Event->key());
    if (!Button) {
        QWidget::keyPressEvent(Event);
        return;
    }
    if (!Event->isAutoRepeat())
        Buttons_.Apply({*Button, true});
    ShowHeld();
}

void TButtonWindow::keyReleaseEvent(QKeyEvent* Event)
{
    const auto Button = ButtonOfKey(Event->key());
    if (!Button) {
        QWidget::keyReleaseEvent(Event);
        return;
    }
    if (!Event->isAutoRepeat())
        Buttons_.Apply({*Button, false});
    ShowHeld();
}

bool TButtonWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    // A right click toggles the button's latch, to hold several with the mouse.
    if (Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
        for (int Index = 0; Index < vpad::PadButtonCount; ++Index) {
            if (Tiles_[Index] != Watched)
                continue;
            const bool Latched = (Latched_ >> Index) & 1;
            Latched_ ^= static_cast<std::uint16_t>(1u << Index);
            Buttons_.Apply({Index, !Latched});
            ShowHeld();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TButtonWindow::closeEvent(QCloseEvent* Event)
{
    if (OnClose)
        OnClose();
    Event->accept();
}
