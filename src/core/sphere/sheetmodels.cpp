/*
 * Holds the state of two sheets, one that creates a Talvosphere and one that invites people to it,
 * and the list of links made for single addresses. Setters announce a change only when there is
 * one, apart from the address draft; the actions check their conditions and then start a
 * coroutine. Creating and sending hold a shared pointer to their model until they end, while
 * lookups hold a weak one and drop their answer when the model is gone. Both sheet models must be
 * made through make(), which sets the pointer to themselves that these coroutines are given.
 */
#include "core/sphere/sheetmodels.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/secretcopy.h"
#include "core/runner/runnererror.h"
#include "core/sphere/spherelogo.h"

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// Assigns and tells whether the value changed.
template<class T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The address field's draft as typed: a separator in it turns what stands before into tags.
// Says whether the field must be shown again: with a separator it must, even when neither the
// tags nor the draft changed (a blank after a comma), or the field keeps the blank and the next
// letter typed commits with it as a tag of its own.
bool typeDraft(QStringList &emails, QString &draft, const QString &typed)
{
    if (!holdsTagSeparator(typed))
        return assign(draft, typed);
    assign(emails, commitDraft(emails, typed));
    draft.clear();
    return true;
}

} // namespace

// ---- CreateSphereModel ----

std::shared_ptr<CreateSphereModel> CreateSphereModel::make(SphereModel::RunnerSource runner, Done done,
                                                           ServerSource server)
{
    std::shared_ptr<CreateSphereModel> model(
        new CreateSphereModel(std::move(runner), std::move(done), std::move(server)));
    // Weak, so that the model doesn't keep itself alive.
    model->m_self = model;
    return model;
}

CreateSphereModel::CreateSphereModel(SphereModel::RunnerSource runner, Done done, ServerSource server)
    : m_sphere(std::make_unique<SphereModel>(std::move(runner)))
    , m_done(std::move(done))
    , m_server(server ? std::move(server) : ServerSource(&SphereServer::configuredBase))
{
    // Started anew at each change of the slug, so a check goes out only after typing has paused
    // for the whole delay.
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setInterval(checkDelay);
    connect(&m_checkTimer, &QTimer::timeout, this, &CreateSphereModel::sendCheck);
}

CreateSphereModel::~CreateSphereModel() = default;

void CreateSphereModel::setName(const QString &name)
{
    // A new name needs a new check only when it changes the slug, which it doesn't once an address
    // has been typed or when both names give the same slug.
    const QString before = slug();
    if (!assign(m_name, firstGraphemes(name, longestName)))
        return;
    if (slug() != before)
        restartCheck();
    Q_EMIT changed();
}

QString CreateSphereModel::slug() const { return m_typedSlug ? *m_typedSlug : sphereSlug(m_name); }

void CreateSphereModel::setTypedSlug(const QString &typed)
{
    const QString before = slug();
    // The typed text is cleaned by the same function as the name. The result counts as typed even
    // when it is empty, so clearing the field doesn't bring back the slug made from the name.
    const std::optional<QString> made = sphereSlug(typed);
    if (!assign(m_typedSlug, made))
        return;
    if (slug() != before)
        restartCheck();
    Q_EMIT changed();
}

std::optional<QString> CreateSphereModel::slugProblem() const
{
    const QString current = slug();
    // Nothing is shown for an empty slug, though canCreate() refuses it.
    if (current.isEmpty())
        return std::nullopt;
    if (graphemeCount(current) < 3)
        return tr("At least 3 characters");
    // The refused slug itself is remembered, not a flag: the sentence goes when the slug is edited
    // and returns when the same one is typed again.
    if (m_taken && *m_taken == current)
        return tr("%1 is taken").arg(current);
    return std::nullopt;
}

std::optional<QString> CreateSphereModel::serverHost() const
{
    const std::optional<QUrl> base = m_server();
    if (!base || base->host().isEmpty())
        return std::nullopt;
    return SphereServer{*base}.hostName();
}

void CreateSphereModel::setImage(const QImage &image)
{
    // Told apart by cache key, so a copy of the held image changes nothing, while equal pixels
    // loaded again count as new.
    if (m_image.cacheKey() == image.cacheKey())
        return;
    m_image = image;
    Q_EMIT changed();
}

