#include "core/records/artifacts/artifactanswer.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

QByteArray withDefault(const QByteArray &before, const QByteArray &after)
{
    return before + "<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""
        + ArtifactAnswer::defaultPolicy + "\">" + after;
}

ArtifactAnswer::Reply reply(std::variant<ArtifactAnswer::Reply, ArtifactAnswer::Failure> answer)
{
    EXPECT_TRUE(std::holds_alternative<ArtifactAnswer::Reply>(answer));
    return std::holds_alternative<ArtifactAnswer::Reply>(answer) ? std::get<ArtifactAnswer::Reply>(answer)
                                                                 : ArtifactAnswer::Reply{};
}

TEST(ArtifactAnswer, PolicyComesFirstButAfterTheDoctype)
{
    const struct
    {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"<!DOCTYPE html>", "<html><head><title>T</title>"},
        {"<!doctype html>", "\n<p>x"},
        {"\xEF\xBB\xBF<!DocType html>", "<p>x"},
        {"<!-- made by an agent -->\n <!doctype html>", "<p>x"},
        {"\xEF\xBB\xBF", "<html><p>no doctype"},
        {"", "<p>no doctype"},
        {"", "<!-- never closed <!doctype html>"},
        {"", "<!doctype html"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before.toStdString() + "|" + c.after.toStdString());
        const auto answer = reply(ArtifactAnswer::from(200, {}, c.before + c.after, QStringLiteral("index.html")));
        EXPECT_EQ(answer.type, "text/html");
        EXPECT_EQ(answer.body, withDefault(c.before, c.after));
    }
}

TEST(ArtifactAnswer, RunnersPolicyJoinsTheDefaultNeverReplacesIt)
{
    const ArtifactAnswer::Headers headers{{"content-security-policy", "default-src *"},
                                          {"Content-Type", "text/html; charset=ISO-8859-1"},
                                          {"Access-Control-Allow-Origin", "*"},
                                          {"Set-Cookie", "a=b"}};
    const auto answer = reply(ArtifactAnswer::from(200, headers, "<p>\"x\"", QStringLiteral("page.txt")));
    EXPECT_EQ(answer.type, "text/html; charset=ISO-8859-1");
    const QByteArray page = answer.body;
    EXPECT_TRUE(page.startsWith("<meta charset=\"ISO-8859-1\"><meta http-equiv=\"Content-Security-Policy\" "
                                "content=\"default-src 'self'"))
        << page.toStdString();
    EXPECT_TRUE(page.endsWith("sandbox allow-scripts\"><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"default-src *\"><p>\"x\""))
        << page.toStdString();

    // A policy that tries to close the element stays inside its attribute.
    const auto sly = reply(ArtifactAnswer::from(201, {{"Content-Security-Policy", "x\"><script>alert(1)</script>"}},
                                                "<p>", QStringLiteral("a.html")));
    EXPECT_FALSE(sly.body.contains("<script>"));
    EXPECT_TRUE(sly.body.contains("x&quot;&gt;&lt;script&gt;"));
}

TEST(ArtifactAnswer, OtherFilesPassUnchangedAndFailuresAreSorted)
{
    const QByteArray png = "\x89PNG\r\n";
    EXPECT_EQ(reply(ArtifactAnswer::from(200, {}, png, QStringLiteral("img/a.png"))),
              (ArtifactAnswer::Reply{"image/png", png}));
    EXPECT_EQ(reply(ArtifactAnswer::from(200, {{"CONTENT-TYPE", "text/css"}}, "p{}", QStringLiteral("a.html"))),
              (ArtifactAnswer::Reply{"text/css", "p{}"}));
    EXPECT_EQ(reply(ArtifactAnswer::from(204, {}, {}, QStringLiteral("chart.svg"))).type, "image/svg+xml");

    const struct
    {
        std::optional<int> status;
        ArtifactAnswer::Failure failure;
    } failures[] = {
        {404, ArtifactAnswer::Failure::notFound},        {500, ArtifactAnswer::Failure::failed},
        {302, ArtifactAnswer::Failure::failed},          {403, ArtifactAnswer::Failure::failed},
        {std::nullopt, ArtifactAnswer::Failure::failed},
    };
    for (const auto &c : failures) {
        const auto answer = ArtifactAnswer::from(c.status, {}, "<p>gone", QStringLiteral("index.html"));
        ASSERT_TRUE(std::holds_alternative<ArtifactAnswer::Failure>(answer)) << c.status.value_or(0);
        EXPECT_EQ(std::get<ArtifactAnswer::Failure>(answer), c.failure);
    }
}

} // namespace
} // namespace talvo
