#include "qt_server_window.hpp"

#ifdef QUORVEL_WEB_CONSOLE
#include "web_console.hpp"
#endif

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
#include <cstdio>

#include "quorvel_version.hpp"
#include "termination_signals.hpp"
#include "window_layout.h"

namespace quorvel {

namespace {

// The window's design, in dialog units, as the Windows dialog's template has it.
constexpr QPoint window_position{QUORVEL_WINDOW_PLACE};
constexpr QSize window_size{QUORVEL_WINDOW_SIZE};

struct ControlDesign {
    int number;
    int x, y, width, height;
};
constexpr ControlDesign group_box{IDC_GROUP, QUORVEL_GROUP_RECT};
constexpr ControlDesign system_browse{IDC_SYSTEM_BROWSE, QUORVEL_SYSTEM_BROWSE_RECT};
constexpr ControlDesign work_browse{IDC_WORK_BROWSE, QUORVEL_WORK_BROWSE_RECT};
constexpr ControlDesign system_edit{IDC_SYSTEM_EDIT, QUORVEL_SYSTEM_EDIT_RECT};
constexpr ControlDesign work_edit{IDC_WORK_EDIT, QUORVEL_WORK_EDIT_RECT};
constexpr ControlDesign system_text{IDC_SYSTEM_TEXT, QUORVEL_SYSTEM_TEXT_RECT};
constexpr ControlDesign system_hint{IDC_SYSTEM_HINT, QUORVEL_SYSTEM_HINT_RECT};
constexpr ControlDesign work_text{IDC_WORK_TEXT, QUORVEL_WORK_TEXT_RECT};
constexpr ControlDesign work_hint{IDC_WORK_HINT, QUORVEL_WORK_HINT_RECT};
constexpr ControlDesign event_log{IDC_EVENT_LOG, QUORVEL_EVENT_LOG_RECT};
constexpr ControlDesign version_text{IDC_VERSION, QUORVEL_VERSION_RECT};
constexpr ControlDesign status_text{IDC_STATUS, QUORVEL_STATUS_RECT};

}  // namespace

QtServerWindow::QtServerWindow(ServerRuntime& runtime, NetworkObserver* observer,
                               const std::vector<std::string>& notes, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      log_view_(new EventLogView(this)),
      front_end_(*log_view_, [this] { on_wakeup(); }),
      runtime_(runtime) {
    setObjectName(QStringLiteral(QUORVEL_DIALOG));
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
    setWindowTitle(QString::fromUtf8(window_title));
    show_directories();
    runtime_.start(front_end_, observer);
    for (const std::string& note : notes) {
        front_end_.show_status(note);
    }
}

QtServerWindow::~QtServerWindow() {
    front_end_.end();
}

QRect QtServerWindow::dialog_rect(int x, int y, int width, int height) const {
    return {x * dialog_unit_x_ / 4, y * dialog_unit_y_ / 8, width * dialog_unit_x_ / 4,
            height * dialog_unit_y_ / 8};
}

void QtServerWindow::build_controls() {
    const auto place = [this](QWidget* widget, const ControlDesign& design) {
        widget->setObjectName(QString::number(design.number));
        widget->setGeometry(dialog_rect(design.x, design.y, design.width, design.height));
    };
    const auto text = [&](const ControlDesign& design, const char* content) {
        auto* label = new QLabel(QString::fromUtf8(content), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, design);
    };

    auto* box = new QGroupBox(QString::fromUtf8(QUORVEL_GROUP_TEXT), this);
    box->setAlignment(Qt::AlignHCenter);
    place(box, group_box);

    // In the dialog template's order; the group box comes first so the controls lie above it.
    auto* system_button = new QPushButton(QString::fromUtf8(QUORVEL_BROWSE_TEXT), this);
    auto* work_button = new QPushButton(QString::fromUtf8(QUORVEL_BROWSE_TEXT), this);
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
    text(system_text, QUORVEL_SYSTEM_TEXT);
    text(system_hint, QUORVEL_HINT_TEXT);
    text(work_text, QUORVEL_WORK_TEXT);
    text(work_hint, QUORVEL_HINT_TEXT);
    place(log_view_, event_log);
    log_view_->raise();
    text(version_text, (std::string("Version ") + version).c_str());
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    place(status_, status_text);
    front_end_.set_status_view(status_);

    // The push buttons and edit fields take the focus in turn, in the order of the controls
    // (601, 701, 600, 700); the list does not.
    setTabOrder(system_button, work_button);
    setTabOrder(work_button, system_edit_);
    setTabOrder(system_edit_, work_edit_);

    connect(system_button, &QPushButton::clicked, this, [this] { browse(Unit::system); });
    connect(work_button, &QPushButton::clicked, this, [this] { browse(Unit::work); });
}

void QtServerWindow::show_directories() {
    // The fields only show the directories; what is typed into them is never read back.
    system_edit_->setText(qt_text(runtime_.config().system_directory));
    work_edit_->setText(qt_text(runtime_.config().work_directory));
    system_edit_->setCursorPosition(0);
    work_edit_->setCursorPosition(0);
}

void QtServerWindow::browse(Unit unit) {
    if (ended_) {
        return;
    }
    runtime_.browse(unit, [this](const std::string& directory, const std::string& start) {
        return front_end_.choose_file(directory, start);
    });
    if (!ended_) {
        show_directories();
    }
}

void QtServerWindow::on_wakeup() {
    // The service runs from a posted call rather than inside the timer's or the notifier's own
    // event: a visit that shows a notice waits in the notice's event loop, and the wakeups must
    // go on there.
    if (ended_ || wakeup_posted_) {
        return;
    }
    wakeup_posted_ = true;
    QMetaObject::invokeMethod(this, &QtServerWindow::run_wakeup, Qt::QueuedConnection);
}

void QtServerWindow::run_wakeup() {
    wakeup_posted_ = false;
    if (ended_) {
        return;
    }
    runtime_.wake();
}

void QtServerWindow::closeEvent(QCloseEvent* event) {
    if (!ended_) {
        // The shut-down sequence: quorvel.ini, then the window ends with the end code 2.
        ended_ = true;
        runtime_.shut_down();
        front_end_.end();
        emit ended(2);
    }
    event->accept();
}

void QtServerWindow::keyPressEvent(QKeyEvent* event) {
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

// SIGINT and SIGTERM close the window the way its close box does, so quorvel.ini is saved. No
// operator is there to answer a notice: what it would say goes to stderr.
void close_on_termination_signals(QtServerWindow& window) {
    const int descriptor = termination_signal_descriptor();
    if (descriptor < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        drain_termination_signals();
        window.front_end().end();
        window.close();
    });
}

}  // namespace

int run_quorvel() {
    QApplication::setQuitOnLastWindowClosed(false);
    use_window_style();
#ifdef QUORVEL_WEB_CONSOLE
    // Made before the runtime, so that the observer outlives the runtime's server.
    std::unique_ptr<web::WebConsole> web;
#endif
    ServerRuntime runtime;
    if (const auto& refusal = runtime.refusal()) {
        std::fprintf(stderr, "%s\n", refusal->text.c_str());
        return refusal->exit_status;
    }
#ifdef QUORVEL_WEB_CONSOLE
    // QUORVEL_HTTP=[ADDRESS:]PORT: the web console looks on; its address, or why it could not
    // start, shows in the window's status line (and on standard error).
    std::vector<std::string> web_notes;
    web = web::start_web_console("quorvel", web::http_argument(0, nullptr),
                                 runtime.config().start_directory,
                                 [&](const std::string& line) { web_notes.push_back(line); });
    QtServerWindow window(runtime, web ? &web->observer() : nullptr, web_notes);
#else
    QtServerWindow window(runtime);
#endif
    close_on_termination_signals(window);
    QObject::connect(&window, &QtServerWindow::ended, qApp, [] { QCoreApplication::exit(0); });
    window.show();
    QApplication::exec();
    return 0;
}

}  // namespace quorvel
