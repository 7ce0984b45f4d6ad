#pragma once

#include <QFont>
#include <QString>

// The fonts the layouts name (Tahoma, MS Sans Serif, Wingdings) are the Windows ones. Debian's
// fonts-wine ships look-alikes without registering them with fontconfig, so the application
// registers them itself when the system's own list lacks them.
void RegisterLayoutFonts();

// A font of the layout, resolved against what is installed.
struct TLayoutFont {
    QFont Font;
    // The symbol font was asked for and is not there: symbol characters in captions must be
    // replaced by ordinary ones (see SymbolFallbackText).
    bool SymbolsReplaced = false;
};

// The named font at a height in pixels. A family that is missing, or that cannot be had at that
// height (a bitmap font without the size), is replaced by the nearest scalable text font.
TLayoutFont ResolveLayoutFont(const QString& Family, int PixelHeight);

// The caption with the symbol font's arrow characters (0xE7 to 0xEA) replaced by Unicode
// arrows pointing the same way, for when the symbol font is missing.
QString SymbolFallbackText(const QString& Caption);

// The height of a line of text in the font, in pixels.
int TextHeight(const QFont& Font);
