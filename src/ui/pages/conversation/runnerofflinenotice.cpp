/*
 * Lays out a warning symbol beside a wrapping line of orange text that names the runner.
 */
#include "ui/pages/conversation/runnerofflinenotice.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbolview.h"

#include <QHBoxLayout>
#include <QLabel>

namespace talvo {

RunnerOfflineNotice::RunnerOfflineNotice(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::noticeInsets);
    layout->setSpacing(Metrics::smallGap);
    // Aligned to the top so that the symbol stays by the first line when the text wraps.
    layout->addWidget(new SymbolView(QStringLiteral("wifi.exclamationmark"), Palette::orange, 14), 0, Qt::AlignTop);
    auto *label = new QLabel(text(name));
    // The name is inserted as given, so plain text keeps markup in it from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontFor(FontRole::caption));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::orange);
    label->setPalette(colours);
    layout->addWidget(label, 1);
}

QString RunnerOfflineNotice::text(const QString &name)
{
    return tr("%1 isn't reachable. Talvo will reconnect automatically.").arg(name);
}

} // namespace talvo
