// Saves the document again and again, each time with the next sequence
// number, and says on stdout which number has been saved. Killed at random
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
    long long sequence = store.data().value("sequence", 0LL);
    for (;;) {
        store.data()["sequence"] = ++sequence;
        if (sequence % 3 == 0)
            store.add_log(QStringLiteral(u"Thêm gói số: Gói %1 - hết hạn 2026-08-15").arg(sequence));
        else
            store.save_client_data();
        std::printf("%lld\n", sequence);
        std::fflush(stdout);
    }
}
