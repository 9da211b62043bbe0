#pragma once

// The interface's measures in device-independent pixels: the gaps between neighbours, the
// insets of surfaces, the corner radii and the font roles. Views take their spacing from
// here, so that one change here moves every view alike.

#include <QFont>
#include <QMargins>

namespace talvo::Metrics {

// Gaps between neighbours, smallest first.
inline constexpr int hairGap = 2; // the lines of a list; a label and the note under it
inline constexpr int tightGap = 4; // a title and the text under it; a symbol after its text
inline constexpr int smallGap = 6; // the parts of one line: a mark and its words, a title and its count
inline constexpr int gap = 8; // controls side by side; a heading and what it heads; blocks of text
inline constexpr int wideGap = 10; // the parts of a card; cards in a column
inline constexpr int rowGap = 12; // a row's label and its control
inline constexpr int groupGap = 14; // groups of a card: the answers, the footer's actions
inline constexpr int sectionGap = 18; // the parts of a placeholder or of the splash card
inline constexpr int tabGap = 24; // tabs of one row, from title to title
inline constexpr int pageGap = 28; // groups of a page; the mark above the home page's words

// The room between a line of text and the next in a block of text.
inline constexpr int lineSpacing = 6;

// Insets: the room between a surface's edge and its content.
inline constexpr QMargins textBoxInsets{12, 10, 12, 10}; // detail boxes and plans
inline constexpr int scrollBoxInset = 10; // the scrolling box of a card
inline constexpr int codeBoxInset = 8; // code inside a plan
inline constexpr int cardInset = 16;
inline constexpr QMargins rowInsets{10, 8, 10, 8}; // rows of a list
inline constexpr QMargins noticeInsets{16, 8, 16, 8}; // a line across a page
inline constexpr QMargins splashInsets{48, 36, 48, 36};
inline constexpr QMargins windowBarInsets{12, 8, 12, 0}; // the row above a window's pages
inline constexpr int pageInset = 40;
inline constexpr QMargins settingsPageInsets{24, 20, 24, 8};
inline constexpr QMargins settingsCardInsets{14, 4, 14, 4};
inline constexpr int settingsRowInset = 8; // above and below a settings row

// The settings kit: groups of rows on a card, and the controls the rows carry.
inline constexpr int setGroupGap = 28; // below each group
inline constexpr QMargins setHeadingInsets{16, 0, 16, 8}; // around a group's heading
inline constexpr QMargins setNoteInsets{16, 8, 16, 0}; // around a group's problem and footer
inline constexpr int setCardInset = 1; // between the card's edge and its rows
inline constexpr QMargins setRowInsets{16, 12, 16, 12};
inline constexpr int setRowGap = 16; // a row's label column and its control
inline constexpr int setRowHeight = 56; // the least height of a row
inline constexpr int setLabelGap = 3; // a row's label and the explanation under it
inline constexpr int setControlGap = 8; // controls side by side in a row
inline constexpr int setValueGap = 6; // the connected dot and its value
inline constexpr int setControlHeight = 32; // buttons and field boxes
inline constexpr int setControlPadding = 14; // left and right of a button's title, a field's text
inline constexpr int setSelectTrailing = 12; // right of a select's chevron
inline constexpr int setSelectChevronGap = 10;
inline constexpr int setSegmentInset = 3; // between a segmented well's edge and its segments
inline constexpr int setSegmentHeight = 26;
inline constexpr int setSegmentPadding = 12;
inline constexpr QMargins setCodeInsets{3, 1, 3, 1};

// A session's transcript: the column, the rows' indents and the fixed heights of one-line rows.
inline constexpr QMargins sessionInsets{20, 8, 20, 24};
inline constexpr int sessionColumnWidth = 540;
inline constexpr int sessionRowIndent = 32; // rows other than the start marker, said text and the user's bubble
inline constexpr int sessionDetailIndent = 20; // an open step's detail, under its header
inline constexpr int sessionToolHeight = 26; // a step's header line
inline constexpr int sessionLineHeight = 20; // a thought's line
inline constexpr int sessionTabHeight = 28;
inline constexpr int jumpHeight = 30; // the "Jump to now" capsule
inline constexpr int bubbleRadius = 18; // the user's bubble
inline constexpr QMargins bubbleInsets{14, 9, 14, 9};
inline constexpr int caretWidth = 7;
inline constexpr int caretHeight = 14;

// Corner radii.
inline constexpr qreal lineRadius = 1; // the chosen tab's line
inline constexpr qreal focusRadius = 5; // the focus ring around a text control
inline constexpr qreal smallRadius = 6; // placeholder bars, the window's menu button
inline constexpr qreal buttonRadius = 7; // settings buttons
inline constexpr qreal codeRadius = 8; // code inside a plan
inline constexpr qreal boxRadius = 10; // detail boxes, plans, settings cards
inline constexpr qreal optionRadius = 16; // option pills, placeholder bubbles
inline constexpr qreal cardRadius = 22; // cards, the splash card
inline constexpr qreal setCardRadius = 16; // the card of a settings group
inline constexpr qreal setControlRadius = 8; // settings buttons, field boxes, segmented wells
inline constexpr qreal setSegmentRadius = 6;
inline constexpr qreal setCodeRadius = 4;

// Buttons.
inline constexpr int controlHeight = 32; // pills and capsule buttons
inline constexpr int pillPadding = 14; // left and right of a pill's label
inline constexpr int pillVerticalPadding = 6; // above and below a pill's label
inline constexpr int settingsButtonPadding = 12; // left and right of a settings button's title

// The keyboard focus ring: its stroke, and the room it keeps around a control's content.
// Filled controls keep a clear gap between the ring and their shrunken fill.
inline constexpr qreal focusRingWidth = 2;
inline constexpr qreal focusRingGap = 1.5;
inline constexpr QMargins focusPadding{6, 4, 6, 4}; // around a text control's words, for its ring

// Disabled controls draw their words at this share of their opacity.
inline constexpr float disabledOpacity = 0.55f;
// A disabled settings control is drawn whole at this opacity.
inline constexpr qreal setDisabledOpacity = 0.3;

} // namespace talvo::Metrics

namespace talvo {

// What a piece of text is, which sets its size and weight.
enum class FontRole {
    display, // 22 semibold: the name on the splash card
    pageTitle, // 20 semibold
    title, // 14 medium: a card's title
    reading, // 14: said text, a sentence read on its own, a tab's title
    body, // 13: what a card says, settings rows, pill labels
    control, // 13 medium: primary pill labels, settings buttons
    heading, // 13 semibold: headings of a plan
    groupHeading, // 13 medium: a settings group's heading
    caption, // 12: notes, sources, counts, hints
    label, // 12 medium: a card's kind, the "Details" disclosure
    code, // 12 monospaced
    inlineCode, // 13 monospaced: code inside said text
};

QFont fontFor(FontRole role);

} // namespace talvo
