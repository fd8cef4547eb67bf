// The Qt server window driven through its real widgets, timer, notices and file chooser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "qt_server_window.hpp"
#include "server/network_init.hpp"
#include "server/server.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

// Only shown windows count, in the order QApplication lists its top-level widgets; a dialog that
// is hidden but not yet deleted is left out.
template <typename T>
std::vector<T*> visible_windows() {
    std::vector<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget); typed != nullptr && typed->isVisible()) {
            found.push_back(typed);
        }
    }
    return found;
}

// Reads the log back from the model behind the view, one string per row, so a test compares a
// whole log with one QStringList.
QStringList log_lines(QtServerWindow& window) {
    QStringList lines;
    const LogModel& model = window.log_view().lines();
    for (std::size_t row = 0; row < model.size(); ++row) {
        lines << model.line(row);
    }
    return lines;
}

// The log after a successful initialisation, framed by empty lines; tests compare it exactly, so
// the spacing before each colon must match the window's, and the directories go through qt_text as
// the window shows them.
QStringList initialised_lines(const ServerConfig& config) {
    return {QString(), QStringLiteral("Le nanoréseau est initialisé."),
            QStringLiteral("Disquette A: (système) : ") + qt_text(config.system_directory),
            QStringLiteral("Disquette B: (travail)    : ") + qt_text(config.work_directory),
            QString()};
}

// The configuration is taken only to match initialised_lines' signature; the failure lines name no
// directory.
QStringList failed_lines(const ServerConfig&) {
    return {QString(), QStringLiteral("ERREUR: le nanoréseau ne peut pas être initialisé."),
            QStringLiteral("Le répertoire système ne contient pas le fichier NR3.DAT"),
            QStringLiteral("Sélectionner un nouveau répertoire pour A:"), QString()};
}

// The request byte 0 (length) is 0 once the server has taken it.
bool served(const std::filesystem::path& mailbox) {
    // A read that gives no bytes counts as not served.
    const Bytes bytes = read_file(mailbox);
    return !bytes.empty() && bytes[0] == 0;
}

// Copies the bytes unchanged, so a file compares exactly with ini_text.
std::string file_text(const std::filesystem::path& path) {
    const Bytes bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// quorvel.ini as shut-down writes it.
std::string ini_text(const ServerConfig& config) {
    return config.system_directory + "\n" + config.work_directory + "\n";
}

// A request whose network task code no server knows: it always raises a notice.
Bytes unknown_request() {
    // The notice it raises reads "Code tache reseau inconnu = 10": task code 16 is shown in
    // hexadecimal.
    return request(16, 0);
}

// Runs action once a visible top-level window of type T appears (polled every few ms).
template <typename T>
QPointer<QTimer> when_shown(std::function<void(T&)> action) {
    // Parented to the application, the poll lives on after the caller returns, until it fires.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        const auto found = visible_windows<T>();
        // The timer is stopped before the action runs because the action may open nested event
        // loops (a chooser answered, a wait), where a running timer would call it again;
        // deleteLater frees it once control is back in the event loop.
        if (!found.empty()) {
            poll->deleteLater();
            poll->stop();
            // When several windows of the type are shown, the last one listed gets the action.
            action(*found.back());
        }
    });
    poll->start(2);
    // Returned as a QPointer so a caller whose window never shows can still delete the poll; it
    // turns null once the poll is deleted.
    return poll;
}

// The operator picks a file in the chooser and presses its Open button.
void confirm(QFileDialog& chooser, const std::filesystem::path& file) {
    // The full path lets a file be chosen in any directory; Open is clicked as the operator would,
    // so the chooser's own accept handling runs.
    chooser.selectFile(QString::fromStdString(file.string()));
    // The button box is looked up among the chooser's child widgets, which assumes Qt's
    // widget-based chooser.
    chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
}

