// The options of decision cards, the option Return takes, and what each key does.

#include "core/records/inbox/cardoption.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Role = CardOption::Role;
using Action = DecisionKey::Action;

// Decodes as UTF-8, which the middle dot, the emoji and the full-width digit in the tables below
// depend on.
QString s(const char *text) { return QString::fromUtf8(text); }

QList<QString> texts(std::initializer_list<const char *> list)
{
    QList<QString> result;
    for (const char *text : list)
        result.append(s(text));
    return result;
}

// The labels joined by commas, the recommended ones marked with "*".
std::string labels(const QList<CardOption> &options)
{
    QStringList result;
    for (const CardOption &option : options)
        result.append(option.label + (option.recommended ? QStringLiteral("*") : QString()));
    // The mark follows the label directly, so a recommended "f" ahead of "a" gives "f*,a".
    return result.join(u',').toStdString();
}

// Builds an option whose label and answer are the same text, without a detail. The member after
// the role keeps its default, so an option that explains itself, such as "Allow once", does not
// compare equal to one built here.
CardOption plain(const char *answer, bool recommended = false)
{
    return CardOption{s(answer), s(answer), std::nullopt, recommended, Role::plain};
}

TEST(CardOption, FromChoicesPutsTheRecommendedFirstAndKeepsFour)
{
    const auto six = texts({"a", "b", "c", "d", "e", "f"});
    // Index 5 is "f", which lies beyond the four that are kept. It has to move to the front before
    // the list is cut, or the recommended choice would be lost.
    EXPECT_EQ(labels(optionsFromChoices(six, 5)), "f*,a,b,c");
    // Index 6 is one past the last choice. Like -1 below, it recommends nothing and leaves the
    // order alone.
    EXPECT_EQ(labels(optionsFromChoices(six, 6)), "a,b,c,d");
    EXPECT_EQ(labels(optionsFromChoices(six, -1)), "a,b,c,d");
    EXPECT_EQ(labels(optionsFromChoices(texts({" x ", "y"}), 0)), " x *,y") << "choices stay untrimmed";
    // Only the first "b" is marked and moved; the second stays in its place, unmarked.
    EXPECT_EQ(labels(optionsFromChoicesByText(texts({"a", "b", "b"}), s("b"))), "b*,a,b");
    // The text must match exactly, case included, so "B" recommends nothing here.
    EXPECT_EQ(labels(optionsFromChoicesByText(texts({"a", "b"}), s("B"))), "a,b");
}

TEST(CardOption, QuestionDetailsFollowTheirChoice)
{
    // The recommended index 1 is "Drop", so the options come out as Drop, Keep, Keep. Details have
    // to follow their choices through that move and not stay with their old positions.
    Plan::Question question{s("Which?"), texts({"Keep", "Drop", "Keep"}), texts({"k1", "d1", "k2"}), 1, std::nullopt};
    const auto options = cardOptions(question);
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0], (CardOption{s("Drop"), s("Drop"), s("d1"), true, Role::plain}));
    EXPECT_EQ(options[1].detail, s("k1"));
    EXPECT_EQ(options[2].detail, s("k1")) << "a repeated choice takes the detail of its first copy";

    // Two details for three choices cannot be paired, so all of them are dropped and none is
    // matched to a wrong choice.
    question.details = texts({"one", "two"});
    for (const CardOption &option : cardOptions(question))
        EXPECT_EQ(option.detail, std::nullopt) << "details that do not match the choices are not shown";
}

// What a permission's answers say they do, beside their labels.
const QString allowsOnce = s("Lets the agent do this one time; it asks again next time");
const QString refuses = s("Refuses it; the agent is told no");

