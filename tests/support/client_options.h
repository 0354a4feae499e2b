#pragma once

// The program's options, for a suite that links the whole application.

#include "app/oskavin_client.h"
#include "support/gui_helpers.h"

#include <QByteArray>

#include <chrono>

namespace oskavin::test {

// The program on the scratch's data file and clock, its countdown ticking
// every `tick`.
inline ClientOptions client_options(const Scratch &scratch,
                                    std::chrono::nanoseconds tick = std::chrono::milliseconds(5))
{
    ClientOptions options;
    options.data_path = scratch.data_path().toStdString();
    auto clock = scratch.now;
    options.clock = [clock] { return *clock; };
    options.tick = tick;
    return options;
}

// The scratch's options, with the data file in `folder` holding `text`.
inline ClientOptions client_options(const MovableDataFolder &folder, const Scratch &scratch, const QByteArray &text,
                                    std::chrono::nanoseconds tick = std::chrono::milliseconds(5))
{
    ClientOptions options = client_options(scratch, tick);
    options.data_path = folder.data_path().toStdString();
    write_file(folder.data_path(), text);
    return options;
}

} // namespace oskavin::test
