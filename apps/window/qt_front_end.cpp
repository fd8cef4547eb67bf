#include "qt_front_end.hpp"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

#include "event_log_view.hpp"
#include "text/typed_path.hpp"
#include "window_layout.h"

namespace quorvel {

QString qt_text(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string core_path_text(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QtFrontEnd::QtFrontEnd(EventLogView& log_view, std::function<void()> on_wakeup)
    : log_view_(log_view), on_wakeup_(std::move(on_wakeup)) {
    wakeup_timer_.setSingleShot(true);
    wakeup_timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wakeup_timer_, &QTimer::timeout, [this] { on_wakeup_(); });
}

QtFrontEnd::~QtFrontEnd() = default;

void QtFrontEnd::append_log_line(std::string_view line) {
    if (ended_) {
        return;
    }
    log_view_.append_line(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void QtFrontEnd::clear_log() {
    if (!ended_) {
        log_view_.clear_lines();
    }
}

void QtFrontEnd::set_wakeup(std::optional<ServiceClock::time_point> when) {
    if (!when || ended_) {
        wakeup_timer_.stop();
        return;
    }
    // Qt's timers count whole milliseconds: round up, so that the wakeup is never early.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*when - ServiceClock::now());
    wakeup_timer_.start(
        static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void QtFrontEnd::set_watch_handle(std::optional<WatchHandle> handle) {
    watch_notifier_.reset();
    if (!handle || ended_) {
        return;
    }
#ifdef Q_OS_WIN
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<HANDLE>(*handle));
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, [this] { on_wakeup_(); });
#else
    auto notifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(*handle), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { on_wakeup_(); });
#endif
    watch_notifier_ = std::move(notifier);
}

void QtFrontEnd::show_notice(std::string_view title, std::string_view text) {
    if (ended_) {
        // The window is gone (a termination signal): the text still reaches someone.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(text.size()), text.data());
        return;
    }
    const QString title_text =
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    const QString notice_text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (notice_hook_) {
        notice_hook_(title_text, notice_text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title_text, notice_text, QMessageBox::Ok);
    wait_for_answer(box);
}

void QtFrontEnd::show_status(std::string_view text) {
    FrontEnd::show_status(text);
    const std::string shown = status_lines_.add(text);
    if (!ended_ && !status_view_.isNull()) {
        status_view_->setText(
            QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
    }
}

namespace {

// The chooser: a path pasted into its name field in one pair of double quotes (Explorer's
// "Copy as path") is taken without them, as the console's a and b take it.
class Chooser : public QFileDialog {
  public:
    void accept() override {
        if (auto* name_field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QByteArray typed = name_field->text().toUtf8();
            const std::string_view path = unquoted_path(
                std::string_view(typed.data(), static_cast<std::size_t>(typed.size())));
            if (path.size() != static_cast<std::size_t>(typed.size())) {
                name_field->setText(
                    QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

void show_every_file(QFileDialog& chooser) {
    // "*.*" names every file where the chooser comes from, those without an extension too; the
    // list takes "*" so that it shows them, while the filter keeps its name.
    const auto show_all = [&chooser] {
        if (auto* model = chooser.findChild<QFileSystemModel*>()) {
            model->setNameFilters({QStringLiteral("*")});
        }
    };
    show_all();
    QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser, show_all);
}

std::optional<std::string> QtFrontEnd::choose_file(const std::string& directory,
                                                   const std::string& start_directory) {
    if (ended_) {
        return std::nullopt;
    }
    Chooser chooser;
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // The file need not exist: a name typed in an empty directory chooses that directory.
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setNameFilter(QStringLiteral("All Files (*.*)"));
    show_every_file(chooser);
    // The fixed texts ask for a file; an empty directory is chosen by a name typed in it.
    if (auto* name_field = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name_field->setPlaceholderText(QString::fromUtf8(QUORVEL_CHOOSER_NAME_CUE));
    }
    const QString wanted = qt_text(directory);
    chooser.setDirectory(!wanted.isEmpty() && QDir(wanted).exists() ? wanted
                                                                    : qt_text(start_directory));
    if (wait_for_answer(chooser) != QDialog::Accepted || ended_) {
        return std::nullopt;
    }
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return std::nullopt;
    }
    return core_path_text(QDir::toNativeSeparators(chosen.first()));
}

int QtFrontEnd::wait_for_answer(QDialog& dialog) {
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    open_dialogs_.emplace_back(&dialog);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.isVisible() && !ended_) {
        loop.exec();
    }
    std::erase_if(open_dialogs_, [&](const QPointer<QDialog>& open) {
        return open.isNull() || open.data() == &dialog;
    });
    return dialog.result();
}

void QtFrontEnd::end() {
    ended_ = true;
    wakeup_timer_.stop();
    watch_notifier_.reset();
    // Answering a dialog quits its loop; each loop returns as the stack unwinds to it.
    const auto dialogs = open_dialogs();
    for (QDialog* dialog : dialogs) {
        dialog->done(QDialog::Rejected);
    }
}

std::vector<QDialog*> QtFrontEnd::open_dialogs() const {
    std::vector<QDialog*> dialogs;
    for (const auto& dialog : open_dialogs_) {
        if (!dialog.isNull()) {
            dialogs.push_back(dialog.data());
        }
    }
    return dialogs;
}

}  // namespace quorvel