// Answers every notice as soon as it is shown, remembering its text.
class NoticeOperator {
  public:
    // Every 2 ms, each shown message box has its text recorded and its Ok button clicked; the poll
    // stops when the object is destroyed, since the timer is a member.
    NoticeOperator() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QMessageBox* box : visible_windows<QMessageBox>()) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll_.start(2);
    }
    QStringList texts;

  private:
    QTimer poll_;
};

// NR3.DAT is written before the runtime is built because the runtime's initialisation reads it:
// without it the failure lines are logged and the cycle stays stopped.
struct WindowWithDirectory {
    explicit WindowWithDirectory(bool with_nr3_dat = true) {
        if (with_nr3_dat) {
            write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
        }
        runtime = std::make_unique<ServerRuntime>(dir.config());
        window = std::make_unique<QtServerWindow>(*runtime);
        window->show();
    }
    // Controls are found by object name, their number in the design: 600 and 700 are the system
    // and work directory fields, 601 and 701 their browse buttons; findChild gives null for an
    // unknown name.
    QLineEdit* edit(const char* number) { return window->findChild<QLineEdit*>(number); }
    QPushButton* button(const char* number) { return window->findChild<QPushButton*>(number); }

    // Declared first, the directory is destroyed last, after the window and runtime that use it.
    TempStartDirectory dir;
    std::unique_ptr<ServerRuntime> runtime;
    std::unique_ptr<QtServerWindow> window;
};

}  // namespace

// QTEST_MAIN runs each private slot as a test in order of declaration; a slot ending in _data
// gives the rows for the slot of the same name without it.
class QtServerWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void controls_follow_the_design();
    void initialisation_lines_data();
    void initialisation_lines();
    void log_line_is_added_below_and_shown();
    void pending_request_is_served_by_the_window_timer();
    void notices_stack_while_stations_are_served_and_close_ends_them();
    void program_closed_with_a_notice_open_writes_its_configuration();
    void browse_confirm_takes_the_directory_of_the_chosen_file();
    void browse_cancel_clears_the_log_and_keeps_the_directories();
    void browse_without_nr3_dat_leaves_the_cycle_stopped();
    void typing_and_enter_in_an_edit_field_change_nothing();
    void chooser_lists_every_file_and_takes_a_typed_name_that_does_not_exist();
    void station_bytes_show_as_windows_1252_and_controls_escaped();
    void status_line_shows_the_web_console_address_or_why_not_data();
    void status_line_shows_the_web_console_address_or_why_not();
    void chooser_takes_a_path_pasted_in_double_quotes();
};

