#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

// The least a Qt Widgets program with Padloom's window can cost: a fixed window with a client
// area of 465 x 176 and a two-entry menu bar, nothing in it. Padloom's start-up and memory are
// measured against this. With "--tick MS" it also runs a timer that does nothing every MS
// milliseconds: what merely waking up at the poll rate costs on this machine.
int main(int Argc, char** Argv)
{
    QApplication Application(Argc, Argv);
    QTimer Tick;
    if (Argc == 3 && std::strcmp(Argv[1], "--tick") == 0) {
        QObject::connect(&Tick, &QTimer::timeout, &Application, [] {});
        Tick.start(std::atoi(Argv[2]));
    }
    QMainWindow Window;
    Window.setWindowTitle("Padloom floor");
    QMenu* Options = Window.menuBar()->addMenu("O&ptions");
    Options->addAction("&Settings");
    Options->addSeparator();
    Options->addAction("E&xit", &Window, &QWidget::close);
    Window.menuBar()->addMenu("&Help")->addAction("&About...");
    auto* Client = new QWidget(&Window);
    Client->setFixedSize(465, 176);
    Window.setCentralWidget(Client);
    Window.show();
    return Application.exec();
}
