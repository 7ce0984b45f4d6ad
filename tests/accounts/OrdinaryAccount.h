#pragma once

#include <QProcess>
#include <QString>

#include <optional>
#include <sys/types.h>

// The tests run the programs as users run them: as an ordinary account. Run as root, as CI runs
// them, they start the programs as an unprivileged account directly, with no launcher's
// variables; run as a user, as that user.

struct TOrdinaryAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// The unprivileged account every Debian system has (nobody) when the tests run as root; none
// when they run as a user already.
std::optional<TOrdinaryAccount> OrdinaryAccount();

// Process starts as Account: no supplementary group, its group, then its user, for good, and it
// ends when the test program does. A child that cannot become it ends with 126 before it
// executes anything.
void StartAs(QProcess& Process, const TOrdinaryAccount& Account);

// Whether Account may execute File where it lies: a build tree in a private folder (a home of
// mode 0700) is out of its reach.
bool CanExecute(const TOrdinaryAccount& Account, const QString& File);

// File, where Account can execute it; otherwise a copy in Folder, which is opened to everyone for
// reading and entering, with the window program a launcher finds beside it (File-window) where
// there is one. Empty when the copy failed.
QString ReachableBy(const TOrdinaryAccount& Account, const QString& File, const QString& Folder);

// Gives File CAP_SYS_RAWIO, permitted and raised at exec, as `setcap cap_sys_rawio+ep` and the
// package's postinst do; needs root. False where the file system keeps no capabilities.
bool GiveRawio(const QString& File);
