/*
 * Lays out one item, the first: its hints become the layout's, and setGeometry gives it the full
 * width, the height blockHeight finds and a top from eyeLevelPlace. Items behind it are kept, and
 * deleted with the layout, but not placed while they stand behind it.
 */
#include "ui/design/eyelevel.h"

#include "core/app/windowlayout.h"

#include <cmath>

namespace talvo {

EyeLevel::EyeLevel(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

EyeLevel::~EyeLevel()
{
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void EyeLevel::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *EyeLevel::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize EyeLevel::sizeHint() const { return m_items.isEmpty() ? QSize(0, 0) : m_items.first()->sizeHint(); }

QSize EyeLevel::minimumSize() const { return m_items.isEmpty() ? QSize(0, 0) : m_items.first()->minimumSize(); }

int EyeLevel::blockHeight(int width) const
{
    // Needs an item: setGeometry returns early on an empty list.
    QLayoutItem *first = m_items.first();
    return first->hasHeightForWidth() ? first->heightForWidth(width) : first->sizeHint().height();
}

void EyeLevel::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const int height = blockHeight(rect.width());
    const int top = rect.top() + int(std::lround(eyeLevelPlace(rect.height(), height)));
    m_items.first()->setGeometry(QRect(rect.left(), top, rect.width(), height));
}

} // namespace talvo
