#include "Application.h"

#include "Accessible.h"
#include "ErrorDisplay.h"
#include "Fonts.h"
#include "MaximiseUndo.h"
#include "WindowFrame.h"

#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace
{

TApplication* TheApplication = nullptr;

// Forms are laid out in physical pixels and scale themselves by the screen's density; Qt's own
// high-DPI scaling would scale them a second time. It has to be off before QApplication exists.
int& DisableQtScaling(int& Argc)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return Argc;
}

// The layouts were drawn against the classic desktop colours: a mid-grey button face that both
// the white highlight and the grey shadow of a bevel stand out from.
void UseClassicColours()
{
    QPalette Palette = QApplication::palette();
    const QColor Face(212, 208, 200);
    for (const auto Role : {QPalette::Window, QPalette::Button, QPalette::Midlight})
        Palette.setColor(Role, Face);
    Palette.setColor(QPalette::Light, Qt::white);
    Palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    Palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    Palette.setColor(QPalette::Shadow, QColor(64, 64, 64));
    QApplication::setPalette(Palette);
}

// Window managers draw a title in a bold font of their own, as large as the desktop's default
// font or larger than the program's, and centre it on the bar with room for the bar's icon and
// buttons on both sides: about twice the bar's height at one end for a box's buttons, and as much
// room again at the other.
constexpr int TitleRoomInBars = 2 * 2;
// Where the bar's height is not known, it is about twice the title's line high.
constexpr int BarInTitleLines = 2;

// A message box makes itself as narrow as its text, and window managers then cut its title to
// a few letters: it is made wide enough for the whole title, in a title font as large as
// desktops use, and for the title bar's buttons beside it, as high as the bar of the window it
// comes up over where that has one.
void KeepTitleWhole(QMessageBox& Box, const QWidget* Over)
{
    auto* Grid = qobject_cast<QGridLayout*>(Box.layout());
    if (!Grid)
        return;
    QFont Title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    for (const QFont& Other : {QApplication::font(), Box.font()})
        if (QFontInfo(Other).pixelSize() > QFontInfo(Title).pixelSize())
            Title = Other;
    Title.setBold(true);
    const QFontMetrics Metrics(Title);
    // As the screen shows it: Qt may not have learnt the frame yet.
    const int Told =
        Over && Over->windowHandle() ? CurrentFrameMargins(*Over->windowHandle()).top() : 0;
    const int Bar = std::max(Told, BarInTitleLines * Metrics.height());
    const int Width = Metrics.horizontalAdvance(Box.windowTitle()) + TitleRoomInBars * Bar;
    Grid->addItem(new QSpacerItem(Width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  Grid->rowCount(), 0, 1, Grid->columnCount());
}

} // namespace

TApplication::TApplication(int& Argc, char** Argv) : App_(DisableQtScaling(Argc), Argv)
{
    TheApplication = this;
    // The controls show their handlers' errors in the application's display.
    SetErrorDisplay([](const std::exception& Error) { TheApplication->ShowException(Error); });
    RegisterLayoutFonts();
    UseClassicColours();
    InstallAccessibleControls();
    // The program's icon, for its task-bar button, comes with its resources when it has one:
    // every image under :/MainIcon, one per size.
    QIcon MainIcon;
    const QDir IconImages(QStringLiteral(":/MainIcon"));
    for (const QString& Image : IconImages.entryList(QDir::Files))
        MainIcon.addFile(IconImages.filePath(Image));
    if (!MainIcon.isNull())
        QApplication::setWindowIcon(MainIcon);
}

TApplication::~TApplication()
{
    // Forms go before the QApplication they live in.
    Forms_.clear();
    SetErrorDisplay(nullptr);
    TheApplication = nullptr;
}

TApplication* TApplication::Instance()
{
    return TheApplication;
}

void TApplication::SetTitle(const QString& Title)
{
    Title_ = Title;
    QApplication::setApplicationDisplayName(Title);
}

void TApplication::Adopt(std::unique_ptr<QWidget> Form)
{
    if (!MainForm_)
        MainForm_ = Form.get();
    Forms_.push_back(std::move(Form));
}

int TApplication::Run()
{
    if (!MainForm_)
        return 0;
    // Only the main form's closing ends the run, not the closing of any other window.
    QApplication::setQuitOnLastWindowClosed(false);
    MainForm_->installEventFilter(&MainFormWatch_);
    MainForm_->show();
    // A window manager makes the new window active; without one nothing would, and keys typed
    // at once would go nowhere.
    MainForm_->activateWindow();
    App_.exec();
    MainForm_->removeEventFilter(&MainFormWatch_);
    return 0;
}

bool TApplication::TMainFormWatch::eventFilter(QObject* Watched, QEvent* Event)
{
    // A close can still be refused by the form; look once it has been handled.
    if (Event->type() == QEvent::Close) {
        auto* Form = static_cast<QWidget*>(Watched);
        QMetaObject::invokeMethod(
            Form,
            [Form] {
                if (!Form->isVisible())
                    QApplication::quit();
            },
            Qt::QueuedConnection);
    }
    return false;
}

void TApplication::Report(TRecurringFailure* Recurrence, const char* Message)
{
    if (!Recurrence) {
        ShowException(std::runtime_error(Message));
        return;
    }
    const QString Text = QString::fromUtf8(Message);
    if (!Recurrence->Report(Text))
        return;
    QMetaObject::invokeMethod(
        &App_, [this, Text] { ShowException(std::runtime_error(Text.toStdString())); },
        Qt::QueuedConnection);
}

void TApplication::ShowException(const std::exception& Error)
{
    // The box belongs to the window it comes up over: the active one, else the main window,
    // as when a poll fails before any window is active. A window system keeps a box above the
    // window it belongs to; one that belongs to none may open behind the main window.
    QPointer<QWidget> Over = QApplication::activeWindow();
    if (!Over && MainForm_ && MainForm_->isVisible())
        Over = MainForm_;
    QMessageBox Box(QMessageBox::Critical, Title_,
                    DisplayedErrorText(QString::fromUtf8(Error.what())), QMessageBox::Ok, Over);
    Box.setObjectName("ErrorBox");
    // The box speaks in the font of the window it comes up over, the main window's when none
    // is shown, as the menus do, not in the application's.
    const QPointer<QWidget> Window = Over ? Over.data() : MainForm_;
    if (Window)
        Box.setFont(Window->font());
    KeepTitleWhole(Box, Window);
    TMaximiseUndo::Watch(&Box);
    Box.exec();
    // Without a window manager nothing else would make the window active again.
    if (Window && Window->isVisible())
        Window->activateWindow();
}

QString DisplayedErrorText(const QString& Message)
{
    if (Message.isEmpty() || Message.back() <= QChar('.'))
        return Message;
    return Message + QChar('.');
}
