#include "console_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <cerrno>
#include <csignal>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host/directory_lock.hpp"
#include "quorvel_version.hpp"
#include "server/config_file.hpp"

namespace quorvel {

namespace {

// The window's design, in dialog units.
constexpr QPoint window_position{30, 20};
constexpr QSize window_size{290, 320};

struct ControlDesign {
    const char* number;
    int x, y, width, height;
};
constexpr ControlDesign group_box{"-1", 5, 5, 280, 90};
constexpr ControlDesign system_browse{"601", 230, 34, 50, 15};
constexpr ControlDesign work_browse{"701", 230, 74, 50, 15};
constexpr ControlDesign system_edit{"600", 10, 19, 270, 10};
constexpr ControlDesign work_edit{"700", 10, 59, 270, 10};
constexpr ControlDesign system_text{"602", 10, 32, 200, 10};
constexpr ControlDesign system_hint{"603", 10, 42, 200, 10};
constexpr ControlDesign work_text{"702", 10, 72, 200, 10};
constexpr ControlDesign work_hint{"703", 10, 82, 200, 10};
constexpr ControlDesign event_log{"900", 5, 105, 280, 200};
constexpr ControlDesign version_text{"1000", 5, 305, 280, 10};

}  // namespace

ConsoleWindow::ConsoleWindow(ServerConfig config, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      log_view_(new EventLogView(this)),
      front_end_(*log_view_, [this] { on_wakeup(); }) {
    setObjectName(QStringLiteral("QUORVEL"));
    setWindowTitle(QStringLiteral(" "));

    // Average width of the letters, as dialog units take it, and the line height.
    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    dialog_unit_x_ = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    dialog_unit_y_ = std::max(1, metrics.height());

    build_controls();
    const QRect frame = dialog_rect(window_position.x(), window_position.y(), window_size.width(),
                                    window_size.height());
    move(frame.topLeft());
    setFixedSize(frame.size());

    // Initialisation: the title, the directories, then the network (which starts the cycle).
    ServiceOptions service;
    service.mode = service_mode_from_environment(front_end_);
#ifdef QUORVEL_WEB_CONSOLE
    // QUORVEL_HTTP=[ADDRESS:]PORT: the web console looks on through the front-end.
    web_ =
        web::start_web_console("quorvel", web::http_argument(0, nullptr), config.start_directory);
    server_ = std::make_unique<Server>(web_ ? web_->observed(front_end_) : front_end_,
                                       std::move(config), std::move(service));
    if (web_) {
        web_->attach(*server_);
    }
#else
    server_ = std::make_unique<Server>(front_end_, std::move(config), std::move(service));
#endif
    setWindowTitle(QString::fromUtf8(window_title));
    show_directories();
    server_->open_window();
}

ConsoleWindow::~ConsoleWindow() {
    front_end_.end();
}

QRect ConsoleWindow::dialog_rect(int x, int y, int width, int height) const {
    return {x * dialog_unit_x_ / 4, y * dialog_unit_y_ / 8, width * dialog_unit_x_ / 4,
            height * dialog_unit_y_ / 8};
}

void ConsoleWindow::build_controls() {
    const auto place = [this](QWidget* widget, const ControlDesign& design) {
        widget->setObjectName(QString::fromLatin1(design.number));
        widget->setGeometry(dialog_rect(design.x, design.y, design.width, design.height));
    };
    const auto text = [&](const ControlDesign& design, const char* content) {
        auto* label = new QLabel(QString::fromUtf8(content), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, design);
    };

    auto* box = new QGroupBox(QStringLiteral("Répertoire système et répertoire de travail"), this);
    box->setAlignment(Qt::AlignHCenter);
    place(box, group_box);

    // In the dialog template's order; the group box comes first so the controls lie above it.
    auto* system_button = new QPushButton(QStringLiteral("Parcourir..."), this);
    auto* work_button = new QPushButton(QStringLiteral("Parcourir..."), this);
    system_edit_ = new QLineEdit(this);
    work_edit_ = new QLineEdit(this);
    place(system_button, system_browse);
    place(work_button, work_browse);
    place(system_edit_, system_edit);
    place(work_edit_, work_edit);
    for (QPushButton* button : {system_button, work_button}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    for (QLineEdit* edit : {system_edit_, work_edit_}) {
        edit->setFocusPolicy(Qt::StrongFocus);
    }
    text(system_text, "Le répertoire système émule la disquette A: du serveur");
    text(system_hint, "Sélectionnez un fichier quelconque de ce répertoire...");
    text(work_text, "Le répertoire de travail émule la disquette B: du serveur");
    text(work_hint, "Sélectionnez un fichier quelconque de ce répertoire...");
    place(log_view_, event_log);
    log_view_->raise();
    text(version_text, (std::string("Version ") + version).c_str());

    // The push buttons and edit fields take the focus in turn, in the order of the controls
    // (601, 701, 600, 700); the list does not.
    setTabOrder(system_button, work_button);
    setTabOrder(work_button, system_edit_);
    setTabOrder(system_edit_, work_edit_);

    connect(system_button, &QPushButton::clicked, this, [this] { browse(Unit::system); });
    connect(work_button, &QPushButton::clicked, this, [this] { browse(Unit::work); });
}

void ConsoleWindow::show_directories() {
    // The fields only show the directories; what is typed into them is never read back.
    system_edit_->setText(path_text(server_->config().system_directory));
    work_edit_->setText(path_text(server_->config().work_directory));
    system_edit_->setCursorPosition(0);
    work_edit_->setCursorPosition(0);
}

void ConsoleWindow::browse(Unit unit) {
    if (ended_) {
        return;
    }
    server_->browse(unit);
    if (!ended_) {
        show_directories();
    }
}

void ConsoleWindow::on_wakeup() {
    // The service runs from a posted call rather than inside the timer's or the notifier's own
    // event: a visit that shows a notice waits in the notice's event loop, and the wakeups must
    // go on there.
    if (ended_ || wakeup_posted_) {
        return;
    }
    wakeup_posted_ = true;
    QMetaObject::invokeMethod(this, &ConsoleWindow::run_wakeup, Qt::QueuedConnection);
}

void ConsoleWindow::run_wakeup() {
    wakeup_posted_ = false;
    if (ended_) {
        return;
    }
    server_->wake();
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    if (!ended_) {
        // The shut-down sequence: quorvel.ini, then the window ends with the end code 2.
        ended_ = true;
        server_->shut_down();
        front_end_.end();
        emit ended(2);
    }
    event->accept();
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Enter and everything else: not handled.
    QWidget::keyPressEvent(event);
}

void use_window_style() {
    // The plain style of classic dialogs; it also paints the log's scroll bar at a fraction
    // of the cost of the default style, which matters at one line per request.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(style);
    }
}

namespace {

#ifndef _WIN32
int signal_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}
#endif

// SIGINT and SIGTERM close the window the way its close box does, so quorvel.ini is saved. No
// operator is there to answer a notice: what it would say goes to stderr.
void close_on_termination_signals(ConsoleWindow& window) {
#ifndef _WIN32
    if (::pipe(signal_pipe) != 0) {
        return;
    }
    for (int fd : signal_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char drained[16];
        while (::read(signal_pipe[0], drained, sizeof drained) > 0) {
        }
        window.front_end().end();
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#else
    (void)window;
#endif
}

}  // namespace

int run_quorvel() {
    QApplication::setQuitOnLastWindowClosed(false);
    use_window_style();
    ServerConfig config = load_start_up_config();
    const DirectoryLock lock = DirectoryLock::acquire(config.start_directory);
    if (!lock.held() && lock.refusal().held) {
        std::fprintf(stderr,
                     "quorvel: le répertoire de départ %s est déjà servi par le processus %ld\n",
                     config.start_directory.c_str(), lock.refusal().holder);
        return 1;
    }
    ConsoleWindow window(std::move(config));
    close_on_termination_signals(window);
    QObject::connect(&window, &ConsoleWindow::ended, qApp, [] { QCoreApplication::exit(0); });
    window.show();
    QApplication::exec();
    return 0;
}

}  // namespace quorvel
