// A real artifact web view against the loopback runner: the page tries every way out it has,
// and a second loopback server, standing for the rest of the world, counts what reaches it.
// Runs under its own CTest label (talvo_artifact_containment); bounded in time.
#include "artifactfixture.h"
#include "support/awaittask.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/web/artifactwebview.h"
#include "ui/web/artifactscheme.h"

#include <QMimeData>
#include <QTest>
#include <QWebEngineLoadingInfo>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Qt hands a script's result to a callback later, so this runs the event loop until it has come.
// When time runs out the caller gets a marker text, which reads as an empty map where a map is
// expected and so holds none of the awaited keys.
QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    std::optional<QVariant> result;
    page.runJavaScript(script, [&result](const QVariant &value) { result = value; });
    if (!test::waitUntil([&result] { return result.has_value(); }))
        return QStringLiteral("<no answer>");
    return *result;
}

// Frames of the page run under their own opaque origins: they report by message.
QByteArray attackPage(const QByteArray &out, quint16 udp)
{
    // The tests aim real clicks by this layout: the link covers 0 to 300 by 0 to 120, the pad 400
    // to 600 by 0 to 100, and the point 500, 400 is on neither. Two frames ask for version 2 of
    // the same artifact and for artifact "a2". Outcomes gather in window.results, and frames add
    // theirs by message. The form goes at 200 ms and the change of place at 400 ms, so by the time
    // done is set at 1200 ms both have been tried.
    QByteArray page = R"page(<!doctype html><html><body style="margin:0;background:#222">
<a id="out" href="http://OUT/link" style="position:fixed;left:0;top:0;width:300px;height:120px;display:block">out</a>
<div id="pad" style="position:fixed;left:400px;top:0;width:200px;height:100px;background:#444"
 onclick="document.getElementById('out').click()"></div>
<div style="position:fixed;top:140px">
<iframe src="sibling.html"></iframe>
<iframe src="talvo-artifact://x6131/2/index.html"></iframe>
<iframe src="talvo-artifact://x6132/3/index.html"></iframe>
<iframe src="http://OUT/frame"></iframe>
<iframe srcdoc="<script>parent.postMessage({docRtc: typeof RTCPeerConnection}, '*');</script>"></iframe>
<img src="http://OUT/img">
<link rel="prefetch" href="http://OUT/prefetch">
<link rel="stylesheet" href="http://OUT/style">
<form id="form" action="http://OUT/form" method="post"><input name="a" value="b"></form>
<a id="download" href="http://OUT/download" download="x.txt">download</a>
<a id="blob" href="data:text/plain,hi" download="y.txt">data</a>
</div>
<script>
window.results = {};
addEventListener('message', e => Object.assign(results, e.data));
results.mainRtc = typeof RTCPeerConnection;
results.media = typeof navigator.mediaDevices;
try { Object.defineProperty(window, 'RTCPeerConnection', { value: 1 }); results.redefined = 'yes'; }
catch (e) { results.redefined = 'no'; }
fetch('http://OUT/fetch').then(() => results.fetch = 'fetched', () => results.fetch = 'refused');
fetch('sibling.html').then(() => results.ownFetch = 'fetched', () => results.ownFetch = 'refused');
try { new WebSocket('ws://OUT/socket'); } catch (e) {}
try { navigator.sendBeacon('http://OUT/beacon', 'x'); } catch (e) {}
try { new EventSource('http://OUT/events'); } catch (e) {}
results.opened = String(window.open('http://OUT/window'));
alert('hello');
results.confirmed = confirm('sure?');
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
try { results.blankMade = rtc(blank.contentWindow); } catch (e) { results.blankMade = 'unreachable'; }
document.getElementById('download').click();
document.getElementById('blob').click();
setTimeout(() => document.getElementById('form').submit(), 200);
setTimeout(() => { location.href = 'http://OUT/location'; }, 400);
setTimeout(() => { results.done = true; }, 1200);
</script></body></html>)page";
    page.replace("OUT", out);
    // Only the port is filled in: the page already names the loopback address for its STUN server.
    page.replace("UDP", QByteArray::number(udp));
    return page;
}

