/*
 * Builds a list of named actions, each of which puts the application's clipboard into one awkward
 * state when called; building the list changes nothing. The clipboard takes ownership of each
 * QMimeData handed to it, so every call makes a fresh one.
 */
#include "support/awkwardclipboards.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo::test {

namespace {

// Lists text and a picture, but their owner has taken them back: every read comes back empty.
class ChangedWhileRead : public QMimeData
{
public:
    QStringList formats() const override { return {QStringLiteral("text/plain"), QStringLiteral("image/png")}; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    // QMimeData's text and image getters read through here, so they find nothing although
    // formats() still lists both types.
    QVariant retrieveData(const QString &, QMetaType) const override { return {}; }
};

} // namespace

QList<AwkwardClipboard> awkwardClipboards()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return {
        {"cleared", [clipboard] { clipboard->clear(); }},
        {"set, then cleared",
         [clipboard] {
             clipboard->setText(QStringLiteral("copied"));
             clipboard->clear();
         }},
        {"its owner quit", [clipboard] { clipboard->setMimeData(new QMimeData); }},
        {"changed while read", [clipboard] { clipboard->setMimeData(new ChangedWhileRead); }},
    };
}

} // namespace talvo::test
