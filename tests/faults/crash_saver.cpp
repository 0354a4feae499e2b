// Saves the document again and again, each time with one record more, and
// says on stdout how many records have been saved. Killed at random
// by the crash test.
//
// With a second argument N, it kills itself at the Nth call that changes a
// file (write, pwrite, ftruncate, fsync, unlink): a write of some length
// writes half of it first, so that the file is cut in the middle.
#include "store/client_store.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

long calls_left = -1;

// True when this call is the one to die at.
bool last_call()
{
    return calls_left > 0 && --calls_left == 0;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

[[noreturn]] void die()
{
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (last_call()) {
        real(fd, bytes, size / 2);
        die();
    }
    return real(fd, bytes, size);
}

extern "C" ssize_t pwrite(int fd, const void *bytes, size_t size, off_t at)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (last_call()) {
        real(fd, bytes, size / 2, at);
        die();
    }
    return real(fd, bytes, size, at);
}

extern "C" int ftruncate(int fd, off_t length)
{
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    if (last_call())
        die();
    return real(fd, length);
}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (last_call())
        die();
    return real(fd);
}

extern "C" int unlink(const char *name)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    if (last_call())
        die();
    return real(name);
}

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    oskavin::ClientStore store(argv[1]);
    store.load_client_data();
    // Counted from the first save on: the start's own recovery is not killed.
    if (argc == 3)
        calls_left = std::atol(argv[2]);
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
