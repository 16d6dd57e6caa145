// Input layout: first byte selects the content type, the rest splits at the first 0xFF byte
// into body and query string.
#include "ServiceArguments.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const types[] = {"application/json", "application/x-www-form-urlencoded", "", "text/plain",
                                        "application/problem+json; charset=utf-8"};
    const QByteArray type = types[data[0] % (sizeof types / sizeof types[0])];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const int split = rest.indexOf('\xff');
    const QByteArray body = split >= 0 ? rest.left(split) : rest;
    const QByteArray query = split >= 0 ? rest.mid(split + 1) : QByteArray();

    QVariantMap arguments;
    QString error;
    const bool ok = ServiceArguments::parse(type, body, query, &arguments, &error);
    // A refusal always says why; an accepted request has only valid names.
    if (!ok && error.isEmpty())
        __builtin_trap();
    if (ok) {
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
            if (it.key().isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
