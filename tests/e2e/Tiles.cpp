/*
 * Reads the pad drawing's state off a screen picture. Each tile's one-pixel bevel is judged by its
 * four edges, each edge reading light, dark or mixed, so the tile reads raised, sunken or neither.
 * ReadTiles puts the sunken names in a set and the rest in one space-separated string, which
 * Describe turns into a failure message. PanelTopAt separately checks a stretch of one row for the
 * panel's top edge.
 */
#include "Tiles.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace
{

// The highlight is near white and the shadow a mid grey; the button face between them is
// neither, so an edge of face colour (a tile not drawn, or drawn elsewhere) reads as neither.
bool IsLight(QRgb Pixel)
{
    return std::min({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)}) >= 235;
}

bool IsDark(QRgb Pixel)
{
    // A pixel from 171 to 234 in its brightest channel counts as neither light nor dark.
    return std::max({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)}) <= 170;
}

enum class TEdge { Light, Dark, Mixed };

TEdge EdgeBetween(const QImage& Picture, QPoint From, QPoint Step, int Length)
{
    int Light = 0, Dark = 0;
    for (int Index = 0; Index < Length; ++Index) {
        const QPoint At = From + Step * Index;
        // An edge running past the picture reads as mixed, so a tile partly off screen is never
        // taken as raised or sunken.
        if (!Picture.valid(At))
            return TEdge::Mixed;
        const QRgb Pixel = Picture.pixel(At);
        Light += IsLight(Pixel);
        Dark += IsDark(Pixel);
    }
    // Every pixel must agree: one stray pixel makes the whole edge mixed.
    if (Light == Length)
        return TEdge::Light;
    return Dark == Length ? TEdge::Dark : TEdge::Mixed;
}

} // namespace

TBevel BevelAt(const QImage& Picture, const QRect& Rect)
{
    // For a rect 20 pixels wide at x=10, the top edge covers x=11..28, leaving out both corner
    // pixels.
    const int Across = Rect.width() - 2;
    const int Down = Rect.height() - 2;
    const TEdge Top = EdgeBetween(Picture, Rect.topLeft() + QPoint(1, 0), {1, 0}, Across);
    const TEdge Left = EdgeBetween(Picture, Rect.topLeft() + QPoint(0, 1), {0, 1}, Down);
    const TEdge Bottom = EdgeBetween(Picture, Rect.bottomLeft() + QPoint(1, 0), {1, 0}, Across);
    const TEdge Right = EdgeBetween(Picture, Rect.topRight() + QPoint(0, 1), {0, 1}, Down);
    if (Top == TEdge::Light && Left == TEdge::Light && Bottom == TEdge::Dark &&
        Right == TEdge::Dark)
        return TBevel::Raised;
    if (Top == TEdge::Dark && Left == TEdge::Dark && Bottom == TEdge::Light &&
        Right == TEdge::Light)
        return TBevel::Lowered;
    return TBevel::Other;
}

bool PanelTopAt(const QImage& Window, int Row, int Left)
{
    const QRect Edge(Left, Row, PanelTopStretch, 1);
    // Row 0 has no row above to compare with.
    if (Row < 1 || !Window.rect().contains(Edge))
        return false;
    for (int X = Edge.left(); X <= Edge.right(); ++X) {
        const QRgb Pixel = Window.pixel(X, Row);
        const QRgb Above = Window.pixel(X, Row - 1);
        // Gray of at least 235 counts as light; the row above must not be light, so only the first
        // light row qualifies.
        if (qGray(Pixel) < 235 || qGray(Above) >= 235)
            return false;
    }
    return true;
}

TTileReading ReadTiles(const QImage& Client)
{
    TTileReading Reading;
    QStringList Odd;
    for (const TTile& Tile : Tiles) {
        switch (BevelAt(Client, Tile.Rect)) {
        case TBevel::Raised:
            break;
        case TBevel::Lowered:
            Reading.Sunken.insert(Tile.Name);
            break;
        case TBevel::Other:
            Odd << Tile.Name;
            break;
        }
    }
    Reading.Odd = Odd.join(' ');
    return Reading;
}

QString Describe(const TTileReading& Reading)
{
    // The set keeps the names sorted, so equal readings always describe alike.
    const QStringList Sunken(Reading.Sunken.begin(), Reading.Sunken.end());
    QString Text = "sunken: " + (Sunken.isEmpty() ? QString("none") : Sunken.join(' '));
    if (!Reading.Odd.isEmpty())
        Text += "; neither raised nor sunken: " + Reading.Odd;
    return Text;
}
