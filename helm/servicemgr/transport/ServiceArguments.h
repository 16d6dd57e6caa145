#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Turns what an HTTP request carries into a call's named arguments:
// - the query string (name=value pairs, form encoding);
// - a body with Content-Type application/json (or any +json type): one JSON object whose
//   members become arguments with their JSON types (numbers as double, arrays as lists);
// - a body with Content-Type application/x-www-form-urlencoded, or no Content-Type: pairs
//   as in the query string; values are strings.
// Body arguments win over query arguments of the same name; a repeated name keeps its last
// value. Texts must be valid UTF-8. Pure functions, safe from any thread.
class ServiceArguments
{
public:
    // False, with `error` set to a one-line reason, when the request is malformed.
    static bool parse(const QByteArray& contentType, const QByteArray& body, const QByteArray& query,
                      QVariantMap* arguments, QString* error);

    static bool parseForm(const QByteArray& form, QVariantMap* arguments, QString* error);
    static bool parseJsonObject(const QByteArray& json, QVariantMap* arguments, QString* error);

    static bool isValidUtf8(const QByteArray& bytes);
};