void CreateSphereModel::setEmails(const QStringList &emails)
{
    if (assign(m_emails, emails))
        Q_EMIT changed();
}

void CreateSphereModel::setDraft(const QString &draft)
{
    if (typeDraft(m_emails, m_draft, draft))
        Q_EMIT changed();
}

void CreateSphereModel::setEmail(const std::optional<QString> &email)
{
    if (assign(m_email, email))
        Q_EMIT changed();
}

void CreateSphereModel::setAnyone(bool anyone)
{
    if (assign(m_anyone, anyone))
        Q_EMIT changed();
}

bool CreateSphereModel::canCreate() const
{
    // The name is measured without the blanks around it: " A " counts one character and is
    // refused.
    if (m_creating || graphemeCount(m_name.trimmed()) < 2 || slug().isEmpty() || slugProblem())
        return false;
    const QStringList addresses = allEmails();
    // An empty list passes, since all_of() is true for it: a Talvosphere can be created without
    // inviting anyone.
    return addresses.size() <= mostInvitedAddresses && std::all_of(addresses.begin(), addresses.end(), isEmail);
}

void CreateSphereModel::restartCheck()
{
    ++m_checkGeneration; // an answer on its way is for an earlier slug
    m_checkTimer.stop();
    // When no check can be made, the timer is already stopped and earlier answers are void, so
    // nothing arrives for the old slug.
    if (graphemeCount(slug()) < 3 || !m_server())
        return;
    m_checkTimer.start();
}

void CreateSphereModel::sendCheck()
{
    // Asked for again, because the server may have changed or gone since the timer was started.
    const std::optional<QUrl> base = m_server();
    const QString current = slug();
    if (!base || graphemeCount(current) < 3)
        return;
    runDetached(runCheck(m_self, m_checkGeneration, current, *base), Logger::runner(),
                u"checking a Talvosphere address failed: "_s);
}

QCoro::Task<> CreateSphereModel::runCheck(std::weak_ptr<CreateSphereModel> weak, quint64 generation, QString slug,
                                          QUrl base)
{
    std::optional<int> status;
    // Named, not temporaries: g++ 12 destroys a temporary argument of a co_await twice.
    const SphereServer server{base};
    const QStringList path{u"spheres"_s, slug};
    // RunnerError is caught first because only it has a status; the handler for Error would
    // swallow it and leave the status unset.
    try {
        co_await serverRequest(server, "GET", path);
    } catch (const RunnerError &error) {
        status = error.status();
    } catch (const Error &) {
    }
    // The model is locked only after the wait, so a pending check doesn't keep a closed sheet
    // alive. A different generation means that the slug changed meanwhile, and the answer is
    // dropped.
    const std::shared_ptr<CreateSphereModel> self = weak.lock();
    if (!self || self->m_checkGeneration != generation)
        co_return;
    // Only two statuses say anything about the slug: 404 marks it as free and 401 as taken.
    // Success, other statuses and failed connections leave both marks as they were.
    if (status == 404 && assign(self->m_free, std::optional(slug)))
        Q_EMIT self->changed();
    else if (status == 401 && assign(self->m_taken, std::optional(slug)))
        Q_EMIT self->changed();
}

void CreateSphereModel::findOwnEmail(std::function<QCoro::Task<std::optional<QString>>()> lookup)
{
    // The lookup is started at most once, also when it finds nothing, and not at all when an
    // address is already there.
    if (m_email || m_askedEmail)
        return;
    m_askedEmail = true;
    runDetached(runOwnEmail(m_self, lookup ? std::move(lookup) : &ownEmail), Logger::runner(),
                u"finding the own e-mail address failed: "_s);
}

QCoro::Task<> CreateSphereModel::runOwnEmail(std::weak_ptr<CreateSphereModel> weak,
                                             std::function<QCoro::Task<std::optional<QString>>()> lookup)
{
    const std::optional<QString> found = co_await lookup();
    // An address set while the lookup was running wins over the one it found.
    if (const std::shared_ptr<CreateSphereModel> self = weak.lock(); self && !self->m_email)
        self->setEmail(found);
}

