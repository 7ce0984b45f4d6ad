#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts Xvfb in Server with the options given, on a display number from a range desktops and
// users' own nested servers leave alone (:200 on), trying the next when another server holds
// one. The server ends with the test program, however that ends. Its display name, ":231";
// empty, with Error, when none started.
QString StartXvfb(QProcess& Server, const QStringList& Options, QString& Error);

// What a freshly started child writes on its standard output up to the end of its first line,
// trimmed: empty when it ends or says nothing within ten seconds.
QByteArray FirstLine(QProcess& Process);
