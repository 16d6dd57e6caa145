#include "ServiceArguments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

namespace {

QByteArray mediaType(const QByteArray& contentType)
{
    const int semicolon = contentType.indexOf(';');
    return (semicolon >= 0 ? contentType.left(semicolon) : contentType).trimmed().toLower();
}

bool decodeFormComponent(QByteArray component, QString* decoded)
{
    component.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(component);
    if (!ServiceArguments::isValidUtf8(bytes))
        return false;
    *decoded = QString::fromUtf8(bytes);
    return true;
}

} // namespace

bool ServiceArguments::isValidUtf8(const QByteArray& bytes)
{
    static QTextCodec* const utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool ServiceArguments::parseForm(const QByteArray& form, QVariantMap* arguments, QString* error)
{
    int start = 0;
    while (start <= form.size()) {
        int end = form.indexOf('&', start);
        if (end < 0)
            end = form.size();
        const QByteArray pair = form.mid(start, end - start);
        start = end + 1;
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QString name;
        QString value;
        if (!decodeFormComponent(eq >= 0 ? pair.left(eq) : pair, &name)
            || !decodeFormComponent(eq >= 0 ? pair.mid(eq + 1) : QByteArray(), &value)) {
            *error = QStringLiteral("argument is not valid UTF-8");
            return false;
        }
        if (name.isEmpty()) {
            *error = QStringLiteral("argument without a name");
            return false;
        }
        arguments->insert(name, value);
    }
    return true;
}

bool ServiceArguments::parseJsonObject(const QByteArray& json, QVariantMap* arguments, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("malformed JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the JSON body must be an object of named arguments");
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty()) {
            *error = QStringLiteral("argument without a name");
            return false;
        }
        arguments->insert(it.key(), it.value().toVariant());
    }
    return true;
}

bool ServiceArguments::parse(const QByteArray& contentType, const QByteArray& body, const QByteArray& query,
                             QVariantMap* arguments, QString* error)
{
    QVariantMap parsed;
    if (!parseForm(query, &parsed, error))
        return false;
    if (!body.isEmpty()) {
        const QByteArray type = mediaType(contentType);
        bool ok = false;
        if (type == "application/json" || type.endsWith("+json"))
            ok = parseJsonObject(body, &parsed, error);
        else if (type.isEmpty() || type == "application/x-www-form-urlencoded")
            ok = parseForm(body, &parsed, error);
        else
            *error = QStringLiteral("unsupported content type '%1'").arg(QString::fromLatin1(type.left(100)));
        if (!ok)
            return false;
    }
    *arguments = parsed;
    return true;
}