void QtServerWindowTest::controls_follow_the_design() {
    WindowWithDirectory fixture;
    QtServerWindow& window = *fixture.window;
    QCOMPARE(window.windowTitle(), QStringLiteral(" Quorvel - Emulation du serveur nanoréseau"));
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes fix the window's size, which is the design's 290 by 360
    // dialog units through dialog_rect.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.size(), window.dialog_rect(0, 0, 290, 360).size());

    auto* box = window.findChild<QGroupBox*>("-1");
    QVERIFY(box != nullptr);
    QCOMPARE(box->title(), QStringLiteral("Répertoire système et répertoire de travail"));
    QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(box->geometry(), window.dialog_rect(5, 5, 280, 90));

    const struct {
        const char* number;
        QString text;
        QRect design;
    } texts[] = {
        {"602", "Le répertoire système émule la disquette A: du serveur", {10, 32, 200, 10}},
        {"603", "Sélectionnez un fichier quelconque de ce répertoire...", {10, 42, 200, 10}},
        {"702", "Le répertoire de travail émule la disquette B: du serveur", {10, 72, 200, 10}},
        {"703", "Sélectionnez un fichier quelconque de ce répertoire...", {10, 82, 200, 10}},
        {"1000", "Version 2009.09", {5, 305, 280, 10}},
    };
    // Below the version, the status line: how the service runs, here.
    auto* status = window.findChild<QLabel*>("1001");
    QVERIFY(status != nullptr);
    // The status label is 40 units high and wraps, so a hint longer than one line still fits.
    QCOMPARE(status->geometry(), window.dialog_rect(5, 316, 280, 40));
    QVERIFY(status->wordWrap());
    QVERIFY2(status->text().startsWith(QStringLiteral("service: ")), qPrintable(status->text()));
    for (const auto& expected : texts) {
        auto* label = window.findChild<QLabel*>(expected.number);
        QVERIFY2(label != nullptr, expected.number);
        QCOMPARE(label->text(), expected.text);
        QCOMPARE(label->geometry(),
                 window.dialog_rect(expected.design.x(), expected.design.y(),
                                    expected.design.width(), expected.design.height()));
    }
    for (const char* number : {"601", "701"}) {
        QPushButton* button = fixture.button(number);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("Parcourir..."));
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }
    QCOMPARE(fixture.button("701")->geometry(), window.dialog_rect(230, 74, 50, 15));
    QCOMPARE(fixture.edit("600")->text(), qt_text(fixture.dir.config().system_directory));
    QCOMPARE(fixture.edit("700")->text(), qt_text(fixture.dir.config().work_directory));
    QCOMPARE(fixture.edit("700")->geometry(), window.dialog_rect(10, 59, 270, 10));

    auto* list = window.findChild<EventLogView*>("900");
    QVERIFY(list != nullptr);
    QCOMPARE(list->geometry(), window.dialog_rect(5, 105, 280, 200));
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);

    // Tab goes round the push buttons and the edit fields in the order of the controls, never
    // into the list.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Keys go to the focus widget, so the window must be active before the tabs are sent.
    fixture.button("601")->setFocus();
    QStringList visited;
    // Four tabs from 601 visit 601, 701, 600 and 700, and the fourth brings focus back to 601; the
    // list, with NoFocus, is never visited.
    for (int i = 0; i < 4; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{"601", "701", "600", "700"}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("601"));
}

void QtServerWindowTest::initialisation_lines_data() {
    // The same test runs once with NR3.DAT written and once without.
    QTest::addColumn<bool>("with_nr3_dat");
    QTest::newRow("NR3.DAT present") << true;
    QTest::newRow("NR3.DAT missing") << false;
}

void QtServerWindowTest::initialisation_lines() {
    QFETCH(bool, with_nr3_dat);
    WindowWithDirectory fixture(with_nr3_dat);
    const QStringList expected =
        with_nr3_dat ? initialised_lines(fixture.dir.config()) : failed_lines(fixture.dir.config());
    QCOMPARE(log_lines(*fixture.window), expected);
    QCOMPARE(fixture.window->server().state().current_station, 0);
    // The cycle runs only when NR3.DAT loaded: ticks come, or the cycle is stopped (a stopped
    // cycle visits no mailbox, whatever wakes it).
    if (with_nr3_dat) {
        // QTRY_VERIFY keeps processing events, so the window's timer can tick, until a mailbox has
        // been visited or the default timeout ends.
        QTRY_VERIFY(fixture.window->mailbox_visits() > 0);
    } else {
        QVERIFY(!fixture.window->server().service().running());
        QCOMPARE(fixture.window->mailbox_visits(), 0);
        // How to try the server: in the status line, whole (wrapped), not in the EventLog.
        auto* status = fixture.window->findChild<QLabel*>("1001");
        QVERIFY(status != nullptr);
        const QString hint = QString::fromStdString(demo_hint_line(fixture.dir.config()));
        QVERIFY2(status->text().endsWith(hint), qPrintable(status->text()));
        // A height needed at the label's width no larger than its height means the wrapped hint is
        // shown whole.
        QVERIFY(status->heightForWidth(status->width()) <= status->height());
    }
}

