#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The sizes of the port reader's request and reply, in bytes.
constexpr std::size_t RequestBytes = 2;
constexpr std::size_t ReplyBytes = 13;

// A child that answers every request with a reply of zeros at once: the second process and its
// wake-up each poll, with nothing else. Returns the window's end of the channel.
int StartEcho()
{
    int Ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0)
        std::exit(1);
    if (fork() == 0) {
        close(Ends[0]);
        std::uint8_t Message[ReplyBytes] = {};
        while (read(Ends[1], Message, RequestBytes + 1) > 0)
            if (write(Ends[1], Message, ReplyBytes) != ReplyBytes)
                break;
        _exit(0);
    }
    close(Ends[1]);
    return Ends[0];
}

} // namespace

// The least a Qt Widgets program with Padloom's window can cost: a fixed window with a client
// area of 465 x 176 and a two-entry menu bar, nothing in it. Padloom's start-up and memory are
// measured against this. With "--tick MS" it also runs a timer that does nothing every MS
// milliseconds: what merely waking up at the poll rate costs on this machine. With "--tick MS
// --echo" each tick also sends a child process a request and waits for its reply, as a poll
// does: what a second process costs with no work in it.
int main(int Argc, char** Argv)
{
    const bool Ticks = Argc >= 3 && std::strcmp(Argv[1], "--tick") == 0;
    const bool Echo = Ticks && Argc == 4 && std::strcmp(Argv[3], "--echo") == 0;
    const int Channel = Echo ? StartEcho() : -1;
    QApplication Application(Argc, Argv);
    QTimer Tick;
    if (Ticks) {
        // Padloom's poll timer is precise, to the millisecond.
        Tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Tick, &QTimer::timeout, &Application, [Channel] {
            std::uint8_t Reply[ReplyBytes] = {};
            if (Channel >= 0 && send(Channel, Reply, RequestBytes, MSG_NOSIGNAL) > 0)
                recv(Channel, Reply, sizeof Reply, 0);
        });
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
