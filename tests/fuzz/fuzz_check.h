#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property: says which, and aborts so that libFuzzer keeps the input.
[[noreturn]] inline void fuzz_fail(const char* property, const QString& detail = {}) {
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    std::abort();
}

inline void fuzz_check(bool holds, const char* property, const QString& detail = {}) {
    if (!holds)
        fuzz_fail(property, detail);
}

// The input without a copy; reading past its end is a fault the address sanitizer reports.
inline QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