void QtServerWindowTest::log_line_is_added_below_and_shown() {
    WindowWithDirectory fixture;
    EventLogView& view = fixture.window->log_view();
    // Five initialisation lines, then 200, then one more make 206 rows: "ligne 0" is row 5, so
    // "ligne 199" is row 204 and the last line row 205.
    for (int i = 0; i < 200; ++i) {
        fixture.window->server().log().linef(request_indent, "ligne %d", i);
    }
    fixture.window->server().log().line(handler_indent, "kodost = emulation disque Thomson");
    const LogModel& model = view.lines();
    QCOMPARE(model.size(), std::size_t{206});
    QCOMPARE(model.line(204), QStringLiteral("ligne 199"));
    // The 16 spaces are what handler_indent puts in front of the text.
    QCOMPARE(model.line(205), QString(16, ' ') + "kodost = emulation disque Thomson");
    // The newest line is in view, and the list scrolls sideways over 800 pixels.
    const QRect last = view.visualRect(model.index(205));
    QVERIFY(view.viewport()->rect().contains(last.center()));
    QVERIFY(view.verticalScrollBar()->value() > 0);
    // The scroll bar's maximum plus the viewport's width is the width the content scrolls over.
    QCOMPARE(view.horizontalScrollBar()->maximum() + view.viewport()->width(),
             EventLogView::scroll_width);
}

void QtServerWindowTest::pending_request_is_served_by_the_window_timer() {
    // Any notice raised while the request is served is answered, so no message box waits for an
    // operator.
    NoticeOperator operator_;
    WindowWithDirectory fixture;
    write_file(fixture.dir.mailbox(3), request(8, 0));
    // Only the window's own timer runs ticks here.
    QTRY_VERIFY_WITH_TIMEOUT(served(fixture.dir.mailbox(3)), 5000);
    QVERIFY(log_lines(*fixture.window)
                .contains("poste 03: longueur=24 - tache reseau=8 - tache application=0"));
}

void QtServerWindowTest::notices_stack_while_stations_are_served_and_close_ends_them() {
    WindowWithDirectory fixture;
    QtServerWindow& window = *fixture.window;
    QSignalSpy ended(&window, &QtServerWindow::ended);
    // Station 2's unknown network task raises one notice; station 5's request, task 9 with
    // application code 0x43, raises a second, "Code tache application inconnu = 43".
    write_file(fixture.dir.mailbox(2), unknown_request());
    write_file(fixture.dir.mailbox(5), request(9, 0x43));

    // Seen while the notices wait for the operator, from inside their event loops.
    bool first_notice_seen = false;
    bool first_notice_right = false;
    bool second_station_served_meanwhile = false;
    int notices_open_at_close = 0;
    int notices_open_after_close = -1;
    QElapsedTimer waited;
    waited.start();
    auto* watch = new QTimer(&window);
    // The watch keeps ticking while the notices are shown, since their event loops process the
    // window's timers; ticks do nothing until the station 2 notice is visible.
    connect(watch, &QTimer::timeout, [&] {
        const auto boxes = visible_windows<QMessageBox>();
        if (boxes.empty()) {
            return;
        }
        if (!first_notice_seen) {
            first_notice_seen = true;
            // Served at once, station 5 may have raised its notice already.
            const auto found = std::find_if(boxes.begin(), boxes.end(), [](QMessageBox* box) {
                return box->text() == "Code tache reseau inconnu = 10";
            });
            if (found == boxes.end()) {
                return;
            }
            // Recorded once: the first notice must have no parent, no icon and a single Ok button,
            // leave no modal widget active, and appear only after station 2 was answered.
            const QMessageBox& first = **found;
            first_notice_right =
                first.windowTitle() == " QUORV info" &&
                first.text() == "Code tache reseau inconnu = 10" &&
                first.icon() == QMessageBox::NoIcon && first.buttons().size() == 1 &&
                first.button(QMessageBox::Ok) != nullptr && first.parentWidget() == nullptr &&
                QApplication::activeModalWidget() == nullptr && served(fixture.dir.mailbox(2));
        }
        // After 3 s without both notices, everything is still closed and answered so that the test
        // ends; the flags left false make the checks below fail.
        const bool gave_up = waited.hasExpired(3000);  // answer all so that the test ends
        // Two notices shown with station 5 answered means the second station was served while the
        // first notice still waited.
        if ((boxes.size() == 2 && served(fixture.dir.mailbox(5))) || gave_up) {
            second_station_served_meanwhile =
                !gave_up && std::any_of(boxes.begin(), boxes.end(), [](QMessageBox* box) {
                    return box->text() == "Code tache application inconnu = 43";
                });
            // The front end must count the same two notices as open just before the close.
            notices_open_at_close = static_cast<int>(window.front_end().open_dialogs().size());
            watch->stop();
            window.close();  // the close box, with both notices still open
            notices_open_after_close = static_cast<int>(visible_windows<QMessageBox>().size());
            // Leftover notices are answered only so that the test does not hang; the count already
            // records them.
            if (notices_open_after_close > 0) {
                for (QMessageBox* box : visible_windows<QMessageBox>()) {
                    box->button(QMessageBox::Ok)->click();
                }
            }
        }
    });
    watch->start(2);
    // ended is emitted once the window has finished shutting down.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 5000);
    QVERIFY(first_notice_right);
    QVERIFY(second_station_served_meanwhile);
    QCOMPARE(notices_open_at_close, 2);
    QCOMPARE(notices_open_after_close, 0);
    QCOMPARE(ended.takeFirst().at(0).toInt(), 2);

    // Both notices are gone, the configuration is written, and nothing is served any more.
    QTRY_VERIFY(visible_windows<QMessageBox>().empty());
    QVERIFY(window.front_end().open_dialogs().empty());
    const Bytes reply = read_file(fixture.dir.mailbox(2));
    QCOMPARE(int{reply.at(64)}, 1);
    QCOMPARE(int{reply.at(65)}, 0);
    QCOMPARE(file_text(fixture.dir.path() / "quorvel.ini"), ini_text(fixture.dir.config()));
    // A request written after the shutdown stays unserved: its byte 0 keeps the nonzero length.
    write_file(fixture.dir.mailbox(7), unknown_request());
    QVERIFY(!window.server().service().running());  // a stopped cycle visits no mailbox
    QVERIFY(!served(fixture.dir.mailbox(7)));
    QVERIFY(visible_windows<QMessageBox>().empty());
}

