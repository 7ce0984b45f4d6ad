#include "ReadPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace
{

// A well-formed read: the latch write and three accesses a bit.
constexpr int ReadSteps = 1 + 3 * vpad::PadButtonCount;
// Short names under the bits, so that each fits under its clock pulse.
constexpr std::array<const char*, vpad::PadButtonCount> ShortNames{
    "B", "Y", "Sel", "Sta", "\u2191", "\u2193", "\u2190", "\u2192", "A", "X", "L", "R"};
// Each line with the port's pin it is on, where an analyser's probe goes.
const std::array<QString, 3> LineNames{"Latch pin 3", "Clock pin 2", "Data pin 10"};

bool LevelOf(const TReadLevels& Step, int Line)
{
    return Line == 0 ? Step.Latch : Line == 1 ? Step.Clock : Step.Data;
}

} // namespace

TReadPictureView::TReadPictureView(QWidget* Parent) : QWidget(Parent)
{
    setAccessibleName("Last read");
    setAccessibleDescription(Describe(Picture_));
    setToolTip("The last read's lines, one step an access; a dashed line marks each sample, "
               "with the bit read there (0: pressed) and its button");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Never squeezed by the window's layout: a line less would cut the names off.
    setMinimumSize(sizeHint());
}

void TReadPictureView::Show(const TReadPicture& Picture)
{
    if (Picture == Picture_)
        return;
    Picture_ = Picture;
    setAccessibleDescription(Describe(Picture_));
    update();
}

QString TReadPictureView::Describe(const TReadPicture& Picture)
{
    if (Picture.Number == 0)
        return "No read yet";
    QStringList Bits, Pressed;
    for (const TReadLevels& Step : Picture.Steps) {
        if (!Step.Sample)
            continue;
        Bits << (Step.Data ? "1" : "0");
        if (!Step.Data && Bits.size() <= vpad::PadButtonCount)
            Pressed << QString::fromUtf8(ButtonNames[Bits.size() - 1].data(),
                                         ButtonNames[Bits.size() - 1].size());
    }
    return QString("%1 bits, B first: %2 (0 is pressed); pressed: %3")
        .arg(Bits.size())
        .arg(Bits.join(' '), Pressed.isEmpty() ? "none" : Pressed.join(", "));
}

int TReadPictureView::StepWidth() const
{
    // The names alternate between two rows, so a bit's three steps hold half the widest name
    // with a gap, and at least its digit with one.
    const QFontMetrics Metrics = fontMetrics();
    const int Gap = Metrics.averageCharWidth();
    const int Name = (Metrics.horizontalAdvance("Sta") + Gap + 1) / 2;
    const int Digit = Metrics.horizontalAdvance("0") + Gap;
    return (std::max(Name, Digit) + 2) / 3;
}

int TReadPictureView::LabelWidth() const
{
    int Widest = 0;
    for (const QString& Name : LineNames)
        Widest = std::max(Widest, fontMetrics().horizontalAdvance(Name));
    return Widest + fontMetrics().averageCharWidth();
}

int TReadPictureView::RowHeight() const
{
    return fontMetrics().height() * 3 / 2;
}

QSize TReadPictureView::sizeHint() const
{
    const int Steps = std::max<int>(ReadSteps, static_cast<int>(Picture_.Steps.size()));
    return {LabelWidth() + (Steps + 1) * StepWidth(),
            3 * RowHeight() + 3 * fontMetrics().height() + fontMetrics().descent()};
}

void TReadPictureView::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics Metrics = fontMetrics();
    const int Step = StepWidth(), Row = RowHeight(), Left = LabelWidth();
    const int Swing = Metrics.height() * 3 / 4; // from low to high
    const QPen LinePen(palette().color(QPalette::WindowText), 2);
    for (int Line = 0; Line < 3; ++Line) {
        const int Low = Line * Row + (Row + Swing) / 2;
        Painter.setPen(palette().color(QPalette::WindowText));
        Painter.drawText(QRect(0, Line * Row, Left, Row), Qt::AlignLeft | Qt::AlignVCenter,
                         LineNames[Line]);
        if (Picture_.Steps.empty())
            continue;
        // Each step holds the level its access left, from its access to the next.
        QPainterPath Path;
        int X = Left;
        bool Level = LevelOf(Picture_.Steps.front(), Line);
        Path.moveTo(X, Low - (Level ? Swing : 0));
        for (const TReadLevels& Levels : Picture_.Steps) {
            const bool Now = LevelOf(Levels, Line);
            if (Now != Level)
                Path.lineTo(X, Low - (Now ? Swing : 0));
            Level = Now;
            X += Step;
            Path.lineTo(X, Low - (Level ? Swing : 0));
        }
        Painter.setPen(LinePen);
        Painter.drawPath(Path);
    }
    // The sample points, the bits read there and their buttons.
    const int BitsTop = 3 * Row;
    QPen SamplePen(palette().color(QPalette::WindowText), 1, Qt::DashLine);
    int Bit = 0;
    for (std::size_t Index = 0; Index < Picture_.Steps.size(); ++Index) {
        const TReadLevels& Levels = Picture_.Steps[Index];
        if (!Levels.Sample)
            continue;
        const int X = Left + static_cast<int>(Index) * Step + Step / 2;
        Painter.setPen(SamplePen);
        Painter.drawLine(X, Row, X, BitsTop);
        Painter.setPen(palette().color(QPalette::WindowText));
        const QRect Cell(X - 3 * Step / 2, BitsTop, 3 * Step, Metrics.height());
        QFont Bold = font();
        Bold.setBold(!Levels.Data);
        Painter.setFont(Bold);
        Painter.drawText(Cell, Qt::AlignCenter, Levels.Data ? "1" : "0");
        Painter.setFont(font());
        // Every other name a row lower, so that each has two bits' room.
        if (Bit < vpad::PadButtonCount)
            Painter.drawText(QRect(X - 3 * Step, BitsTop + (1 + Bit % 2) * Metrics.height(),
                                   6 * Step, Metrics.height()),
                             Qt::AlignCenter, QString::fromUtf8(ShortNames[Bit]));
        ++Bit;
    }
}
