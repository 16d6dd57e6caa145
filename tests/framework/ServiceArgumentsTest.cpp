// How request bodies and query strings become named arguments.
#include "ServiceArguments.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QByteArray query;
    bool ok;
    QVariantMap expected;
};

TEST(ServiceArgumentsTest, JsonFormAndQueryBecomeNamedArgumentsAndAnythingElseIsRefused)
{
    const QString umlaut = QStringLiteral("\u00fc");
    const std::vector<Case> cases = {
        {"json object",
         "application/json",
         R"({"text":"Turn left","volume":3})",
         "",
         true,
         {{"text", "Turn left"}, {"volume", 3.0}}},
        {"json with charset", "Application/JSON; charset=utf-8", R"({"text":"x"})", "", true, {{"text", "x"}}},
        {"json wins over query",
         "application/json",
         R"({"text":"body"})",
         "text=query&v=1",
         true,
         {{"text", "body"}, {"v", "1"}}},
        {"json wrong types kept",
         "application/json",
         R"({"text":[1,2],"n":null})",
         "",
         true,
         {{"text", QVariantList{1.0, 2.0}}, {"n", QVariant::fromValue(nullptr)}}},
        {"form",
         "application/x-www-form-urlencoded",
         "text=Turn+left&x=%C3%BC",
         "",
         true,
         {{"text", "Turn left"}, {"x", umlaut}}},
        {"form without type", "", "text=a&text=b", "", true, {{"text", "b"}}},
        {"form empty pairs and valueless names", "", "&&text&a=", "", true, {{"text", ""}, {"a", ""}}},
        {"query only", "", "", "text=hi%20there", true, {{"text", "hi there"}}},
        {"empty", "application/json", "", "", true, {}},
        {"malformed json", "application/json", R"({"text": )", "", false, {}},
        {"json array", "application/json", "[1,2]", "", false, {}},
        {"json string", "application/json", R"("text")", "", false, {}},
        {"json not utf-8", "application/json", "{\"text\":\"\xff\xfe\"}", "", false, {}},
        {"form not utf-8", "", "text=%FF%FE", "", false, {}},
        {"raw bytes not utf-8", "", QByteArray("text=\xc3\x28", 7), "", false, {}},
        {"query not utf-8", "", "", "text=%C0%AF", false, {}},
        {"name missing", "", "=value", "", false, {}},
        {"json name missing", "application/json", R"({"": "x"})", "", false, {}},
        {"other content type", "text/plain", "hello", "", false, {}},
        {"binary", "application/octet-stream", QByteArray("\x00\x01\x02", 3), "", false, {}},
    };
    for (const Case& c : cases) {
        QVariantMap arguments;
        QString error;
        EXPECT_EQ(ServiceArguments::parse(c.contentType, c.body, c.query, &arguments, &error), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(arguments, c.expected) << c.name;
        else
            EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(ServiceArgumentsTest, ThousandsOfArguments)
{
    QByteArray form;
    for (int i = 0; i < 5000; ++i)
        form += "a" + QByteArray::number(i) + "=" + QByteArray::number(i) + "&";
    QVariantMap arguments;
    QString error;
    ASSERT_TRUE(ServiceArguments::parse("", form, "", &arguments, &error));
    EXPECT_EQ(arguments.size(), 5000);
    EXPECT_EQ(arguments.value(QStringLiteral("a4999")).toString(), QStringLiteral("4999"));
}

} // namespace
