#include "Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace
{

// Where Debian's fonts-wine puts its fonts.
const char* const WineFontFolder = "/usr/share/wine/fonts/";

struct TWineFont {
    const char* Family;
    const char* File;
};

constexpr TWineFont WineFonts[] = {
    {"Tahoma", "tahoma.ttf"},
    {"MS Sans Serif", "ms_sans_serif.ttf"},
    {"Wingdings", "wingding.ttf"},
};

const char* const SymbolFamily = "Wingdings";
// The nearest scalable relative of the text fonts; Qt's own matching picks a stand-in if it is
// missing too.
const char* const FallbackFamily = "Tahoma";

bool Installed(const QString& Family)
{
    return QFontDatabase::families().contains(Family, Qt::CaseInsensitive);
}

QFont PixelFont(const QString& Family, int PixelHeight)
{
    QFont Font(Family);
    Font.setPixelSize(PixelHeight);
    return Font;
}

} // namespace

void RegisterLayoutFonts()
{
    for (const auto& Wine : WineFonts) {
        const QString Path = QString(WineFontFolder) + Wine.File;
        if (!Installed(Wine.Family) && QFileInfo::exists(Path))
            QFontDatabase::addApplicationFont(Path);
    }
}

TLayoutFont ResolveLayoutFont(const QString& Family, int PixelHeight)
{
    TLayoutFont Result{PixelFont(Family, PixelHeight)};
    const QFontInfo Got(Result.Font);
    const bool HaveFamily = Got.family().compare(Family, Qt::CaseInsensitive) == 0;
    if (HaveFamily && Got.pixelSize() == PixelHeight)
        return Result;
    if (Family.compare(SymbolFamily, Qt::CaseInsensitive) == 0) {
        // Without the symbol font the arrows are drawn from an ordinary font.
        if (HaveFamily)
            return Result;
        Result.Font = PixelFont(FallbackFamily, PixelHeight);
        Result.SymbolsReplaced = true;
        return Result;
    }
    Result.Font = PixelFont(FallbackFamily, PixelHeight);
    return Result;
}

QString SymbolFallbackText(const QString& Caption)
{
    QString Text = Caption;
    for (QChar& Char : Text) {
        switch (Char.unicode()) {
        case 0xE7:
            Char = QChar(0x2190);
            break; // left arrow
        case 0xE8:
            Char = QChar(0x2192);
            break; // right arrow
        case 0xE9:
            Char = QChar(0x2191);
            break; // up arrow
        case 0xEA:
            Char = QChar(0x2193);
            break; // down arrow
        default:
            break;
        }
    }
    return Text;
}

int TextHeight(const QFont& Font)
{
    return QFontMetrics(Font).height();
}