bool CreateSphereModel::create()
{
    if (!canCreate())
        return false;
    // Raised before the coroutine starts, so that canCreate() refuses a second call while the
    // first is at work.
    m_creating = true;
    m_problem.reset();
    Q_EMIT changed();
    // Slug, name and addresses are fixed at this moment, while the domain choice and the image are
    // read later, during the run. The locked pointer keeps the model alive until the run ends,
    // even if the sheet closes.
    runDetached(runCreate(m_self.lock(), slug(), m_name.trimmed(), allEmails()), Logger::runner(),
                u"creating a Talvosphere failed: "_s);
    return true;
}

QCoro::Task<> CreateSphereModel::runCreate(std::shared_ptr<CreateSphereModel> self, QString slug, QString name,
                                           QStringList emails)
{
    // The reference holds across the waits because the coroutine's own shared pointer keeps the
    // owner of this SphereModel alive.
    SphereModel &sphere = *self->m_sphere;
    SphereModel::Created created;
    try {
        co_await sphere.refresh();
        const std::optional<QString> domain = self->m_anyone ? teamDomain(self->m_email) : std::nullopt;
        created = co_await sphere.createSphere(slug, name, emails, domain, self->m_server());
    } catch (const Error &error) {
        // Only a 409 whose message contains "is taken" is put down to the slug, where
        // slugProblem() words it. Every other Error, another 409 included, becomes the general
        // problem.
        const auto *refused = dynamic_cast<const RunnerError *>(&error);
        if (refused && refused->status() == 409 && refused->message().contains(u"is taken"_s))
            self->m_taken = slug;
        else
            self->m_problem = problemSentence(error);
        self->m_creating = false;
        Q_EMIT self->changed();
        co_return;
    }
    // The Talvosphere exists from here on, so a picture that can't be sent no longer counts as a
    // failure of the creation.
    if (!self->m_image.isNull()) {
        SphereTile::saveLogo(self->m_image);
        try {
            co_await sphere.setPicture(self->m_image);
        } catch (const std::exception &) {
            // The logo is on this computer; the server gets it with the next change.
        }
    }
    // One mail for each address, because each link was made for that address alone.
    for (const SphereModel::Invited &invited : std::as_const(created.mailed))
        invited.link.mail({invited.email});
    // The model is at rest and has announced it before the callback runs, which may well close the
    // sheet.
    self->m_creating = false;
    Q_EMIT self->changed();
    if (self->m_done)
        self->m_done(slug);
}

// ---- MadeLinksModel ----

int MadeLinksModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_made.size()); }

QVariant MadeLinksModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, those of another model and those with a parent, so the row below
    // is within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SphereModel::Invited &invited = m_made.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case AddressRole:
        return invited.email;
    case CopiedRole:
        // Matched by address and not by row, so rows with the same address are marked together.
        return m_copiedFor == invited.email;
    case Qt::AccessibleTextRole:
        return tr("Copy the link for %1").arg(invited.email);
    default:
        return {};
    }
}

QHash<int, QByteArray> MadeLinksModel::roleNames() const { return {{AddressRole, "address"}, {CopiedRole, "copied"}}; }

void MadeLinksModel::append(const QList<SphereModel::Invited> &more)
{
    // With nothing to add, the last row given to beginInsertRows() would lie before the first,
    // which Qt doesn't allow.
    if (more.isEmpty())
        return;
    // Both ends are inclusive: 3 links added to 2 take the rows 2 to 4.
    beginInsertRows({}, int(m_made.size()), int(m_made.size() + more.size() - 1));
    m_made.append(more);
    endInsertRows();
}

void MadeLinksModel::setCopiedFor(const QString &address)
{
    // Kept before it is overwritten, so that the row losing its mark is redrawn as well as the one
    // gaining it.
    const std::optional<QString> before = m_copiedFor;
    if (!assign(m_copiedFor, std::optional(address)))
        return;
    for (int row = 0; row < m_made.size(); ++row) {
        const QString &email = m_made.at(row).email;
        if (email == address || (before && email == *before))
            Q_EMIT dataChanged(index(row), index(row), {CopiedRole});
    }
}

