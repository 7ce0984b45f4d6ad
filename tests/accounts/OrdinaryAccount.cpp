/*
 * Lets tests that run as root act as an unprivileged account. OrdinaryAccount finds nobody;
 * StartAs switches a QProcess child to it before exec. CanExecute asks a forked child running as
 * the account; ReachableBy otherwise copies the file, and any File-window beside it, into an
 * opened folder. GiveRawio writes a file capability into the security.capability attribute.
 */
#include "OrdinaryAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// Raw calls: in a child forked from a threaded process only these are safe.
bool BecomeAccount(const TOrdinaryAccount& Account)
{
    // The groups and group must change before the user, since once the uid is no longer root the
    // process may no longer change them.
    return syscall(SYS_setgroups, 0, nullptr) == 0 &&
           syscall(SYS_setresgid, Account.Gid, Account.Gid, Account.Gid) == 0 &&
           syscall(SYS_setresuid, Account.Uid, Account.Uid, Account.Uid) == 0;
}

} // namespace

std::optional<TOrdinaryAccount> OrdinaryAccount()
{
    // Only root can switch to another account, so a user's run gets nothing and keeps its own
    // identity.
    if (geteuid() != 0)
        return std::nullopt;
    const passwd* Nobody = getpwnam("nobody");
    // An entry named nobody that carries root's id would switch to nothing, so it is treated as
    // absent.
    if (!Nobody || Nobody->pw_uid == 0)
        return std::nullopt;
    return TOrdinaryAccount{Nobody->pw_uid, Nobody->pw_gid};
}

void StartAs(QProcess& Process, const TOrdinaryAccount& Account)
{
    Process.setChildProcessModifier([Account] {
        if (!BecomeAccount(Account))
            _exit(126);
        // After the change of ids, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

bool CanExecute(const TOrdinaryAccount& Account, const QString& File)
{
    const QByteArray Path = QFile::encodeName(File);
    const pid_t Child = fork();
    if (Child == 0)
        _exit(BecomeAccount(Account) && access(Path.constData(), X_OK) == 0 ? 0 : 1);
    int Status = 0;
    // Child > 0 rules out a failed fork; a child killed by a signal or ending nonzero means the
    // account cannot execute the file.
    return Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) &&
           WEXITSTATUS(Status) == 0;
}

QString ReachableBy(const TOrdinaryAccount& Account, const QString& File, const QString& Folder)
{
    if (CanExecute(Account, File))
        return File;
    const QFile::Permissions Open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
    const QString Copy = QDir(Folder).filePath(QFileInfo(File).fileName());
    // An existing copy is reused as it is, because QFile::copy does not overwrite a file.
    if (!QFile::setPermissions(Folder, Open) || !(QFile::exists(Copy) || QFile::copy(File, Copy)) ||
        !QFile::setPermissions(Copy, Open) || !CanExecute(Account, Copy))
        return {};
    // A launcher finds its window program beside itself.
    const QString Window = File + "-window";
    const QString WindowCopy = Copy + "-window";
    if (QFile::exists(Window) && (!(QFile::exists(WindowCopy) || QFile::copy(Window, WindowCopy)) ||
                                  !QFile::setPermissions(WindowCopy, Open)))
        return {};
    return Copy;
}

bool GiveRawio(const QString& File)
{
    vfs_cap_data Caps{};
    // Revision 2 with the effective flag makes the permitted capability raised as soon as the file
    // is executed.
    Caps.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    Caps.data[CAP_TO_INDEX(CAP_SYS_RAWIO)].permitted = CAP_TO_MASK(CAP_SYS_RAWIO);
    return setxattr(QFile::encodeName(File).constData(), "security.capability", &Caps,
                    XATTR_CAPS_SZ_2, 0) == 0;
}
