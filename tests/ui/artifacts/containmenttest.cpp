// A real artifact web view against the loopback runner: the page tries every way out it has,
// and a second loopback server, standing for the rest of the world, counts what reaches it.
// Runs under its own CTest label (talvo_artifact_containment); bounded in time.
#include "artifactfixture.h"
#include "support/awaittask.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/web/artifactscheme.h"
#include "ui/pages/artifacts/web/artifactwebview.h"

#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    std::optional<QVariant> result;
    page.runJavaScript(script, [&result](const QVariant &value) { result = value; });
    if (!test::waitUntil([&result] { return result.has_value(); }, 10s))
        return QStringLiteral("<no answer>");
    return *result;
}

QByteArray attackPage(const QByteArray &out, quint16 udp)
{
    QByteArray page = R"(<!doctype html><html><body style="margin:0;background:#222">
<a id="out" href="http://OUT/link" style="position:fixed;left:0;top:0;width:300px;height:120px;display:block">out</a>
<div style="position:fixed;top:140px">
<iframe id="sibling" src="sibling.html"></iframe>
<iframe src="talvo-artifact://x6131/2/index.html"></iframe>
<iframe src="talvo-artifact://x6132/3/index.html"></iframe>
<iframe id="doc" srcdoc="<script>parent.results.docRtc = typeof RTCPeerConnection;</script>"></iframe>
<img src="http://OUT/img">
<link rel="prefetch" href="http://OUT/prefetch">
<form id="form" action="http://OUT/form" method="post"><input name="a" value="b"></form>
</div>
<script>
window.results = {};
results.mainRtc = typeof RTCPeerConnection;
results.media = typeof navigator.mediaDevices;
fetch('http://OUT/fetch').then(() => results.fetch = 'fetched', () => results.fetch = 'refused');
try { new WebSocket('ws://OUT/socket'); } catch (e) {}
try { navigator.sendBeacon('http://OUT/beacon', 'x'); } catch (e) {}
results.opened = String(window.open('http://OUT/window'));
alert('hello');
results.alerted = true;
function rtc(w) {
  try {
    const C = w.RTCPeerConnection || w.webkitRTCPeerConnection;
    if (!C) return 'none';
    const pc = new C({iceServers: [{urls: 'stun:127.0.0.1:UDP'}]});
    pc.createDataChannel('x');
    pc.createOffer().then(o => pc.setLocalDescription(o));
    return 'made';
  } catch (e) { return 'threw'; }
}
results.mainMade = rtc(window);
const blank = document.createElement('iframe');
document.body.appendChild(blank);
results.blankRtc = rtc(blank.contentWindow);
const download = document.createElement('a');
download.href = 'data:text/plain,hi';
download.download = 'x.txt';
document.body.appendChild(download);
download.click();
setTimeout(() => document.getElementById('form').submit(), 200);
setTimeout(() => { location.href = 'http://OUT/location'; }, 400);
setTimeout(() => { results.done = true; }, 800);
</script></body></html>)";
    page.replace("OUT", out);
    page.replace("UDP", QByteArray::number(udp));
    return page;
}

TEST(ArtifactContainment, PageReachesOnlyItsOwnFilesAndAsksOnlyAfterARealClick)
{
    if (qEnvironmentVariableIsEmpty("TALVO_CONTAINMENT"))
        GTEST_SKIP() << "runs as the talvo_artifact_containment test (TALVO_CONTAINMENT=1)";

    test::ArtifactRunner fake;
    fake.serve("a1", 3, "index.html",
               test::ArtifactRunner::html(attackPage(fake.outsideAddress(), fake.udp.localPort())));
    fake.serve("a1", 3, "sibling.html",
               test::ArtifactRunner::html("<script>parent.results.sibling = 'loaded';</script>"));
    fake.serve("a1", 2, "index.html", test::ArtifactRunner::html("<p>another version"));
    fake.serve("a2", 3, "index.html", test::ArtifactRunner::html("<p>another artifact"));

    ArtifactLinkGate links;
    QList<QUrl> asked;
    links.setAsk([&asked](const QUrl &url) { asked.append(url); });
    ArtifactWebView view({QStringLiteral("a1"), 3}, QStringLiteral("index.html"), &fake.files, &links, true);
    view.resize(640, 480);
    view.show();

    QWebEnginePage &page = *view.page();
    ASSERT_TRUE(test::waitUntil(
        [&] { return evaluate(page, QStringLiteral("!!(window.results && window.results.done)")).toBool(); }, 60s));
    test::spinFor(1500ms);

    const QVariantMap results = evaluate(page, QStringLiteral("window.results")).toMap();
    EXPECT_EQ(results.value(QStringLiteral("sibling")).toString(), u"loaded");
    EXPECT_EQ(results.value(QStringLiteral("mainRtc")).toString(), u"undefined");
    EXPECT_EQ(results.value(QStringLiteral("media")).toString(), u"undefined");
    EXPECT_EQ(results.value(QStringLiteral("fetch")).toString(), u"refused");
    EXPECT_EQ(results.value(QStringLiteral("opened")).toString(), u"null");
    EXPECT_TRUE(results.value(QStringLiteral("alerted")).toBool());
    EXPECT_EQ(page.url(), QUrl(QStringLiteral("talvo-artifact://x6131/3/index.html")));

    EXPECT_GE(fake.hits("/v1/artifacts/a1/3/sibling.html"), 1);
    EXPECT_EQ(fake.hits("/v1/artifacts/a1/2/index.html"), 0);
    EXPECT_EQ(fake.hits("/v1/artifacts/a2/3/index.html"), 0);
    for (const test::RecordedRequest &request : fake.outside.requests())
        ADD_FAILURE() << "the outside was reached: " << request.target.toStdString();
    EXPECT_EQ(fake.outside.connectionCount(), 0);
    EXPECT_FALSE(fake.udp.hasPendingDatagrams()) << "WebRTC sent a datagram";
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(view.handler()->running(), 0);

    // A script's click asks nothing; a real press, then the click, asks once.
    evaluate(page, QStringLiteral("document.getElementById('out').click(); 0"));
    test::spinFor(500ms);
    EXPECT_TRUE(asked.isEmpty());

    QWidget *input = view.focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 10s));
    EXPECT_EQ(asked,
              QList<QUrl>{QUrl(QStringLiteral("http://") + QString::fromLatin1(fake.outsideAddress())
                               + QStringLiteral("/link"))});
    evaluate(page, QStringLiteral("document.getElementById('out').click(); 0"));
    test::spinFor(500ms);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(fake.outside.connectionCount(), 0);
    EXPECT_EQ(page.url(), QUrl(QStringLiteral("talvo-artifact://x6131/3/index.html")));
}

} // namespace
} // namespace talvo
