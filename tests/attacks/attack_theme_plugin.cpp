// A Qt platform theme plugin named "x": Qt finds it by its metadata in the platformthemes folder
// under -platformpluginpath and loads it for -platformtheme x. It acts as it is mapped.

#include "WindowAttack.h"

#include <QObject>

class TAttackTheme : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE
                          "attack_theme_plugin.json")
};

[[gnu::constructor]] static void OnLoad()
{
    AttackFromHere("loaded");
}

#include "attack_theme_plugin.moc"
