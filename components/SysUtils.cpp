/*
 * Trims and converts text and divides integers, raising EConvertError or EDivByZero where the
 * input gives no result.
 */
#include "SysUtils.h"

#include <climits>

QString Trim(const QString& Text)
{
    qsizetype First = 0;
    qsizetype Last = Text.size();
    while (First < Last && Text[First].unicode() <= 32)
        ++First;
    while (Last > First && Text[Last - 1].unicode() <= 32)
        --Last;
    return Text.mid(First, Last - First);
}

int StrToInt(const QString& Text)
{
    const auto Invalid = [&Text] {
        return EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(Text).toStdString());
    };
    qsizetype Index = 0;
    const bool Negative = !Text.isEmpty() && Text[0] == QChar('-');
    if (!Text.isEmpty() && (Text[0] == QChar('-') || Text[0] == QChar('+')))
        ++Index;
    // Empty text and a lone sign both leave Index at the end and are refused.
    if (Index == Text.size())
        throw Invalid();
    long long Value = 0;
    for (; Index < Text.size(); ++Index) {
        const char16_t Digit = Text[Index].unicode();
        if (Digit < u'0' || Digit > u'9')
            throw Invalid();
        Value = Value * 10 + (Digit - u'0');
        // Checked after each digit so the long long never overflows; INT_MAX + 1 is let through
        // because -2147483648 needs it, and +2147483648 is refused once the sign is applied.
        if (Value > static_cast<long long>(INT_MAX) + 1)
            throw Invalid();
    }
    if (Negative)
        Value = -Value;
    if (Value > INT_MAX || Value < INT_MIN)
        throw Invalid();
    return static_cast<int>(Value);
}

int IntDiv(int Dividend, int Divisor)
{
    if (Divisor == 0)
        throw EDivByZero();
    return Dividend / Divisor;
}