void QtServerWindowTest::program_closed_with_a_notice_open_writes_its_configuration() {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    write_file(dir.mailbox(1), unknown_request());
    const QString previous = QDir::currentPath();
    // The program is run from the temporary start directory, where quorvel.ini is looked for
    // afterwards; the previous directory is restored after the run.
    QVERIFY(QDir::setCurrent(QString::fromStdString(dir.path().string())));

    bool notice_was_open = false;
    // The window is closed from inside the notice's wait, the case under test: the program must
    // still end with status 0, the notice gone and quorvel.ini written.
    when_shown<QMessageBox>([&](QMessageBox&) {
        notice_was_open = true;
        for (QtServerWindow* window : visible_windows<QtServerWindow>()) {
            window->close();
        }
    });
    // Should the close go unhandled, end the program all the same so that the test fails.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    // run_quorvel runs the program with its own event loop and gives its exit status; the timer
    // above makes it 1 if the close never ends the program.
    const int status = run_quorvel();
    QDir::setCurrent(previous);

    QCOMPARE(status, 0);
    QVERIFY(notice_was_open);
    QVERIFY(visible_windows<QtServerWindow>().empty());
    QVERIFY(visible_windows<QMessageBox>().empty());
    QVERIFY(served(dir.mailbox(1)));
    QCOMPARE(file_text(dir.path() / "quorvel.ini"), ini_text(dir.config()));
}

