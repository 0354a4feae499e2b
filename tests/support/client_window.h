#pragma once

#include "app/oskavin_client.h"
#include "support/client_options.h"

#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

namespace oskavin::test {

// What a widget suite builds for each test: a scratch folder with the data
// file, and the program's screens in a window of their own. A suite derives
// from it beside QObject and calls fresh() from init() and take_down() from
// cleanup().
struct ClientWindow {
    std::unique_ptr<Scratch> scratch;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<OskavinClient> client;

    // Before each test: a scratch folder of its own, and nothing built yet.
    void fresh() { scratch = std::make_unique<Scratch>(); }

    // The program on `options` in a new window, not shown yet; a program
    // built before goes first, as a restart would end it.
    OskavinClient &build(ClientOptions options)
    {
        client.reset();
        root = std::make_unique<QWidget>();
        client = std::make_unique<OskavinClient>(root.get(), std::move(options));
        return *client;
    }

    // Shows the window and waits until it is active; false when it never is.
    [[nodiscard]] bool show_active() const
    {
        root->show();
        root->activateWindow();
        return QTest::qWaitForWindowActive(root.get());
    }

    // The program on a data file whose agreement is accepted, with `rest`
    // beside it, in its window shown and active.
    void start(const std::string &rest = {})
    {
        scratch->write_accepted(rest);
        build(client_options(*scratch));
        QVERIFY(show_active());
    }

    // After each test: the program first, then its window and its folder.
    void take_down()
    {
        client.reset();
        root.reset();
        scratch.reset();
    }
};

} // namespace oskavin::test
