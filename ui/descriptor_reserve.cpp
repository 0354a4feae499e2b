#include "ui/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace oskavin::ui {

namespace {

// Enough for a save (its temporary file, the folder, a copy kept aside,
// the file read again) and for a box.
constexpr std::size_t RESERVED = 16;

std::vector<int> &reserve()
{
    static std::vector<int> held;
    return held;
}

} // namespace

void hold_descriptor_reserve()
{
    while (reserve().size() < RESERVED) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        reserve().push_back(fd);
    }
}

void free_descriptor_reserve()
{
    for (const int fd : std::exchange(reserve(), {}))
        ::close(fd);
}

bool descriptor_reserve_held()
{
    return !reserve().empty();
}

} // namespace oskavin::ui