void QtServerWindowTest::browse_confirm_takes_the_directory_of_the_chosen_file() {
    WindowWithDirectory fixture;
    const std::filesystem::path chosen_dir = fixture.dir.path() / "autre A";
    std::filesystem::create_directory(chosen_dir);
    write_file(chosen_dir / "NR3.DAT", nr3_dat({}));
    // JEU.BIN is the file chosen: any file picks its directory.
    write_file(chosen_dir / "JEU.BIN", Bytes{1});

    QString shown_directory;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    when_shown<QFileDialog>([&](QFileDialog& chooser) {
        shown_directory = chooser.directory().absolutePath();
        filters = chooser.nameFilters();
        mode = chooser.fileMode();
        confirm(chooser, chosen_dir / "JEU.BIN");
    });
    // The checks after the click rely on it returning only once the chooser has been answered.
    QTest::mouseClick(fixture.button("601"), Qt::LeftButton);

    QCOMPARE(shown_directory, QString::fromStdString(fixture.dir.system_dir().string()));
    QCOMPARE(filters, QStringList{"All Files (*.*)"});
    QCOMPARE(mode, QFileDialog::AnyFile);
    // Directories are kept with a trailing slash.
    const std::string new_directory = chosen_dir.string() + "/";
    QCOMPARE(fixture.window->server().config().system_directory, new_directory);
    QCOMPARE(fixture.edit("600")->text(), QString::fromStdString(new_directory));
    // Only the initialisation lines remain: the log is cleared and initialisation run again with
    // the new system directory.
    QCOMPARE(log_lines(*fixture.window), initialised_lines(fixture.window->server().config()));
    write_file(fixture.dir.mailbox(4), request(8, 0));
    NoticeOperator operator_;
    // A request served from the new directory shows the cycle running again.
    QTRY_VERIFY_WITH_TIMEOUT(served(fixture.dir.mailbox(4)), 5000);
}