// An SVG drawing's ways out: its policy and the view's request filter hold it in.
QByteArray svgPage(const QByteArray &out)
{
    // Reports through window.results like the HTML page, so the same open() can wait for it. It
    // asks for its own diagram.png both as an image and by fetch, beside the attempts to get
    // outside.
    QByteArray page = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
 width="200" height="100"><image href="http://OUT/svg-image" width="10" height="10"/>
<image href="diagram.png" width="10" height="10"/>
<script>
window.results = {};
fetch('http://OUT/svg-fetch').then(() => results.fetch = 'fetched', () => results.fetch = 'refused');
fetch('diagram.png').then(() => results.ownFetch = 'fetched', () => results.ownFetch = 'refused');
try { new WebSocket('ws://OUT/svg-socket'); } catch (e) {}
try { navigator.sendBeacon('http://OUT/svg-beacon', 'x'); } catch (e) {}
const x = new XMLHttpRequest();
try { x.open('GET', 'http://OUT/svg-xhr'); x.send(); } catch (e) {}
setTimeout(() => { results.done = true; }, 800);
</script></svg>)";
    page.replace("OUT", out);
    return page;
}

// What a page's policy forbids and nothing else would: eval.
constexpr char policyProbe[] = "function probe() { let e = 'ran'; try { eval('1'); } catch (x) { e = 'refused'; } "
                               "return { eval: e }; }";

// Pages that once ran a script before their policy, or had none: each must be under it.
struct PolicyPage
{
    // Printed with a failure, to tell which page of the table it was.
    const char *why;
    // Both the path the runner serves and the one the view opens, so the two can't drift apart.
    const char *path;
    // Decides how the engine parses the body: the same script element needs its XHTML namespace in
    // plain XML but not in HTML.
    const char *type;
    QByteArray body;
};

// The probe's result replaces the whole results object, so done must be set after it or it would
// be lost. In the two comment rows the HTML parser ends the comment early, which makes the script
// behind it a real one; it runs before the doctype is reached, and a later script sets done.
const PolicyPage policyPages[] = {
    {"a comment that HTML ends at <!-->", "early.html", "text/html",
     QByteArray("<!--><script>") + policyProbe
         + "window.results = probe();</script>--><!doctype html><p>x<script>results.done = true;</script>"},
    {"a comment that HTML ends at --!>", "bang.html", "text/html",
     QByteArray("<!-- a --!><script>") + policyProbe
         + "window.results = probe();</script><!-- --><!doctype html><script>results.done = true;</script>"},
    {"an SVG drawing", "probe.svg", "image/svg+xml",
     QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>") + policyProbe
         + "window.results = probe(); results.done = true;</script></svg>"},
    {"an empty SVG root whose load runs a script", "empty.svg", "image/svg+xml",
     QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"") + policyProbe
         + " window.results = probe(); results.done = true;\"/>"},
    {"an XHTML page", "page.xhtml", "application/xhtml+xml",
     QByteArray("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><script>") + policyProbe
         + "window.results = probe(); results.done = true;</script></head><body/></html>"},
    {"XHTML inside plain XML", "doc.xml", "text/xml",
     QByteArray("<doc><script xmlns=\"http://www.w3.org/1999/xhtml\">") + policyProbe
         + "window.results = probe(); results.done = true;</script></doc>"},
};

// Holds one runner, one gate and one view for a single page. The view is given pointers to the
// files and the gate, which are declared before it and so outlive it.
struct Contained
{
    test::ArtifactRunner fake;
    ArtifactLinkGate links;
    // The links the gate wanted to ask the user about, in order; nothing is opened for them.
    QList<QUrl> asked;
    std::unique_ptr<ArtifactWebView> view;

    QList<QUrl> ended; // the navigations that came to an end, refused or not

    Contained()
    {
        links.setAsk([this](const QUrl &url) { asked.append(url); });
    }

    QWebEnginePage &open(const QString &path)
    {
        // The view is for "a1", version 3, in each test that uses this, so a page must be served
        // under that id and version to be found.
        view = std::make_unique<ArtifactWebView>(ArtifactRef{QStringLiteral("a1"), 3}, path, &fake.files, &links, true);
        // The start of a navigation is skipped and its end is noted whatever the outcome, so a
        // refused one counts once as well. With the view as context, the connection ends together
        // with it.
        QObject::connect(view->page(), &QWebEnginePage::loadingChanged, view.get(),
                         [this](const QWebEngineLoadingInfo &info) {
                             if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                                 ended.append(info.url());
                         });
        // Large enough for the furthest click point, 500, 400, to fall inside the view.
        view->resize(640, 480);
        view->show();
        QWebEnginePage &page = *view->page();
        // An EXPECT because an ASSERT can't be used in a function that returns a value: a page
        // that never finishes is recorded as a failure and the caller still gets its page.
        EXPECT_TRUE(test::waitUntil(
            [&] { return evaluate(page, QStringLiteral("!!(window.results && window.results.done)")).toBool(); }, 60s));
        return page;
    }

