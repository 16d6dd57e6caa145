#pragma once

#include <QByteArray>

#include <functional>

// Bytes over a plain TCP connection, for requests no well-behaved client would send.
// Returns what the server sent until it closed the connection or `timeoutMs` passed.
// `send` writes the request through the given function (so it can pace or cut it short).
QByteArray rawExchange(int port, const std::function<void(const std::function<bool(const QByteArray&)>&)>& send,
                       int timeoutMs = 20000, bool closeWriteSide = false);
QByteArray rawExchange(int port, const QByteArray& request, int timeoutMs = 20000);

// The status code of the first response in `reply`, or 0.
int statusOf(const QByteArray& reply);