void QtServerWindowTest::browse_cancel_clears_the_log_and_keeps_the_directories() {
    WindowWithDirectory fixture;
    const ServerConfig before = fixture.window->server().config();
    // A line logged before browsing, which the cancel must clear as well.
    fixture.window->server().log().line(0, "avant");
    std::filesystem::remove(fixture.dir.work_dir());  // the chooser falls back to the start

    QString shown_directory;
    when_shown<QFileDialog>([&](QFileDialog& chooser) {
        shown_directory = chooser.directory().absolutePath();
        chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::mouseClick(fixture.button("701"), Qt::LeftButton);

    // With the work directory removed, the chooser opens in the start directory itself.
    QCOMPARE(shown_directory, QString::fromStdString(fixture.dir.path().string()));
    QCOMPARE(fixture.window->server().config().work_directory, before.work_directory);
    QCOMPARE(fixture.edit("700")->text(), qt_text(before.work_directory));
    // A cancel still clears the log and runs initialisation again with the unchanged directories,
    // and the cycle keeps visiting mailboxes.
    QCOMPARE(log_lines(*fixture.window), initialised_lines(before));
    QTRY_VERIFY(fixture.window->mailbox_visits() > 0);
}

void QtServerWindowTest::browse_without_nr3_dat_leaves_the_cycle_stopped() {
    WindowWithDirectory fixture(false);
    // The request must stay unserved, since the cycle never starts.
    write_file(fixture.dir.mailbox(1), unknown_request());
    const std::filesystem::path chosen_dir = fixture.dir.path() / "travail";
    std::filesystem::create_directory(chosen_dir);
    write_file(chosen_dir / "DONNEES.DAT", Bytes{1});

    when_shown<QFileDialog>(
        [&](QFileDialog& chooser) { confirm(chooser, chosen_dir / "DONNEES.DAT"); });
    QTest::mouseClick(fixture.button("701"), Qt::LeftButton);

    QCOMPARE(fixture.edit("700")->text(), QString::fromStdString(chosen_dir.string() + "/"));
    // A new work directory changes nothing here: the system directory still has no NR3.DAT, so the
    // failure lines are logged again.
    QCOMPARE(log_lines(*fixture.window), failed_lines(fixture.dir.config()));
    QVERIFY(!fixture.window->server().service().running());  // it visits no mailbox
    QCOMPARE(fixture.window->mailbox_visits(), 0);
    QVERIFY(!served(fixture.dir.mailbox(1)));
}

void QtServerWindowTest::typing_and_enter_in_an_edit_field_change_nothing() {
    WindowWithDirectory fixture;
    QSignalSpy ended(fixture.window.get(), &QtServerWindow::ended);
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    fixture.window->server().log().line(0, "avant");
    bool chooser_opened = false;
    // The poll is kept to be deleted at the end, since no chooser should ever show and the poll
    // would otherwise keep running.
    const QPointer<QTimer> watch = when_shown<QFileDialog>([&](QFileDialog& chooser) {
        chooser_opened = true;
        chooser.reject();
    });

    for (const char* number : {"600", "700"}) {
        QLineEdit* edit = fixture.edit(number);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "/ailleurs/");
        // Both the main Return key and the keypad's Enter are tried.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    // What the keys set going has run (a chooser opened and answered) once a call queued after
    // them has run.
    bool queued_after_keys_ran = false;
    QMetaObject::invokeMethod(
        fixture.window.get(), [&] { queued_after_keys_ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(queued_after_keys_ran);
    QVERIFY(!chooser_opened);
    // The last line still being "avant" shows nothing was logged, so no initialisation ran again.
    QCOMPARE(log_lines(*fixture.window).last(), QStringLiteral("avant"));
    QCOMPARE(fixture.window->server().config().system_directory,
             fixture.dir.config().system_directory);

    // Escape closes: the configuration written is the one in use, not the typed text.
    QTest::keyClick(fixture.edit("700"), Qt::Key_Escape);
    // Escape closes the window, and ended has already been emitted once when keyClick returns.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(file_text(fixture.dir.path() / "quorvel.ini"), ini_text(fixture.dir.config()));
    // Deleting through the QPointer also works if the poll has already deleted itself, since the
    // pointer is then null.
    delete watch.data();
}

void QtServerWindowTest::chooser_lists_every_file_and_takes_a_typed_name_that_does_not_exist() {
    WindowWithDirectory fixture;
    write_file(fixture.dir.work_dir() / "README", Bytes{1});
    write_file(fixture.dir.work_dir() / "JEU.BIN", Bytes{1});
    const std::filesystem::path empty_dir = fixture.dir.path() / "vide";
    std::filesystem::create_directory(empty_dir);

    QStringList listed;
    QString filter_shown;
    QString cue_shown;
    when_shown<QFileDialog>([&](QFileDialog& chooser) {
        filter_shown = chooser.selectedNameFilter();
        auto* model = chooser.findChild<QFileSystemModel*>();
        // The index of the work directory in the chooser's model, under which its files are
        // listed.
        const QModelIndex directory = model->index(qt_text(fixture.dir.work_dir().string()));
        // The listing comes in the background; the chooser is answered whatever it shows.
        QDeadlineTimer deadline(3000);
        // Waits up to 3 s, in steps of 10 ms with events processed, for both files to be listed.
        while (model->rowCount(directory) < 2 && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        for (int row = 0; row < model->rowCount(directory); ++row) {
            listed << model->index(row, 0, directory).data().toString();
        }
        // A full path typed in the name field, in an empty directory: nothing of that name
        // exists. Typed whole, it does not depend on when the chooser has listed the directory.
        auto* name_field = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_field != nullptr);
        // Empty, the field tells that a name may be typed; the window's fixed texts stay.
        cue_shown = name_field->text().isEmpty() ? name_field->placeholderText() : QString();
        name_field->setText(QString::fromStdString((empty_dir / "NOUVEAU").string()));
        chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    QTest::mouseClick(fixture.button("701"), Qt::LeftButton);

    listed.sort();
    QCOMPARE(listed, (QStringList{"JEU.BIN", "README"}));
    QCOMPARE(filter_shown, QStringLiteral("All Files (*.*)"));
    QCOMPARE(cue_shown, QStringLiteral("Répertoire vide : tapez un nom quelconque"));
    // A name that does not exist is taken all the same: its directory becomes the work directory.
    QCOMPARE(fixture.window->server().config().work_directory, empty_dir.string() + "/");
    QCOMPARE(fixture.edit("700")->text(), QString::fromStdString(empty_dir.string() + "/"));
}

void QtServerWindowTest::station_bytes_show_as_windows_1252_and_controls_escaped() {
    WindowWithDirectory fixture;
    Bytes open = request(9, 0x24);
    // Station 5's request carries, in descriptor 2, name and extension bytes outside ASCII and one
    // control byte, to be shown as Windows-1252 text with the control byte as a \x escape.
    set_descriptor(open, 2, "\xc9T\xc9\x1b", "\x80");
    write_file(fixture.dir.mailbox(5), open);
    QTRY_VERIFY_WITH_TIMEOUT(served(fixture.dir.mailbox(5)), 5000);
    QVERIFY(log_lines(*fixture.window).contains(QString(16, ' ') + "unite B, nom ÉTÉ\\x1b.€"));
}

void QtServerWindowTest::status_line_shows_the_web_console_address_or_why_not_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // Each row is the QUORVEL_HTTP value and a piece the status line must contain; "taken" is
    // replaced below with the port held by another socket.
    QTest::newRow("loopback") << "127.0.0.1:0"
                              << "quorvel: console web: http://127.0.0.1:";
    QTest::newRow("every address, with its token's file") << "0.0.0.0:0"
                                                          << "quorvel-http.token)";
    QTest::newRow("port taken") << "taken"
                                << "quorvel: console web indisponible: 127.0.0.1:";
}

void QtServerWindowTest::status_line_shows_the_web_console_address_or_why_not() {
#ifndef QUORVEL_WEB_CONSOLE
    QSKIP("built without the web console");
#else
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // A port another program holds.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(holder >= 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    // Binding to port 0 lets the system pick a free loopback port; getsockname reads which, and
    // the listening socket keeps it taken until closed after the run.
    QVERIFY(::bind(holder, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0);
    QVERIFY(::listen(holder, 1) == 0);
    QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length) == 0);
    if (address == QStringLiteral("taken")) {
        address = QStringLiteral("127.0.0.1:%1").arg(ntohs(bound.sin_port));
    }

    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    // The address reaches the program through the environment and is unset after the run so that
    // later tests start without it.
    qputenv("QUORVEL_HTTP", address.toUtf8());
    QString shown;
    // The status line is read as soon as the window shows, then the window is closed to end the
    // program.
    when_shown<QtServerWindow>([&](QtServerWindow& window) {
        shown = window.findChild<QLabel*>("1001")->text();
        window.close();
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    const int status = run_quorvel();
    qunsetenv("QUORVEL_HTTP");
    QDir::setCurrent(previous);
    ::close(holder);

    QCOMPARE(status, 0);
    QVERIFY2(shown.contains(expected), qPrintable(shown));
    // The line about how the service runs stays above it.
    QVERIFY2(shown.startsWith(QStringLiteral("service: ")), qPrintable(shown));
#endif
}

void QtServerWindowTest::chooser_takes_a_path_pasted_in_double_quotes() {
    WindowWithDirectory fixture;
    const std::filesystem::path chosen_dir = fixture.dir.path() / "Mes Données" / "Classe Été";
    std::filesystem::create_directories(chosen_dir);
    write_file(chosen_dir / "JEU.BIN", Bytes{1});
    when_shown<QFileDialog>([&](QFileDialog& chooser) {
        auto* name_field = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_field != nullptr);
        // A path with spaces and accents, wrapped in double quotes as when pasted.
        name_field->setText(QStringLiteral("\"%1\"").arg(
            QString::fromStdString((chosen_dir / "JEU.BIN").string())));
        chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    QTest::mouseClick(fixture.button("701"), Qt::LeftButton);
    // The quotes are dropped: the file's directory becomes the work directory.
    QCOMPARE(fixture.window->server().config().work_directory, chosen_dir.string() + "/");
}

}  // namespace quorvel::test

// QTEST_MAIN creates the QApplication and runs every test slot; the included .moc file supplies
// the Q_OBJECT code for the class defined in this file.
QTEST_MAIN(quorvel::test::QtServerWindowTest)
#include "qt_server_window_test.moc"
