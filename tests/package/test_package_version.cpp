#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "CommandRun.h"

// The package's version as scripts/package gives it, in clones of this repository: each
// commit's package newer than the one before and older than the release the commits lead to,
// the same from a shallow clone, the tag the release, and after it a project() that must name
// the next one. dpkg judges the order.

namespace
{

bool SortsBelow(const QString& Lower, const QString& Higher)
{
    return Run("dpkg", {"--compare-versions", Lower, "lt", Higher}).Code == 0;
}

TRun VersionIn(const QString& Folder)
{
    return Run(Folder + "/scripts/package", {"--print-version"});
}

} // namespace

class TPackageVersionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir Work;
    QString Clone;
    const QString Release = PADLOOM_PROJECT_VERSION "-1";
    const QStringList As{"-c", "user.name=Test", "-c", "user.email=test@localhost"};

    // A commit a second after the clone's last: versions tell commits apart to the second.
    void Commit(const QString& Message)
    {
        const TRun Last = Run("git", {"-C", Clone, "log", "-1", "--format=%ct"});
        QProcessEnvironment Later = QProcessEnvironment::systemEnvironment();
        Later.insert("GIT_COMMITTER_DATE",
                     QString("@%1 +0000").arg(Last.Out.trimmed().toLongLong() + 1));
        const TRun Committed =
            Run("git",
                QStringList{"-C", Clone} + As +
                    QStringList{"commit", "--quiet", "--allow-empty", "-m", Message},
                Later);
        QVERIFY2(Committed.Code == 0, qPrintable(Committed.Err));
    }

    void Tag(const QString& Name)
    {
        QCOMPARE(Run("git", QStringList{"-C", Clone} + As + QStringList{"tag", Name}).Code, 0);
    }

private slots:
    void init()
    {
        QVERIFY(Work.isValid());
        Clone = Work.filePath(QTest::currentTestFunction());
        const TRun Cloned = Run("git", {"clone", "--quiet", PADLOOM_SOURCE_DIR, Clone});
        QVERIFY2(Cloned.Code == 0, qPrintable(Cloned.Err));
    }

    void betweenReleasesTheCommitFollowsTheNextRelease()
    {
        const TRun Here = VersionIn(Clone);
        QCOMPARE(Here.Code, 0);
        const QString Commit = Run("git", {"-C", Clone, "rev-parse", "HEAD"}).Out.trimmed();
        QProcessEnvironment Utc = QProcessEnvironment::systemEnvironment();
        Utc.insert("TZ", "UTC");
        const QString Day =
            Run("git", {"-C", Clone, "log", "-1", "--date=format-local:%Y%m%d", "--format=%cd"},
                Utc)
                .Out.trimmed();
        if (Here.Out.trimmed() == Release)
            QSKIP("this commit is the release itself");
        static const QRegularExpression Snapshot(R"(^(.*)~git(\d{8})\.\d{6}\.([0-9a-f]{8})-1$)");
        const QRegularExpressionMatch Parts = Snapshot.match(Here.Out.trimmed());
        QVERIFY2(Parts.hasMatch(), qPrintable(Here.Out));
        QCOMPARE(Parts.captured(1), QString(PADLOOM_PROJECT_VERSION));
        QCOMPARE(Parts.captured(2), Day);
        QCOMPARE(Parts.captured(3), Commit.left(8));
        QVERIFY2(SortsBelow(Here.Out.trimmed(), Release), qPrintable(Here.Out));
    }

    void aShallowCloneGivesTheSame()
    {
        const QString Shallow = Work.filePath("shallow");
        const TRun Cloned =
            Run("git", {"clone", "--quiet", "--depth", "1", "file://" PADLOOM_SOURCE_DIR, Shallow});
        QVERIFY2(Cloned.Code == 0, qPrintable(Cloned.Err));
        QCOMPARE(VersionIn(Shallow).Out, VersionIn(Clone).Out);
        QCOMPARE(VersionIn(Shallow).Code, 0);
    }

    void twoCommitsInARowSortUpwardsBelowTheRelease()
    {
        const QString First = VersionIn(Clone).Out.trimmed();
        if (First == Release)
            QSKIP("this commit is the release itself");
        Commit("Later");
        const QString Second = VersionIn(Clone).Out.trimmed();
        Commit("Later again");
        const QString Third = VersionIn(Clone).Out.trimmed();
        QVERIFY2(SortsBelow(First, Second), qPrintable(First + " then " + Second));
        QVERIFY2(SortsBelow(Second, Third), qPrintable(Second + " then " + Third));
        QVERIFY2(SortsBelow(Third, Release), qPrintable(Third));
    }

    void theTagIsTheRelease()
    {
        const QString Before = VersionIn(Clone).Out.trimmed();
        if (Before == Release)
            QSKIP("this commit is the release itself");
        Commit("The release");
        Tag("v" PADLOOM_PROJECT_VERSION);
        const TRun Tagged = VersionIn(Clone);
        QCOMPARE(Tagged.Code, 0);
        QCOMPARE(Tagged.Out.trimmed(), Release);
        QVERIFY(Before == Release || SortsBelow(Before, Release));
        // A commit after the release whose project() still names it has no version.
        Commit("After");
        const TRun After = VersionIn(Clone);
        QCOMPARE(After.Code, 1);
        QVERIFY2(After.Err.contains("project() must name the next release"), qPrintable(After.Err));
    }

    // debuild in the clone itself, whose changelog names the next release: refused, for the
    // commit's own version; at the release's tag it goes on.
    void debuildInACloneTakesOnlyTheCommitsVersion()
    {
        const QStringList Clean{"-C", Clone, "-f", "debian/rules", "override_dh_auto_clean"};
        const TRun Snapshot = Run("make", Clean);
        if (VersionIn(Clone).Out.trimmed() == Release) {
            QVERIFY2(Snapshot.Code == 0, qPrintable(Snapshot.Err));
            return;
        }
        QCOMPARE(Snapshot.Code, 2);
        QVERIFY2(Snapshot.Err.contains("build it with scripts/package"), qPrintable(Snapshot.Err));
        Commit("The release");
        Tag("v" PADLOOM_PROJECT_VERSION);
        const TRun Tagged = Run("make", Clean);
        QVERIFY2(Tagged.Code == 0, qPrintable(Tagged.Err));
    }
};

QTEST_GUILESS_MAIN(TPackageVersionTest)
#include "test_package_version.moc"
