#pragma once

#include "Buttons.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "MessageBoxReader.h"
#include "padloom.h"
#include "Timer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <vector>

// The fonts the main window's pop-ups draw their text in, as matched from the installed fonts:
// both drop-down menus and their entries, the frequency field's own menu and its entries, and
// an error box's message and button. Each is reached as the user reaches it, on a shown and
// active window: the menus by clicks on the menu bar, the field's menu as the context-menu key
// raises it, the error box by applying a rate of 0 Hz.
struct TPopUpFont {
    QString Name;
    QString Family;
    int PixelSize = 0;
};

namespace PopUpFontsDetail
{

inline TPopUpFont InUse(const QString& Name, const QFont& Font)
{
    const QFontInfo Info(Font);
    return {Name, Info.family(), Info.pixelSize()};
}

inline void AddMenu(std::vector<TPopUpFont>& Fonts, const QString& Name, const QMenu& Menu)
{
    Fonts.push_back(InUse(Name, Menu.font()));
    for (QAction* Entry : Menu.actions())
        if (!Entry->isSeparator())
            Fonts.push_back(
                InUse(Name + " > " + Entry->text(), Entry->font().resolve(Menu.font())));
}

inline void OpenFromMenuBar(TFormControl& Form, TMenuItem* Entry, QMenu*& Opened)
{
    const QRect At = Form.Menu->actionGeometry(Entry->Action());
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {}, At.center());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 5000);
    Opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(Opened);
}

// Once a pop-up has gone, the window manager hands the activation back to the window; the
// offscreen platform has none, so the test does it. The focus within the window must have
// stayed in the frequency field meanwhile.
inline void BackToTheWindow(TFormControl& Form)
{
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Form.focusWidget(), static_cast<QWidget*>(Form.EDFreq), 5000);
    Form.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(&Form), 5000);
    QVERIFY(Form.EDFreq->hasFocus());
}

} // namespace PopUpFontsDetail

// Fails the running test if a pop-up does not come up as the user expects it to.
inline void ReadPopUpFonts(TFormControl& Form, std::vector<TPopUpFont>& Fonts)
{
    using namespace PopUpFontsDetail;
    QMenu* Help = nullptr;
    OpenFromMenuBar(Form, Form.About1, Help);
    if (!Help)
        return;
    AddMenu(Fonts, "Help", *Help);
    // A second click on its entry in the bar closes the menu.
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {},
                      Form.Menu->actionGeometry(Form.About1->Action()).center());
    BackToTheWindow(Form);
    if (QTest::currentTestFailed())
        return;

    QMenu* Options = nullptr;
    OpenFromMenuBar(Form, Form.Options1, Options);
    if (!Options)
        return;
    AddMenu(Fonts, "Options", *Options);
    QTest::mouseClick(Options, Qt::LeftButton, {},
                      Options->actionGeometry(Form.MnuSettings->Action()).center());
    BackToTheWindow(Form);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!Form.TimerSettings->Enabled(), 5000);

    // The field's menu runs its own loop: it is read and closed from inside it.
    QTimer Reader;
    QObject::connect(&Reader, &QTimer::timeout, &Reader, [&] {
        if (auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            AddMenu(Fonts, "frequency field", *Menu);
            Menu->close();
        }
    });
    Reader.start(5);
    const QPoint Centre = Form.EDFreq->rect().center();
    QContextMenuEvent Key(QContextMenuEvent::Keyboard, Centre, Form.EDFreq->mapToGlobal(Centre));
    QApplication::sendEvent(Form.EDFreq, &Key);
    Reader.stop();
    BackToTheWindow(Form);
    if (QTest::currentTestFailed())
        return;

    TBoxReader Boxes;
    for (const char Digit : {'0', '0'})
        QTest::keyClick(Form.windowHandle(), Digit);
    QTest::mouseClick(Form.BtnOK, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Boxes.Count, 1, 5000);
    QCOMPARE(Boxes.Text, QString("Division by zero."));
    Fonts.push_back(InUse("error box message", Boxes.TextFont));
    Fonts.push_back(InUse("error box button", Boxes.ButtonFont));
}
