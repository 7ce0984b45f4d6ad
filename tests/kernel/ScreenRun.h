#pragma once

#include "GuestCable.h"
#include "GuestMachine.h"
#include "GuestMonitor.h"
#include "GuestReport.h"
#include "GuestScreen.h"

#include <QString>

#include <functional>

// One case of the real program on the guest's screen, driven from the host as a person at the
// machine would: started, looked at, typed on, stopped. What the host saw is kept as facts, in
// the guest's own row form, for the same checks.
class TScreenRun
{
public:
    // Case is the guest's name for it; Socket is QEMU's monitor, Picture a file for the screen.
    TScreenRun(TGuestBoot& Boot, const QString& Case, const QString& Socket,
               const QString& Picture);

    // Connects to QEMU's monitor; false when it is not there.
    bool Connect();
    // Waits for the guest to be ready, has the program started and waits for its window.
    bool Start();
    // Has the guest stop the program and report it.
    bool Stop();

    // Waits until the tiles read Expected, or Patience has passed; keeps what they read last
    // as the fact Key. True when they read Expected.
    bool NoteTiles(const QString& Key, const TTileReading& Expected);
    // Holds each of the twelve buttons on the cable and lets it go, keeping what the tiles
    // read meanwhile as "held B" and "after B".
    void NoteEachButton();
    // Opens Options > Settings, types 99 into the frequency field, chooses port 278 and
    // collapses the area, which applies them, with keys only; keeps the window's heights.
    void NoteSettingsByKeys();
    // With A held on the cable at 378: the settings to 278 at 99 Hz by keys, then the pad
    // moved to 278; keeps the tiles and the cable's figures at each step.
    void NoteMoveTo278();
    // With A held on the cable at the card's port and the program reading 378: the settings
    // to the list's fourth port, the card's, by keys; then each button held there.
    void NoteReadsOnTheCard();
    // Waits for the error box; closes it with Enter and, once the settings area has been
    // opened to show the program runs on, looks for another.
    void NoteErrorBox();

    const QString& Case() const { return Case_; }

    // The pad at the end of the ports; none when QEMU's ports have nothing on them.
    TGuestCable* Cable = nullptr;
    TFacts Facts;
    TGuestMonitor Monitor;
    TGuestScreen Screen;

private:
    bool Keys(const QList<QByteArray>& Names);
    // Alt+P, and S once the menu shows.
    bool OpenSettings();
    // A line to the cable that it answers on the console, waited for.
    bool Acknowledged(const QByteArray& Line, const QByteArray& Answer);
    // Waits until the cable's report holds, for up to Ms.
    bool WaitForCable(const std::function<bool()>& Holds, int Ms);
    // Keeps the screen as a picture beside the test, to look at when a step failed.
    void Keep(const QString& Step) const;
    int WindowHeight() const { return Screen.Windows().height(); }

    TGuestBoot& Boot_;
    QString Case_;
    QString Socket_;
    int ClosedHeight_ = 0; // the window's height at start, the settings closed
};
