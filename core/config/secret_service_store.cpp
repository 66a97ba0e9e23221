// The credential store on a Secret Service keyring (GNOME Keyring, KWallet's
// bridge, KeePassXC...) through libsecret. Entries carry the attributes
// "service" and "account" of one schema of the application.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "core/config/credential_store.h"

namespace {

// The D-Bus calls of the probe give up after this long.
constexpr int kProbeTimeoutMs = 3000;

// The static is built on the first call and lives until the process ends, so the returned pointer
// stays usable. The store's methods share this one schema, and with SECRET_SCHEMA_NONE its name
// takes part in the match: change the name or an attribute and entries stored earlier are no
// longer found. The entry with a null name ends the attribute list.
const SecretSchema* Schema() {
    static const SecretSchema schema = {"org.halvenco.Corvalume.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

class SecretServiceCredentialStore final : public ICredentialStore {
public:
    bool StoreSecret(const std::string& service, const std::string& account, const std::string& secret) override {
        GError* error = nullptr;
        const std::string label = service + " (" + account + ")";
        // Storing under a service and account that already have an entry replaces its secret. The
        // first nullptr is the cancellable; the last one ends the variable list of name and value
        // pairs and must stay.
        const gboolean stored =
            secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                       &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        if (error)
            g_error_free(error);
        return stored != FALSE;
    }

    std::optional<std::string> FindSecret(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "service", service.c_str(), "account",
                                                   account.c_str(), nullptr);
        if (error)
            g_error_free(error);
        // Null without an error means that no entry matches. That case and a failed call both come
        // back as no value, so the caller cannot tell them apart.
        if (!found)
            return std::nullopt;
        // Copied first, because secret_password_free wipes the buffer and releases it.
        std::string secret(found);
        secret_password_free(found);
        return secret;
    }

    bool RemoveSecret(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
        // Success is judged by the error alone. The call's own result tells whether an entry was
        // removed, so removing an absent entry still counts as success here.
        const bool ok = error == nullptr;
        if (error)
            g_error_free(error);
        return ok;
    }
};

// True when a Secret Service answers a ping on the session bus (starting
// it when the bus knows how). Without a session bus address nothing is
// tried: the bus is never launched for this.
bool SecretServiceAnswers() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return false;
    }
    // Ping returns no values, so any reply at all is the answer. The time limit keeps a stalled
    // service from blocking the caller for the longer D-Bus default.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
    const bool answered = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    if (error)
        g_error_free(error);
    // The session connection is shared within the process; this gives back only the reference
    // taken above.
    g_object_unref(bus);
    return answered;
}

}  // namespace

// Null tells the caller that there is no keyring to use. The ping opens no collection, so the
// store's methods can still fail later, for example when unlocking is declined.
std::shared_ptr<ICredentialStore> ConnectSecretServiceCredentialStore() {
    if (!SecretServiceAnswers())
        return nullptr;
    return std::make_shared<SecretServiceCredentialStore>();
}
