#include "app/oskavin_client.h"
#include "store/written_form.h"
#include "support/compare_json.h"
#include "support/client_options.h"
#include "support/sanitized.h"
#include "support/test_main.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cstdio>
#include <malloc.h>

using namespace oskavin;
using namespace oskavin::test;

namespace {

long resident_kib()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib;
}

// What the allocator has handed out and not had back, in KiB: unlike the
// resident size, it does not move with the pages the allocator keeps or
// returns, so a small leak stands out from it.
long heap_in_use_kib()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

} // namespace

class ManyActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ten thousand actions (a thousand under a sanitizer) through the real
    // handlers leave a file that reads back as exactly the document in memory,
    // and memory grows no faster than the document does.
    void ten_thousand_actions()
    {
        const int actions = sanitized ? 1000 : 10000;
        // Memory, where there is one, keeps the thousands of syncs cheap.
        QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/oskavin-XXXXXX")
                                                                     : QString());
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, "{\"eula_accepted\": true}"));
        Scratch clock_only;
        ClientOptions options = client_options(clock_only, std::chrono::milliseconds(20));
        options.data_path = path.toStdString();
        QWidget root;
        OskavinClient client(&root, options);
        root.show();
        QPushButton *add = find_button(&root, QStringLiteral(u"Thêm gói"));
        QPushButton *remove = find_button(&root, QStringLiteral(u"Xóa mục chọn"));
        QTableView *table = subs_tree(client.root);

        long rss_early = 0;
        long heap_early = 0;
        qint64 file_early = 0;
        std::size_t rows = 0;
        for (int action = 0; action < actions; ++action) {
            switch (action % 5) {
            case 0:
            case 1:
                service_entry(client.root)->setText(QStringLiteral(u"Gói số %1").arg(action));
                expiry_entry(client.root)->setText(QStringLiteral("2027-%1-%2").arg(1 + action % 12).arg(1 + action % 28));
                note_entry(client.root)->setText(QStringLiteral(u"ghi chú %1").arg(action));
                add->click();
                ++rows;
                break;
            case 2:
                table->selectRow(static_cast<int>(action % rows));
                remove->click();
                --rows;
                break;
            default:
                timer_button(client.root)->click(); // start, then stop
                break;
            }
            QCOMPARE(static_cast<std::size_t>(table->model()->rowCount()), rows);
            if (action % 500 == 0)
                QCoreApplication::processEvents();
            if (action == actions / 5) {
                rss_early = resident_kib();
                heap_early = heap_in_use_kib();
                file_early = QFileInfo(path).size();
            }
        }
        QVERIFY(!timer_running(client.root));
        QCOMPARE(client.data()["logs"].size(), std::size_t(actions));
        QCOMPARE(client.data()["subscriptions"].size(), rows);

        // Measured before the file is read back, whose document is not the program's.
        const long rss_growth = resident_kib() - rss_early;
        const long heap_growth = heap_in_use_kib() - heap_early;
        const qint64 file_growth_kib = (QFileInfo(path).size() - file_early) / 1024;
        qInfo("memory in use grew %ld KiB (resident %ld KiB) over %d actions while the file grew %lld KiB",
              heap_growth, rss_growth, actions - actions / 5, file_growth_kib);

        const auto saved = read_client_data(file_bytes(path).toStdString());
        QVERIFY(saved);
        COMPARE_JSON(*saved, client.data());
        // A sanitizer's own bookkeeping dwarfs the program's; its leak check covers that build.
        if (!sanitized) {
            // What the document holds in memory for a text of the file takes
            // some three and a half times that text; a kilobyte kept by every
            // action would take another 8 MiB over these 8000.
            QVERIFY2(heap_growth < 4 * file_growth_kib + 1024, qPrintable(QString::number(heap_growth)));
            // The pages that the allocator and Qt keep besides move more.
            QVERIFY(rss_growth < 12 * file_growth_kib + 16 * 1024);
        }
    }
};

OSKAVIN_TEST_MAIN(ManyActionsTest)
#include "test_many_actions.moc"