TEST(CardOption, PermissionOptions)
{
    RunnerPermission permission{.id = s("p"), .title = s("Run tests")};
    // "Allow once" is recommended for a runner's permission, whereas the inbox cards further down
    // expect it without a recommendation.
    const CardOption allowOnce{s("Allow once"), s("allow"), std::nullopt, true, Role::plain, allowsOnce};
    const CardOption deny{s("Deny"), s("deny"), std::nullopt, false, Role::destructive, refuses};
    // Sets no explanation after the role, unlike the two options above: the detail already says
    // what would be allowed.
    const auto always = [](const char *detail) {
        return CardOption{s("Always allow"), s("always"), s(detail), false, Role::plain};
    };
    const struct
    {
        const char *name;
        // A rule that is blank after trimming counts as no rule, and "Always allow" is then left
        // out even when alwaysText is given.
        std::optional<QString> rule;
        // Used as the detail when it names the rule; otherwise the rule is appended after a dot,
        // so the reader always sees what is being allowed. "Any time" with the rule "npm test"
        // becomes "Any time · npm test".
        std::optional<QString> alwaysText;
        QList<CardOption> expected;
    } cases[] = {
        {"no rule", std::nullopt, std::nullopt, {allowOnce, deny}},
        {"blank rule", s(" \n"), s("Always"), {allowOnce, deny}},
        {"rule only", s(" npm test "), std::nullopt, {allowOnce, always("Always allow npm test"), deny}},
        {"wording naming the rule",
         s("npm test"),
         s("Run npm test any time"),
         {allowOnce, always("Run npm test any time"), deny}},
        {"wording without the rule",
         s("npm test"),
         s("Any time"),
         {allowOnce, always("Any time \u00b7 npm test"), deny}},
    };
    // One permission serves all the rows, so both fields are set on each pass, empty ones
    // included; otherwise a rule would carry over into the next row.
    for (const auto &c : cases) {
        permission.rule = c.rule;
        permission.always = c.alwaysText;
        EXPECT_EQ(cardOptions(permission), c.expected) << c.name;
    }

    // The rule of the last row is still set here, so this also shows that a question takes
    // precedence: neither allowing option is offered.
    permission.question = RunnerPermission::Asked{s("Ready?")};
    EXPECT_EQ(cardOptions(permission),
              QList<CardOption>{(CardOption{s("Don't answer"), s("deny"), std::nullopt, false, Role::destructive,
                                            s("Leaves the agent's question unanswered")})});
}

