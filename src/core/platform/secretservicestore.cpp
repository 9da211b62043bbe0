/*
 * Carries out each store operation as blocking libsecret calls inside a function given to
 * runOffThread. The methods share one course: connectService() gets the service, attributes()
 * builds the table to match items by, libsecret answers with a result and a GError, and fail()
 * turns that error into a SecretStoreError with a readable reason. Single objects are held by
 * owning pointers, but a GList is not, so it is freed by hand ahead of the throws that follow it.
 * The store has no fields of its own.
 */
#include "core/platform/secretservicestore.h"

#include "core/platform/offthread.h"

#include <QCoroFuture>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>

#include <exception>
#include <thread>
#include <type_traits>

#include <libsecret/secret.h>

namespace talvo {

namespace {

Q_LOGGING_CATEGORY(lcKeyring, "com.brindle.talvo.keyring")

// Items are matched by these two attributes only, so that items written by other tools
// with the same service and account are found too.
const SecretSchema schema = {
    "com.brindle.talvo.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// Frees what libsecret and GLib hand out, by type.
struct GDeleter
{
    // An error is freed outright; the other three types are reference counted, so their overloads
    // give up one reference and the object may live on elsewhere.
    void operator()(GError *error) const { g_error_free(error); }
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
    void operator()(SecretValue *value) const { secret_value_unref(value); }
    void operator()(SecretService *service) const { g_object_unref(service); }
};
using ErrorPointer = std::unique_ptr<GError, GDeleter>;
using AttributesPointer = std::unique_ptr<GHashTable, GDeleter>;
using ValuePointer = std::unique_ptr<SecretValue, GDeleter>;
using ServicePointer = std::unique_ptr<SecretService, GDeleter>;

// Tells a missing or unreachable service from a service that answered with an error. The D-Bus
// codes cover a name without an owner and a service that couldn't be started; other D-Bus codes
// give false, so fail() shows their own message. A connection that has closed arrives in the
// G_IO_ERROR domain and counts as no service too.
bool meansNoService(const GError *error)
{
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_FAILED:
            return true;
        default:
            return false;
        }
    }
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

// Takes ownership of the error and frees it as the exception leaves. With `connecting` set, the
// reason is the missing service whatever the error says, and the log line keeps the original
// message. A null error is accepted and also reads as no service.
[[noreturn]] void fail(const QString &action, ErrorPointer error, bool connecting = false)
{
    const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    QString reason;
    if (!error || connecting || meansNoService(error.get()))
        reason = QStringLiteral("no keyring service is running on this computer");
    else if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        reason = QStringLiteral("the keyring is locked");
    else
        reason = detail;
    qCWarning(lcKeyring).noquote() << "Keyring call failed:" << action << "-" << detail;
    throw SecretStoreError(action, reason);
}

// The process's connection to the Secret Service, made again after a failure so that a
// keyring started later is found.
ServicePointer connectService(const QString &action)
{
    GError *error = nullptr;
    // Opening the session here makes a service that can't set one up fail as a connection, before
    // an item is touched.
    ServicePointer service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service)
        fail(action, ErrorPointer(error), true);
    // A session bus that goes away must not end the application.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), false);
    return service;
}

// Builds the table that selects items. Without an account only "service" is compared, so every
// item of that service matches, which is what list() needs.
AttributesPointer attributes(const QString &service, const std::optional<QString> &account = std::nullopt)
{
    // The table releases its keys and values with g_free, so each goes in as a g_strdup copy. The
    // toUtf8() buffers couldn't be stored themselves, as they end with their statement.
    AttributesPointer table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    if (account)
        g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return table;
}

} // namespace

SecretStoreError::SecretStoreError(const QString &action, QString reason)
    : Error(QStringLiteral("Couldn't %1 in the keyring: %2.").arg(action, reason))
    , m_reason(std::move(reason))
{
}

QCoro::Task<std::optional<QByteArray>> SecretServiceStore::read(QString service, QString account)
{
    // The lambda captures copies because this function's parameters end when it returns its task,
    // which can be before the work is done.
    return runOffThread<std::optional<QByteArray>>([service, account]() -> std::optional<QByteArray> {
        // The action goes into both the log and the exception's sentence, so it names the account
        // and not the secret.
        const QString action = QStringLiteral("read ") + account;
        const auto connection = connectService(action);
        GError *error = nullptr;
        // Unlocks a locked item first, which may wait for the user's answer to a prompt.
        const ValuePointer value(
            secret_service_lookup_sync(connection.get(), &schema, attributes(service, account).get(), nullptr, &error));
        if (error)
            fail(action, ErrorPointer(error));
        if (!value) {
            // Nothing also comes back when the item is there but stayed locked (an unlock
            // prompt that was dismissed or couldn't show): that is no absence.
            GList *found = secret_service_search_sync(connection.get(), &schema, attributes(service, account).get(),
                                                      SECRET_SEARCH_NONE, nullptr, &error);
            // Only the presence of an item counts. The search neither unlocks nor loads secrets,
            // so it can't raise a second prompt.
            const bool there = found != nullptr;
            g_list_free_full(found, g_object_unref);
            if (error)
                fail(action, ErrorPointer(error));
            if (there)
                throw SecretStoreError(action, QStringLiteral("the keyring is locked"));
            return std::nullopt;
        }
        // The length is passed on with the bytes, so a secret with a zero byte inside comes back
        // whole. QByteArray copies them before value releases its reference.
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        return QByteArray(bytes, static_cast<qsizetype>(length));
    });
}

