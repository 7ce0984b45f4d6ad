#pragma once

#include <QProcess>
#include <QString>

// Builds de_DE.UTF-8 in Dir, where LOCPATH=Dir finds it: a locale that writes numbers with a
// decimal comma, whichever locales the machine has generated. False when localedef fails.
inline bool BuildDecimalCommaLocale(const QString& Dir)
{
    QProcess Localedef;
    Localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", Dir + "/de_DE.UTF-8"});
    return Localedef.waitForFinished(60000) && Localedef.exitStatus() == QProcess::NormalExit &&
           Localedef.exitCode() == 0;
}
