#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <string>

// The JSON object of an answer's body; empty when the body is not one.
inline QJsonObject jsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The answer (an HTTP client's response) is 200 with a JSON object of type application/json,
// given in `object`.
template <typename Response>
::testing::AssertionResult isJsonObjectAnswer(const Response& response, QJsonObject* object)
{
    if (response.status != 200)
        return ::testing::AssertionFailure() << "status " << response.status;
    const std::string type = response.get_header_value("Content-Type");
    if (type != "application/json")
        return ::testing::AssertionFailure() << "Content-Type " << type;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(response.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ::testing::AssertionFailure() << "not a JSON object: " << response.body;
    *object = document.object();
    return ::testing::AssertionSuccess();
}
