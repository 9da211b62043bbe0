// Texts decoded from UTF-8 read as they were written, a U+FEFF that opens them included: in
// stored files, in the keyring and in JSON read by Qt's own reader.
#include "core/platform/utf8text.h"
#include "core/platform/filevault.h"

#include "support/awaittask.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;

const QString texts[] = {
    u"\uFEFFAnn"_s, u"\uFEFF"_s, u"\uFEFF\uFEFFtwo marks"_s, u"Ann\uFEFF"_s, u"\"Ann\" \U0001F98A"_s, u""_s,
};

TEST(Utf8Text, EveryCharacterIsKept)
{
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(textFromUtf8(text.toUtf8()), text);
    }
    EXPECT_EQ(textFromUtf8("caf\xC3"), u"caf\uFFFD"_s) << "bad UTF-8 reads as Qt reads it";
}

// Qt's JSON reader drops a U+FEFF that opens a text or a key; with the marks escaped it keeps
// them, however the JSON was laid out, and a byte-order mark before the document stays one.
TEST(Utf8Text, QtsJsonReaderKeepsEscapedMarks)
{
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QJsonObject object{{text, text}, {u"\uFEFFkey"_s, QJsonObject{{u"inner"_s, text}}}};
        for (const QJsonDocument::JsonFormat format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            const QByteArray json = QJsonDocument(object).toJson(format);
            EXPECT_EQ(QJsonDocument::fromJson(escapingByteOrderMarks(json)).object(), object);
            EXPECT_EQ(QJsonDocument::fromJson(escapingByteOrderMarks("\xEF\xBB\xBF" + json)).object(), object);
        }
    }
}

TEST(Utf8Text, AVaultFileKeepsItsSecretsAsWritten)
{
    QTemporaryDir top;
    FileVault store(top.filePath(u"vault"_s));
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        if (!texts[i].isEmpty())
            awaitTask(store.save(u"secret%1"_s.arg(i), texts[i]));
    }
    // Read again from the file, as after a restart.
    FileVault restarted(top.filePath(u"vault"_s));
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        if (!texts[i].isEmpty()) {
            EXPECT_EQ(awaitTask(restarted.read(u"secret%1"_s.arg(i))), texts[i]) << i;
        }
    }
}

} // namespace
} // namespace talvo
