#pragma once

// The capsule button of a GitHub filter: its title ("Projects", one value, "2 milestones") and
// a chevron. Outlined and muted while the filter shows all, filled and bright while it narrows.

#include "ui/design/controlbutton.h"

namespace talvo {

class FilterChip : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int chipHeight = 26;
    static constexpr int padding = 10;

    // `name` is what assistive technology reads, whatever the title shows.
    FilterChip(const QString &name, QWidget *parent = nullptr);

    // Kept apart from the button's text, which would read "&" as a shortcut: a value shows as
    // it is, "&" and all.
    const QString &title() const { return m_title; }
    bool showsAll() const { return m_all; }
    void setShown(const QString &title, bool all);

    QString spokenName() const override { return m_name; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_title;
    bool m_all = true;
};

} // namespace talvo