QCoro::Task<std::optional<QByteArray>> SecretServiceStore::readWithoutPrompt(QString service, QString account)
{
    return runOffThread<std::optional<QByteArray>>([service, account]() -> std::optional<QByteArray> {
        const QString action = QStringLiteral("read ") + account;
        const auto connection = connectService(action);
        GError *error = nullptr;
        // Secrets load for unlocked items only: nothing here asks to unlock one.
        GList *found = secret_service_search_sync(connection.get(), &schema, attributes(service, account).get(),
                                                  SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
        if (error)
            fail(action, ErrorPointer(error));
        if (!found)
            return std::nullopt;
        // Without SECRET_SEARCH_ALL the search gives at most one item, so the head of the list is
        // the whole answer. The leading :: picks libsecret's type over talvo::SecretItem.
        auto *item = static_cast<::SecretItem *>(found->data);
        // The secret comes with a reference of its own, so it stays valid after the list and its
        // item are released.
        const ValuePointer value(secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item));
        g_list_free_full(found, g_object_unref);
        // An unlocked item whose secret didn't load has no value either, and gets the same reason.
        if (!value)
            throw SecretStoreError(action, QStringLiteral("the keyring is locked"));
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        return QByteArray(bytes, static_cast<qsizetype>(length));
    });
}

QCoro::Task<> SecretServiceStore::save(QString service, QString account, QString label, QByteArray secret)
{
    return runOffThread<void>([service, account, label, secret]() {
        const QString action = QStringLiteral("save ") + account;
        const auto connection = connectService(action);
        // The value holds its own copy of the bytes, with an explicit size, so the secret needs no
        // closing zero.
        const ValuePointer value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
        GError *error = nullptr;
        // Replaces an item with the same attributes instead of adding a second one.
        secret_service_store_sync(connection.get(), &schema, attributes(service, account).get(),
                                  SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value.get(), nullptr, &error);
        if (error)
            fail(action, ErrorPointer(error));
    });
}

QCoro::Task<bool> SecretServiceStore::update(QString service, QString account, QByteArray secret)
{
    return runOffThread<bool>([service, account, secret]() {
        const QString action = QStringLiteral("save ") + account;
        const auto connection = connectService(action);
        GError *error = nullptr;
        // Unlocks the item (a prompt may wait for the user) so that its secret can be set.
        GList *found = secret_service_search_sync(connection.get(), &schema, attributes(service, account).get(),
                                                  SECRET_SEARCH_UNLOCK, nullptr, &error);
        if (error)
            fail(action, ErrorPointer(error));
        // This is where update() parts from save(): an absent item is reported, not created.
        if (!found)
            return false;
        auto *item = static_cast<::SecretItem *>(found->data);
        const ValuePointer value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
        // Only the secret changes: the label and the attributes stay as they were.
        secret_item_set_secret_sync(item, value.get(), nullptr, &error);
        // The list goes before the error is looked at, because fail() throws and would leave it
        // unfreed.
        g_list_free_full(found, g_object_unref);
        if (error)
            fail(action, ErrorPointer(error));
        return true;
    });
}

QCoro::Task<> SecretServiceStore::remove(QString service, QString account)
{
    return runOffThread<void>([service, account]() {
        const QString action = QStringLiteral("remove ") + account;
        const auto connection = connectService(action);
        GError *error = nullptr;
        // Answers false without an error when there was nothing to remove.
        secret_service_clear_sync(connection.get(), &schema, attributes(service, account).get(), nullptr, &error);
        // Absence and failure both answer false, so only the error tells them apart.
        if (error)
            fail(action, ErrorPointer(error));
    });
}

QCoro::Task<QList<SecretItem>> SecretServiceStore::list(QString service)
{
    return runOffThread<QList<SecretItem>>([service]() {
        const QString action = QStringLiteral("list ") + service;
        const auto connection = connectService(action);
        GError *error = nullptr;
        // Labels and dates are readable on locked items too, so nothing here prompts.
        GList *found = secret_service_search_sync(connection.get(), &schema, attributes(service).get(),
                                                  SECRET_SEARCH_ALL, nullptr, &error);
        if (error)
            fail(action, ErrorPointer(error));

        QList<SecretItem> items;
        for (GList *node = found; node; node = node->next) {
            auto *item = static_cast<::SecretItem *>(node->data);
            // The account text points into this table, so the table has to live until the append
            // below has copied it.
            const AttributesPointer itemAttributes(secret_item_get_attributes(item));
            const auto *account = static_cast<const gchar *>(g_hash_table_lookup(itemAttributes.get(), "account"));
            gchar *label = secret_item_get_label(item);
            const guint64 modified = secret_item_get_modified(item);
            // A missing account or label becomes an empty text. A modified time of 0 becomes an
            // invalid date, while 86400 becomes 2 January 1970, 00:00 UTC.
            items.append({
                QString::fromUtf8(account ? account : ""),
                QString::fromUtf8(label ? label : ""),
                modified ? QDateTime::fromSecsSinceEpoch(static_cast<qint64>(modified), Qt::UTC) : QDateTime(),
            });
            // The label is a copy that belongs to the caller, unlike the account.
            g_free(label);
        }
        g_list_free_full(found, g_object_unref);
        return items;
    });
}

SecretStore &systemSecretStore()
{
    // Made on the first call, and only once even when threads race to it. Callers get a reference
    // and must not delete it.
    static SecretServiceStore store;
    return store;
}

} // namespace talvo
