// Saves the document again and again, each time with one record more, and
// says on stdout how many records have been saved. Killed at random
// by the crash test.
#include "store/client_store.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    oskavin::ClientStore store(argv[1]);
    store.load_client_data();
    long long sequence = store.subscriptions() ? static_cast<long long>(store.subscriptions()->size()) : 0;
    for (;;) {
        ++sequence;
        store.append_subscription({{"service", "Gói " + std::to_string(sequence)}, {"expiry", "2026-08-15"}, {"note", ""}});
        if (sequence % 3 == 0)
            store.add_log(QStringLiteral(u"Thêm gói số: Gói %1 - hết hạn 2026-08-15").arg(sequence));
        else
            store.save_client_data();
        if (store.unsaved())
            return 1;
        std::printf("%lld\n", sequence);
        std::fflush(stdout);
    }
}