// ---- InviteSheetModel ----

std::shared_ptr<InviteSheetModel> InviteSheetModel::make(SphereModel &sphere)
{
    std::shared_ptr<InviteSheetModel> model(new InviteSheetModel(sphere));
    model->m_self = model;
    return model;
}

InviteSheetModel::InviteSheetModel(SphereModel &sphere)
    : m_sphere(&sphere)
{
    // These are only passed on: the sheet reads the values from the sphere when asked and keeps no
    // copy that could go stale.
    for (auto signal : {&SphereModel::nameChanged, &SphereModel::membershipChanged, &SphereModel::adminChanged,
                        &SphereModel::adminOwnerChanged, &SphereModel::busyChanged})
        connect(&sphere, signal, this, &InviteSheetModel::changed);
    connect(&sphere, &SphereModel::problemChanged, this, [this] {
        m_modelProblemShown = true;
        Q_EMIT changed();
    });
    connect(&sphere, &SphereModel::teamLinkChanged, this, [this] {
        m_copied = false; // "Copied" was for the link before
        Q_EMIT changed();
    });
}

InviteSheetModel::~InviteSheetModel() = default;

QString InviteSheetModel::sphereName() const
{
    // Falls back from the name to the membership's sphere and then to a general phrase, so there
    // is a text to show even when the sphere is gone.
    if (m_sphere && m_sphere->name())
        return *m_sphere->name();
    if (m_sphere && m_sphere->membership() && m_sphere->membership()->sphere)
        return *m_sphere->membership()->sphere;
    return tr("the Talvosphere");
}

QString InviteSheetModel::title() const { return tr("Invite to %1\u2019s Talvosphere").arg(sphereName()); }

QString InviteSheetModel::onlyAdminSentence() const
{
    const std::optional<QString> admin = m_sphere ? m_sphere->adminOwner() : std::nullopt;
    return tr("Only %1, %2\u2019s admin, can invite people for now. Ask them to.")
        .arg(admin ? *admin : tr("its admin"), sphereName());
}

void InviteSheetModel::setEmails(const QStringList &emails)
{
    if (assign(m_emails, emails))
        Q_EMIT changed();
}

void InviteSheetModel::setDraft(const QString &draft)
{
    if (typeDraft(m_emails, m_draft, draft))
        Q_EMIT changed();
}

void InviteSheetModel::setEmail(const std::optional<QString> &email)
{
    if (assign(m_email, email))
        Q_EMIT changed();
}

void InviteSheetModel::setOnlyDomain(bool on)
{
    if (assign(m_onlyDomain, on))
        Q_EMIT changed();
}

std::optional<QString> InviteSheetModel::shownProblem() const
{
    // A problem of this sheet hides the sphere's own, which is shown only once it has changed
    // during the sheet's life or a team link was started here.
    if (m_problem)
        return m_problem;
    return m_sphere && m_modelProblemShown ? m_sphere->problem() : std::nullopt;
}

QStringList InviteSheetModel::pending() const
{
    QStringList left;
    for (const QString &address : addresses()) {
        const auto &made = m_made.made();
        const bool linked = std::any_of(made.begin(), made.end(), [&](const SphereModel::Invited &invited) {
            return invited.email.compare(address, Qt::CaseInsensitive) == 0;
        });
        if (!linked)
            left.append(address);
    }
    return left;
}

bool InviteSheetModel::canSend() const
{
    // A send without a problem sets m_sent and bars the next one; after a partial failure it stays
    // down, so the remaining addresses can be tried again.
    if (m_sending || m_sent || !m_sphere)
        return false;
    const QStringList all = addresses();
    if (all.isEmpty() || all.size() > mostInvitedAddresses || !std::all_of(all.begin(), all.end(), isEmail))
        return false;
    // The limit above counts every address, those with links included, while this asks for at
    // least one that still needs a link.
    return !pending().isEmpty();
}

void InviteSheetModel::findOwnEmail(std::function<QCoro::Task<std::optional<QString>>()> lookup)
{
    if (m_email || m_askedEmail)
        return;
    m_askedEmail = true;
    runDetached(runOwnEmail(m_self, lookup ? std::move(lookup) : &ownEmail), Logger::runner(),
                u"finding the own e-mail address failed: "_s);
}

