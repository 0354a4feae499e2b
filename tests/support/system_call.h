#pragma once

#include <QString>
#include <QTest>

#include <cerrno>
#include <cstring>

// Fails the test, with the call and the system's reason, unless `call` (a
// system call or one alike) returns 0.
#define VERIFY_CALL(call)                                                                                    \
    do {                                                                                                     \
        if ((call) != 0) {                                                                                   \
            const int verify_call_error = errno;                                                             \
            QFAIL(qPrintable(QStringLiteral(#call ": ") + QString::fromLocal8Bit(std::strerror(verify_call_error)))); \
        }                                                                                                    \
    } while (false)
