/*
 * Draws the step dots and the buttons that walk through the first launch. The buttons change only
 * the model; its stepChanged signal then brings the new step to refresh(), which sets the dots,
 * the texts and whether Back shows. A step changed elsewhere in the program therefore shows in the
 * same way.
 */
#include "ui/onboarding/navbar.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/textbutton.h"
#include "ui/settings/setbuttonstyle.h"

#include "core/app/firstlaunchmodel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace talvo {

namespace {

// The main button: the one filled with the accent, so that Return's target is plain. The
// focus ring's own blue would vanish on that fill, so its ring is white.
QString prominentSheet()
{
    // QColor::name() gives #rrggbb without alpha, so these colours are opaque in the sheet. The
    // one arg() call fills %1 to %4 in the order given.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 7px;"
                          " padding: 0 16px; min-height: 32px; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:focus { border: 2px solid %4; }")
        .arg(Palette::blue.name(), Palette::white100.name(), Palette::blue.lighter(112).name(),
             Palette::white90.name());
}

} // namespace

StepDots::StepDots(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCurrent(FirstLaunchStep::hello);
}

void StepDots::setCurrent(FirstLaunchStep step)
{
    m_current = step;
    // Counted from one for a screen reader: a step whose value is 0 reads "Step 1". This needs the
    // enum's values to run from 0 in the order of allFirstLaunchSteps.
    setAccessibleDescription(
        tr("Step %1 of %2").arg(static_cast<int>(step) + 1).arg(static_cast<int>(allFirstLaunchSteps.size())));
    update();
}

QSize StepDots::sizeHint() const
{
    const int count = static_cast<int>(allFirstLaunchSteps.size());
    // No gap follows the last dot: three dots would take 3 * 6 + 2 * 6 = 30 pixels.
    return {count * dot + (count - 1) * gap, dot};
}

void StepDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal x = 0;
    for (const FirstLaunchStep step : allFirstLaunchSteps) {
        painter.setBrush(step == m_current ? Palette::white90 : Palette::white25);
        painter.drawEllipse(QRectF(x, (height() - dot) / 2.0, dot, dot));
        x += dot + gap;
    }
}

NavBar::NavBar(FirstLaunchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_dots(new StepDots(this))
    , m_back(new TextButton(tr("Back"), systemFont(14), Palette::textSecondary, this))
    , m_skip(new QPushButton(this))
    , m_main(new QPushButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addWidget(m_main, 0, Qt::AlignVCenter);

    SetButtonStyle::apply(m_skip);
    m_main->setFont(systemFont(14, QFont::DemiBold));
    m_main->setStyleSheet(prominentSheet());
    // Return and Escape are the window's shortcuts: a default button would act a second time.
    for (QPushButton *button : {m_skip, m_main}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }

    connect(m_back, &TextButton::clicked, this, [this] { m_model.move(-1); });
    // Skip and the main button do the same to the model; they differ only in look and text.
    connect(m_skip, &QPushButton::clicked, this, [this] { m_model.advance(); });
    connect(m_main, &QPushButton::clicked, this, [this] { m_model.advance(); });
    connect(&m_model, &FirstLaunchModel::stepChanged, this, &NavBar::refresh);
    // stepChanged tells only of later changes, so the step at the start is read here.
    refresh();
}

void NavBar::refresh()
{
    const FirstLaunchNav nav = firstLaunchNav(m_model.step());
    m_dots->setCurrent(m_model.step());
    // A hidden button takes no room in the layout, and the stretch before it keeps the others at
    // the right edge.
    m_back->setVisible(nav.back);
    m_skip->setText(nav.skip);
    m_main->setText(nav.main);
}

} // namespace talvo