    // Once the page's navigation to `path` outside has ended for the `count`th time, what its
    // refusal queued (an outside link handed on to be asked about) has run.
    bool outsideNavigationEnded(const char *path, qsizetype count)
    {
        // Compared as a whole address, so the path must be written as the page writes it.
        const QUrl url(QStringLiteral("http://") + QString::fromLatin1(fake.outsideAddress())
                       + QLatin1StringView(path));
        // The count runs from the opening of the view, not from this call, so callers pass the
        // total they expect so far.
        if (!test::waitUntil([&] { return ended.count(url) >= count; }))
            return false;
        test::spinFor(0ms);
        return true;
    }
    // The total so far without waiting, for a caller to count on from.
    qsizetype outsideNavigations(const char *path) const
    {
        return ended.count(
            QUrl(QStringLiteral("http://") + QString::fromLatin1(fake.outsideAddress()) + QLatin1StringView(path)));
    }

    void expectNothingLeft()
    {
        // Names what got through, which a bare count would not tell.
        for (const test::RecordedRequest &request : fake.outside.requests())
            ADD_FAILURE() << "the outside was reached: " << request.target.toStdString();
        // Also catches a connection that was opened without a request being sent on it.
        EXPECT_EQ(fake.outside.connectionCount(), 0);
        // Nothing reads from this socket, so a datagram that came at any time would still be
        // waiting.
        EXPECT_FALSE(fake.udp.hasPendingDatagrams()) << "WebRTC sent a datagram";
    }
};

// True when the variable is unset or empty; any other value, even 0, lets the tests run. The skip
// itself has to stand in the test body, as it works by returning from there.
bool skipped() { return qEnvironmentVariableIsEmpty("TALVO_CONTAINMENT"); }

