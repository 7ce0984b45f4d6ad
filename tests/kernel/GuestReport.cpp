/*
 * Splits the console into lines and keeps those holding "@row|". Each key=value cell is filed
 * under the case named in the row's second cell, so rows of the same case merge into one TFacts.
 * After each row the readable-port lists are expanded, both plain and under the "reader " prefix.
 */
#include "GuestReport.h"

#include <QStringList>

namespace
{

void AddFact(TFacts& Facts, const QString& Key, const QString& Value)
{
    if (Facts.contains(Key))
        Facts[Key] += " / " + Value;
    else
        Facts[Key] = Value;
}

// "readable" becomes "ports" and one "port NNNN" a port; "reader_readable" the same after
// "reader ".
void AddPortFacts(TFacts& Facts, const QString& Prefix)
{
    // The raw key has underscores where the prefix has spaces: "reader " looks up
    // "reader_readable".
    const QString Readable = Facts.value(QString(Prefix).replace(' ', '_') + "readable");
    if (Readable.isEmpty() || Readable == "none")
        return;
    QStringList Ports;
    for (const QString& Entry : Readable.split(',')) {
        const QString Port = Entry.section(':', 0, 0);
        Ports << Port;
        Facts[Prefix + "port " + Port] = Entry.section(':', 1, 1);
    }
    Facts[Prefix + "ports"] = Ports.join(',');
}

} // namespace

QMap<QString, TFacts> ParseGuestRows(const QByteArray& Console)
{
    QMap<QString, TFacts> Rows;
    for (const QByteArray& Raw : Console.split('\n')) {
        const QString Line = QString::fromUtf8(Raw).trimmed();
        const qsizetype Start = Line.indexOf("@row|");
        if (Start < 0)
            continue;
        QStringList Cells = Line.mid(Start).split('|');
        // Cells[0] is "@row"; a row without a case name is dropped.
        if (Cells.size() < 2 || Cells[1].isEmpty())
            continue;
        TFacts& Facts = Rows[Cells[1]];
        for (const QString& Cell : Cells.mid(2)) {
            const qsizetype Equals = Cell.indexOf('=');
            // Skips cells without '=' or with an empty key, such as the empty cell after the row's
            // closing '|'.
            if (Equals > 0)
                AddFact(Facts, Cell.left(Equals), Cell.mid(Equals + 1));
        }
        AddPortFacts(Facts, "");
        AddPortFacts(Facts, "reader ");
    }
    return Rows;
}
