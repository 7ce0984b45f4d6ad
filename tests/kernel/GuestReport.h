#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the guest reported of one case: its key=value facts, in the order they came. A key that
// came more than once keeps every value, joined by " / ".
using TFacts = QMap<QString, QString>;

// The rows the guest printed on its console, "@row|CASE|key=value|...|", by case. Anything else
// the console carried (firmware, kernel messages) is passed over. A reported list of readable
// ports "0278:ff,0279:ff" also gives the fact "ports" ("0278,0279") and one fact per port
// ("port 0279" = "ff").
QMap<QString, TFacts> ParseGuestRows(const QByteArray& Console);