TEST(CardOption, InboxOptions)
{
    const RunnerPermission withRule{.id = s("p"), .title = s("t"), .rule = s("Bash(ls)")};
    // Index 1 is the second option. The spaces and line break around the reason are there to be
    // trimmed.
    const InboxWords recommendsSecond{.recommended = 1, .why = s(" Safer \n")};
    // Index 2 is "a" among these choices, but a card offering only "a" and "b" has no index 2. The
    // expected fallback marks "a", so the question's recommendation is matched by its text and not
    // by its position.
    const Plan::Question question{s("Q"), texts({"x", "b", "a"}), std::nullopt, 2, std::nullopt};

    const struct
    {
        const char *name;
        CardOption::InboxCard card;
        // A confirmation ignores the words' recommendation and keeps its order, with the title as
        // the detail of "Confirm". On a review card the recommended option moves first and joins
        // its own detail and the reason with a line break: " bee " and " Safer \n" give
        // "bee\nSafer". On a permission card "Allow" is shown as "Allow once" but keeps its
        // answer, and "Always allow" is left out when no permission supplies a rule.
        QList<CardOption> expected;
    } cases[] = {
        {"confirmation",
         {.options = texts({"Confirm", "Cancel"}),
          .kind = s("confirm"),
          .words = recommendsSecond,
          .details = texts({"ignored", " Back out "}),
          .title = s(" Push to main ")},
         {CardOption{s("Confirm"), s("Confirm"), s("Push to main"), false, Role::plain},
          CardOption{s("Cancel"), s("Cancel"), s("Back out"), false, Role::plain}}},
        {"confirmation with a blank title",
         {.options = texts({"Confirm", "Cancel"}), .kind = s("confirm"), .title = s("  ")},
         {plain("Confirm"), plain("Cancel")}},
        {"the words recommend, with why",
         {.options = texts({"a", "b"}),
          .kind = s("review"),
          .words = recommendsSecond,
          .details = texts({"", " bee "})},
         {CardOption{s("b"), s("b"), s("bee\nSafer"), true, Role::plain}, plain("a")}},
        {"why alone",
         {.options = texts({"a", "b"}), .kind = s("review"), .words = recommendsSecond},
         {CardOption{s("b"), s("b"), s("Safer"), true, Role::plain}, plain("a")}},
        {"an index past the options falls back to the question's",
         {.options = texts({"a", "b"}),
          .kind = s("question"),
          .question = question,
          .words = InboxWords{.recommended = 2}},
         {plain("a", true), plain("b")}},
        {"the question's recommendation only for question cards",
         {.options = texts({"a", "b"}),
          .kind = s("review"),
          .question = question,
          .words = InboxWords{.recommended = 2}},
         {plain("a"), plain("b")}},
        {"permission with a rule",
         {.options = texts({"Allow", "Always allow", "Deny"}),
          .kind = s("permission"),
          .permission = withRule,
          .details = texts({"", "replaced", "no"})},
         {CardOption{s("Allow once"), s("Allow"), std::nullopt, false, Role::plain, allowsOnce},
          CardOption{s("Always allow"), s("Always allow"), s("Always allow Bash(ls)"), false, Role::plain},
          CardOption{s("Deny"), s("Deny"), s("no"), false, Role::destructive, refuses}}},
        {"permission without a job permission",
         {.options = texts({"Allow", "Always allow", "Deny"}), .kind = s("permission")},
         {CardOption{s("Allow once"), s("Allow"), std::nullopt, false, Role::plain, allowsOnce},
          CardOption{s("Deny"), s("Deny"), std::nullopt, false, Role::destructive, refuses}}},
        {"five options keep four",
         {.options = texts({"a", "b", "c", "d", "e"}), .kind = s("confirm")},
         {plain("a"), plain("b"), plain("c"), plain("d")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CardOption::inboxOptions(c.card), c.expected) << c.name;
}

// Every option in the table is recommended, so only the answer's first word and the role decide.
// The word is compared without regard to case or outer spaces, and a space ends it: "DENY " and "
// dismiss this one" are refused as defaults, while "denylist it" and "stop\tnow" are not. A
// destructive role rules out any answer, even "Allow".
TEST(CardOption, SafeDefaults)
{
    const struct
    {
        const char *answer;
        Role role;
        bool safe;
    } cases[] = {
        {"Allow", Role::plain, true},
        {"DENY ", Role::plain, false},
        {" dismiss this one", Role::plain, false},
        {"STOP", Role::plain, false},
        {"stop\tnow", Role::plain, true},
        {"denylist it", Role::plain, true},
        {"Allow", Role::destructive, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ((CardOption{s("label"), s(c.answer), std::nullopt, true, c.role}).isSafeDefault(), c.safe)
            << c.answer;

    // Recommended, but its answer "deny" keeps it from being the default. The choice passes on to
    // "b", the first of the two remaining recommended options.
    const CardOption denyRecommended{s("Deny"), s("deny"), std::nullopt, true, Role::plain};
    EXPECT_EQ(CardOption::defaultChoice({plain("a"), denyRecommended, plain("b", true), plain("c", true)}),
              plain("b", true));
    // An option that is not recommended, here "a", does not step in when the recommended one is
    // ruled out; there is simply no default.
    EXPECT_EQ(CardOption::defaultChoice({plain("a"), denyRecommended}), std::nullopt);
    EXPECT_EQ(CardOption::defaultChoice({}), std::nullopt);
}

TEST(DecisionKey, Actions)
{
    const QList<CardOption> two{plain("a", true), plain("b")};
    // None of the five is recommended, so Return has nothing to take.
    const QList<CardOption> five{plain("a"), plain("b"), plain("c"), plain("d"), plain("e")};
    // Exactly the longest text that is sent. One more character gives no action at all, rather
    // than a shortened message.
    const QString longest(2000, u'x');
    const struct
    {
        const char *name;
        // Digits are read as a number counted from one, which is why "+1" picks the first option.
        // Numbers stop at four even when five options are given, and a number too large to hold
        // gives no action.
        QString key;
        QList<CardOption> options;
        // Words that are not blank after trimming win over the default option. The limit counts
        // visible characters and not QChars: 1999 letters and one emoji with a skin tone take 2003
        // QChars but count as 2000.
        QString typed;
        // Checked before the key is looked at, so even Escape does nothing while busy.
        bool busy;
        Action expected;
    } cases[] = {
        {"busy escape", s("escape"), two, {}, true, Action::none()},
        {"busy digit", s("1"), two, {}, true, Action::none()},
        {"escape", s("escape"), two, {}, false, Action::later()},
        {"return takes the default", s("return"), two, s(" \n"), false, Action::choose(plain("a", true))},
        {"return without a default", s("return"), five, {}, false, Action::none()},
        {"return sends typed words", s("return"), two, s("  go on \n"), false, Action::send(s("go on"))},
        {"2000 characters", s("return"), two, longest, false, Action::send(longest)},
        {"2001 characters", s("return"), two, longest + u'y', false, Action::none()},
        {"2000 characters and emoji", s("return"), two, QString(1999, u'x') + s("\U0001F44D\U0001F3FD"), false,
         Action::send(QString(1999, u'x') + s("\U0001F44D\U0001F3FD"))},
        {"empty key", QString(), two, {}, false, Action::none()},
        {"digit two", s("2"), two, {}, false, Action::choose(plain("b"))},
        {"plus sign", s("+1"), two, {}, false, Action::choose(plain("a", true))},
        {"digit three of two", s("3"), two, {}, false, Action::none()},
        {"digit five of five", s("5"), five, {}, false, Action::none()},
        {"digit zero", s("0"), five, {}, false, Action::none()},
        {"minus one", s("-1"), five, {}, false, Action::none()},
        {"a letter", s("a"), five, {}, false, Action::none()},
        {"a digit and a space", s("1 "), five, {}, false, Action::none()},
        {"a full-width digit", s("\uFF11"), five, {}, false, Action::none()},
        {"out of range", s("99999999999999999999"), five, {}, false, Action::none()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecisionKey::action(c.key, c.options, c.typed, c.busy), c.expected) << c.name;
}

} // namespace
} // namespace talvo
