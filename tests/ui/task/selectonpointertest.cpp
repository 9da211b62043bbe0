#include "ui/pages/task/selectonpointer.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The label lays its text out plainly until the pointer comes, then selects like any other,
// and stays selectable once the pointer has gone.
TEST(SelectOnPointer, TheLabelBecomesSelectableWhenThePointerComes)
{
    QLabel label(QStringLiteral("Retries back off now."));
    label.setWordWrap(true);
    selectOnPointer(&label);
    EXPECT_FALSE(label.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);

    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse);
}

} // namespace
} // namespace talvo
