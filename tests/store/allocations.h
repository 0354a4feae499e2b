#pragma once

#include <cstddef>

// The allocations made through operator new while counting is on, on any
// thread: a measure of work that a loaded machine does not change.
namespace allocations {

struct Count {
    std::size_t calls = 0;
    std::size_t bytes = 0;
};

void start();
Count stop();

} // namespace allocations
