#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// scripts/run started where there is no display: it must say so in one line and stop before
// it builds anything, where Qt would otherwise abort the program after the build.

class TRunScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesWithoutDisplay_data()
    {
        QTest::addColumn<bool>("SetButEmpty");
        QTest::newRow("display variables unset") << false;
        QTest::newRow("display variables empty") << true;
    }

    void refusesWithoutDisplay()
    {
        QFETCH(bool, SetButEmpty);
        QTemporaryDir Work;
        QVERIFY(Work.isValid());
        // A cmake that only notes it was called: the build must not start.
        const QString Log = Work.filePath("cmake.log");
        QFile Fake(Work.filePath("cmake"));
        QVERIFY(Fake.open(QIODevice::WriteOnly));
        Fake.write("#!/bin/sh\necho \"$*\" >>\"" + Log.toUtf8() + "\"\n");
        Fake.close();
        Fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment Environment;
        Environment.insert("PATH", Work.path() + ":/usr/sbin:/usr/bin:/sbin:/bin");
        Environment.insert("HOME", Work.path());
        if (SetButEmpty) {
            Environment.insert("DISPLAY", "");
            Environment.insert("WAYLAND_DISPLAY", "");
        }
        QProcess Run;
        Run.setProcessEnvironment(Environment);
        Run.start(PADLOOM_SOURCE_DIR "/scripts/run", {});
        QVERIFY(Run.waitForFinished(30'000));
        QCOMPARE(Run.exitStatus(), QProcess::NormalExit);
        QVERIFY(Run.exitCode() != 0);
        const QByteArray Said = Run.readAllStandardError();
        QCOMPARE(Said.count('\n'), 1);
        QVERIFY2(Said.contains("DISPLAY") && Said.contains("WAYLAND_DISPLAY"), Said.constData());
        QVERIFY2(!QFile::exists(Log), "started building");
        QVERIFY(Run.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TRunScriptTest)
#include "test_run_script.moc"
