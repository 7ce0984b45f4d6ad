#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The child ends when the test program does, however it ends.
void EndWithParent(QProcess& Process);

// Runs a helper program to its end (xdotool, xrdb); false when it fails or takes too long.
bool RunTool(const QString& Display, const QString& Program, const QStringList& Arguments,
             const QByteArray& Input = {});
