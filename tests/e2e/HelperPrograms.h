#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The child ends when the test program does, however it ends.
void EndWithParent(QProcess& Process);

// Ends each that still runs: asked to first, killed when it has not within a few seconds.
void EndEach(std::initializer_list<QProcess*> Processes);

// Starts Bus as a session bus of its own (dbus-daemon), ended with the test program: its
// address, or empty when it did not start.
QString StartOwnBus(QProcess& Bus, const QStringList& Arguments = {"--session"});

// Runs a helper program to its end (xdotool, xrdb); false when it fails or takes too long.
bool RunTool(const QString& Display, const QString& Program, const QStringList& Arguments,
             const QByteArray& Input = {});