QCoro::Task<> InviteSheetModel::runOwnEmail(std::weak_ptr<InviteSheetModel> weak,
                                            std::function<QCoro::Task<std::optional<QString>>()> lookup)
{
    const std::optional<QString> found = co_await lookup();
    if (const std::shared_ptr<InviteSheetModel> self = weak.lock(); self && !self->m_email)
        self->setEmail(found);
}

bool InviteSheetModel::send()
{
    if (!canSend())
        return false;
    // Raised before the coroutine starts, so that canSend() refuses a second send meanwhile.
    m_sending = true;
    m_problem.reset();
    Q_EMIT changed();
    // The pending addresses and the domain are taken as they are now, so edits made during the run
    // don't reach it. The locked pointer keeps the model alive until the links are mailed and
    // listed.
    runDetached(runSend(m_self.lock(), pending(), chosenDomain()), Logger::runner(), u"sending invitations failed: "_s);
    return true;
}

QCoro::Task<> InviteSheetModel::runSend(std::shared_ptr<InviteSheetModel> self, QStringList addresses,
                                        std::optional<QString> domain)
{
    SphereModel::Invitations result;
    try {
        // Throwing here sends a vanished sphere through the same handler as a refusal, so the
        // sheet still ends in a settled state.
        if (!self->m_sphere)
            throw Error(SphereModel::notInSphere);
        // A partial failure comes back as a result with both links and a problem. If this throws
        // instead, nothing has been assigned and the list of made links is still empty.
        result = co_await self->m_sphere->invite(addresses, domain);
    } catch (const Error &error) {
        result.problem = problemSentence(error);
    } catch (const Cancelled &) {
        result.problem = SphereModel::notInSphere;
    }
    // The links made before a failure exist: mail them and show their rows.
    self->m_made.append(result.made);
    bool mailed = true;
    // The call stands left of the "&&" so that it is made for every link; the other way round, the
    // first failure would keep the rest from being mailed.
    for (const SphereModel::Invited &invited : std::as_const(result.made))
        mailed = invited.link.mail({invited.email}) && mailed;
    self->m_problem = result.problem;
    if (!mailed) {
        const QString unmailed = tr("No mail program opened the invitations: copy each link below and send it "
                                    "yourself.");
        self->m_problem = result.problem ? *result.problem + u' ' + unmailed : unmailed;
    }
    // Mail that didn't open still counts as sent, because the links exist and can be copied from
    // their rows.
    self->m_sent = !result.problem;
    self->m_sending = false;
    Q_EMIT self->changed();
}

bool InviteSheetModel::makeLink()
{
    if (!m_sphere || m_sphere->busy())
        return false;
    // The domain is fixed at this moment. The task captures the sphere and not this sheet, so it
    // doesn't need the sheet to live on, and it tests the sphere again when it runs.
    const bool started = m_sphere->perform([sphere = m_sphere, domain = chosenDomain()]() -> QCoro::Task<> {
        if (sphere)
            co_await sphere->makeTeamLink(domain);
    });
    // Its outcome is this sheet's, also a failure worded as the one before.
    m_modelProblemShown = m_modelProblemShown || started;
    return started;
}

void InviteSheetModel::copyTeamLink()
{
    if (!m_sphere || !m_sphere->teamLink())
        return;
    copySecretText(m_sphere->teamLink()->url());
    // Stays set until the team link changes, when the handler in the constructor clears it.
    if (assign(m_copied, true))
        Q_EMIT changed();
}

void InviteSheetModel::copyMade(int row)
{
    // A view may ask with a row of -1 or one past the end; nothing is copied then.
    if (row < 0 || row >= m_made.made().size())
        return;
    const SphereModel::Invited &invited = m_made.made().at(row);
    copySecretText(invited.link.url());
    m_made.setCopiedFor(invited.email);
    // setCopiedFor() tells only the list's views about the mark, so the sheet's own signal is sent
    // besides.
    Q_EMIT changed();
}

} // namespace talvo
