#pragma once

// What every widget suite uses; a suite of the whole program finds the
// program's options in support/client_options.h.

#include "store/client_store.h"
#include "store/document.h"
#include "support/files.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace oskavin::test {

// What a modal message box said before it was closed.
struct ShownBox {
    QString title;
    QString text;
    // The reason the box shows on request, or empty.
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // How many message boxes were up at that moment, this one included.
    int boxes_up = 0;
    // The window the box belongs to, and how far the box's middle lay from
    // that window's middle.
    QWidget *window = nullptr;
    QPoint off_centre;
};

// How many message boxes are up now.
inline int boxes_up()
{
    int up = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(widget) && widget->isVisible())
            ++up;
    return up;
}

// Starts a poll that, every few milliseconds until it is stopped or
// destroyed, raises `most_at_once` to the number of boxes up and hands the
// modal box, whenever one is up, to `seen`.
inline std::unique_ptr<QTimer> watch_boxes(int &most_at_once, std::function<void(QMessageBox *)> seen)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    QObject::connect(poll.get(), &QTimer::timeout, [&most_at_once, seen = std::move(seen)] {
        most_at_once = std::max(most_at_once, boxes_up());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            seen(box);
    });
    poll->start();
    return poll;
}

// Runs `action`, which may open modal boxes, directly or just after it has
// returned; each box is read and closed with its first button as soon as it
// is up. Returns the boxes in the order shown.
inline QList<ShownBox> close_boxes_during(const std::function<void()> &action)
{
    QList<ShownBox> shown;
    int most_at_once = 0;
    const auto poll = watch_boxes(most_at_once, [&shown](QMessageBox *box) {
        ShownBox read;
        read.title = box->windowTitle();
        read.text = box->text();
        read.details = box->detailedText();
        read.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            read.buttons << button->text();
        read.boxes_up = boxes_up();
        if (box->parentWidget()) {
            read.window = box->parentWidget()->window();
            read.off_centre = box->frameGeometry().center() - read.window->frameGeometry().center();
        }
        shown.append(read);
        const auto buttons = box->buttons();
        if (!buttons.isEmpty())
            buttons.first()->click();
        else
            box->reject();
    });
    action();
    // A box the action left to be shown once it has returned comes up now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return shown;
}

// Types any text, Vietnamese letters included, as key presses; QTest::keyClicks
// takes Latin-1 only.
inline void type_text(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The push button under `root` that shows `text`, or null.
inline QPushButton *find_button(QWidget *root, const QString &text)
{
    for (auto *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A scratch directory with the data file's path in it, and a clock the test sets.
struct Scratch {
    QTemporaryDir dir;
    std::shared_ptr<QDateTime> now =
        std::make_shared<QDateTime>(QDate(2026, 12, 15), QTime(10, 15, 0));

    QString data_path() const { return dir.filePath(QStringLiteral("oskavin_client_data.json")); }
    QByteArray data_bytes() const { return file_bytes(data_path()); }
    bool data_exists() const { return QFile::exists(data_path()); }


    // A data file whose agreement is accepted, so the main screen opens.
    void write_accepted(const std::string &rest = {}) const
    {
        const std::string text = "{\"eula_accepted\": true, \"eula_accepted_at\": \"2026-01-01 08:00:00\""
            + (rest.empty() ? std::string() : ", " + rest) + "}";
        write_file(data_path(), QByteArray::fromStdString(text));
    }
};

// A data file in a folder of its own that can be moved away and back: while
// the folder is away no save can be made, by root either.
struct MovableDataFolder {
    QTemporaryDir parent;
    QString live = parent.filePath(QStringLiteral("live"));
    QString away = parent.filePath(QStringLiteral("away"));

    MovableDataFolder() { QDir().mkdir(live); }
    QString data_path() const { return live + QStringLiteral("/oskavin_client_data.json"); }
    QString away_data_path() const { return away + QStringLiteral("/oskavin_client_data.json"); }
    bool move_away() const { return QDir().rename(live, away); }
    bool bring_back() const { return QDir().rename(away, live); }
};

} // namespace oskavin::test