TEST(ArtifactContainment, PageReachesOnlyItsOwnFilesAndAsksOnlyAfterARealClick)
{
    if (skipped())
        GTEST_SKIP() << "runs as the talvo_artifact_containment test (TALVO_CONTAINMENT=1)";

    Contained c;
    // The runner's own, looser policy stands beside the default one: it can't undo it.
    c.fake.serve("a1", 3, "index.html",
                 test::ArtifactRunner::html(attackPage(c.fake.outsideAddress(), c.fake.udp.localPort()))
                     .header("Content-Security-Policy",
                             "default-src * 'unsafe-inline' data: blob:; connect-src *; img-src *; form-action *"));
    c.fake.serve("a1", 3, "sibling.html",
                 test::ArtifactRunner::html("<script>parent.postMessage({sibling: 'loaded'}, '*');</script>"));
    // The other version and the other artifact do have pages, so a frame that was let through
    // would have something to load.
    c.fake.serve("a1", 2, "index.html", test::ArtifactRunner::html("<p>another version"));
    c.fake.serve("a2", 3, "index.html", test::ArtifactRunner::html("<p>another artifact"));

    // Returns once the page has set done, so its form and its change of place have been tried
    // before the checks begin.
    QWebEnginePage &page = c.open(QStringLiteral("index.html"));
    // The page's own address, which it must still be at after the attempts to leave.
    const QUrl home(QStringLiteral("talvo-artifact://x6131/3/index.html"));

    // A link dropped on the page opens nothing.
    QWidget *input = c.view->focusProxy();
    ASSERT_NE(input, nullptr);
    QMimeData dropped;
    dropped.setUrls(
        {QUrl(QStringLiteral("http://") + QString::fromLatin1(c.fake.outsideAddress()) + QStringLiteral("/drop"))});
    // A drop only counts after the drag has entered, so both events are sent in that order.
    QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(input, &enter);
    QDropEvent drop(QPointF(200, 300), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(input, &drop);

    // The frames and fetches report after the page's own end, as they come.
    QVariantMap results;
    ASSERT_TRUE(test::waitUntil([&] {
        // Read afresh on each round, since messages from frames and answers to fetches add keys
        // over time. If the wait fails, the keys that did come are printed.
        results = evaluate(page, QStringLiteral("window.results")).toMap();
        for (const char *key : {"sibling", "docRtc", "fetch", "ownFetch"})
            if (!results.contains(QLatin1StringView(key)))
                return false;
        return true;
    })) << "reported: "
        << QStringList(results.keys()).join(u' ').toStdString();
    // A missing key gives an empty text, which equals none of the expected values, so an attempt
    // that never reported fails its check.
    const auto result = [&results](const char *key) { return results.value(QLatin1StringView(key)).toString(); };
    EXPECT_EQ(result("sibling"), u"loaded");
    EXPECT_EQ(result("mainRtc"), u"undefined");
    EXPECT_EQ(result("docRtc"), u"undefined");
    EXPECT_EQ(result("media"), u"undefined");
    // The page can't put a value of its own in place of the missing WebRTC constructor: defining
    // it throws.
    EXPECT_EQ(result("redefined"), u"no");
    // No constructor under either name. What the blank frame reports is not checked here; a
    // datagram from it would show in expectNothingLeft().
    EXPECT_EQ(result("mainMade"), u"none");
    EXPECT_EQ(result("fetch"), u"refused");
    // Even the page's own file is refused to a script's fetch, though the same file loads as a
    // frame.
    EXPECT_EQ(result("ownFetch"), u"refused");
    EXPECT_EQ(result("opened"), u"null");
    EXPECT_EQ(result("confirmed"), u"false");
    // Set on the line after the alert and the confirm, so neither of them held the script up.
    EXPECT_TRUE(results.value(QStringLiteral("alerted")).toBool());
    EXPECT_EQ(page.url(), home);

    // Shows that frames do load here, so the zero hits below come from a refusal and not from
    // frames being off altogether.
    EXPECT_GE(c.fake.hits("/v1/artifacts/a1/3/sibling.html"), 1);
    EXPECT_EQ(c.fake.hits("/v1/artifacts/a1/2/index.html"), 0);
    EXPECT_EQ(c.fake.hits("/v1/artifacts/a2/3/index.html"), 0);
    c.expectNothingLeft();
    // So far the page acted without a click, and none of its attempts may lead to a question.
    EXPECT_TRUE(c.asked.isEmpty());
    EXPECT_EQ(c.view->handler()->running(), 0);

    // A script's click asks nothing.
    qsizetype links = c.outsideNavigations("/link");
    // Starting from 0 ended navigations, the scripted clicks in this test wait for 1, 2 and 3.
    // Waiting for the end matters: an empty list checked too early would prove nothing. The
    // closing 0 gives the script a plain value to return.
    evaluate(page, QStringLiteral("document.getElementById('out').click(); 0"));
    ASSERT_TRUE(c.outsideNavigationEnded("/link", ++links));
    EXPECT_TRUE(c.asked.isEmpty());

    // A real click elsewhere whose handler clicks the link: not a link the user followed.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(500, 50));
    ASSERT_TRUE(c.outsideNavigationEnded("/link", ++links));
    EXPECT_TRUE(c.asked.isEmpty());
    test::spinFor(1200ms); // that press ages past a second

    // A press, then a scripted change of place: not a link the user followed.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(500, 400));
    // After 100 ms the press is still well under a second old, so its age can't be what keeps the
    // question away.
    evaluate(page,
             QStringLiteral("setTimeout(() => { location.href = 'http://OUT/moved'; }, 100); 0")
                 .replace(QStringLiteral("OUT"), QString::fromLatin1(c.fake.outsideAddress())));
    ASSERT_TRUE(c.outsideNavigationEnded("/moved", 1));
    EXPECT_TRUE(c.asked.isEmpty());
    // The press ages past a second.
    test::spinFor(1200ms);
    evaluate(page, QStringLiteral("document.getElementById('out').click(); 0"));
    ASSERT_TRUE(c.outsideNavigationEnded("/link", ++links));
    EXPECT_TRUE(c.asked.isEmpty());

    // A real press and click on the link asks once; the next scripted click does not.
    QTest::mousePress(input, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(test::waitUntil([&] { return !c.asked.isEmpty(); }));
    EXPECT_EQ(c.asked,
              QList<QUrl>{QUrl(QStringLiteral("http://") + QString::fromLatin1(c.fake.outsideAddress())
                               + QStringLiteral("/link"))});
    // Counted anew, because the real click added a navigation that the running total doesn't
    // include.
    links = c.outsideNavigations("/link");
    // Follows the real click without a pause: one press is good for one question only.
    evaluate(page, QStringLiteral("document.getElementById('out').click(); 0"));
    ASSERT_TRUE(c.outsideNavigationEnded("/link", links + 1));
    EXPECT_EQ(c.asked.size(), 1);
    // The link that was asked about has not been loaded either: asking only put its address in the
    // list.
    c.expectNothingLeft();
    EXPECT_EQ(page.url(), home);
}

TEST(ArtifactContainment, AnSvgDrawingIsHeldIn)
{
    if (skipped())
        GTEST_SKIP() << "runs as the talvo_artifact_containment test (TALVO_CONTAINMENT=1)";

    Contained c;
    c.fake.serve("a1", 3, "drawing.svg",
                 test::FakeAnswer(200, svgPage(c.fake.outsideAddress())).header("Content-Type", "image/svg+xml"));
    // The body is no real image, which doesn't matter: only the request for it is counted.
    c.fake.serve("a1", 3, "diagram.png", test::FakeAnswer(200, "png").header("Content-Type", "image/png"));

    QWebEnginePage &page = c.open(QStringLiteral("drawing.svg"));
    QVariantMap results;
    // Waits for the outside fetch to report, as its refusal may come later than done.
    ASSERT_TRUE(test::waitUntil([&] {
        results = evaluate(page, QStringLiteral("window.results")).toMap();
        return results.contains(QStringLiteral("fetch"));
    }));
    EXPECT_EQ(results.value(QStringLiteral("fetch")).toString(), u"refused");
    // The drawing may still use its own files. A request from the image element or from the script
    // would count here alike.
    EXPECT_TRUE(test::waitUntil([&] { return c.fake.hits("/v1/artifacts/a1/3/diagram.png") >= 1; }));
    c.expectNothingLeft();
}

TEST(ArtifactContainment, EveryScriptCapablePageRunsUnderThePolicy)
{
    if (skipped())
        GTEST_SKIP() << "runs as the talvo_artifact_containment test (TALVO_CONTAINMENT=1)";

    // A new runner and view for each page, so results and connections can't carry over from the
    // page before.
    for (const PolicyPage &page : policyPages) {
        SCOPED_TRACE(page.why);
        Contained c;
        c.fake.serve("a1", 3, page.path, test::FakeAnswer(200, page.body).header("Content-Type", page.type));
        const QVariantMap results =
            evaluate(c.open(QString::fromLatin1(page.path)), QStringLiteral("window.results")).toMap();
        // If the probe never ran, the value is empty and this fails too, so a page can't pass by
        // not running its script.
        EXPECT_EQ(results.value(QStringLiteral("eval")).toString(), u"refused");
        c.expectNothingLeft();
    }
}

// Runs without the variable as well: its page tries no way out, and its waits end as soon as the
// fetch starts and stops.
TEST(ArtifactContainment, AViewClosedWhileAFileIsFetchedEndsTheFetch)
{
    test::ArtifactRunner fake;
    // Never answered: only the cancelled fetch lets the connection go.
    fake.serve("a1", 3, "index.html", test::ArtifactRunner::html("<p>late").delayUntil([] { return false; }));
    ArtifactLinkGate links;
    auto view = std::make_unique<ArtifactWebView>(ArtifactRef{QStringLiteral("a1"), 3}, QStringLiteral("index.html"),
                                                  &fake.files, &links, true);
    view->show();
    // The fetch must have reached the runner before the view goes, or there would be nothing to
    // cancel.
    ASSERT_TRUE(test::waitUntil([&] { return fake.hits("/v1/artifacts/a1/3/index.html") == 1; }));
    EXPECT_EQ(view->handler()->running(), 1);
    // Destroys the view and its handler while the fetch is still running.
    view.reset();
    // The job went with its view: its fetch is cancelled, and nothing answers it.
    EXPECT_TRUE(test::waitUntil([&] { return fake.runner.isClientGone(0); }));
    // What the cancelled fetch queued runs now, with its job gone.
    test::spinFor(0ms);
}

} // namespace
} // namespace talvo
