#include "schluesselbund.h"

#include <libsecret/secret.h>
#include <strings.h>

#include <cstdlib>
#include <memory>

namespace abgleich {

namespace {

struct SchemaFrei {
    void operator()(SecretSchema* s) const noexcept { secret_schema_unref(s); }
};
struct FehlerFrei {
    void operator()(GError* f) const noexcept { g_error_free(f); }
};
struct PasswortFrei {
    void operator()(gchar* p) const noexcept { secret_password_free(p); }
};

}  // namespace

std::string schluesselbundPasswort(const std::string& protokoll, const std::string& server,
                                   const std::string& benutzer) {
    // Without a session bus libsecret would try to start one: no keyring runs then.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus || server.empty() || benutzer.empty())
        return {};
    // As secret-tool and GNOME's network passwords keep them; the name is not matched, so an
    // entry made by secret-tool (which gives it another) is found too.
    const std::unique_ptr<SecretSchema, SchemaFrei> schema(secret_schema_new(
        "org.gnome.keyring.NetworkPassword", SECRET_SCHEMA_DONT_MATCH_NAME, "user",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "server", SECRET_SCHEMA_ATTRIBUTE_STRING, "protocol",
        SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
    GError* roh = nullptr;
    const std::unique_ptr<gchar, PasswortFrei> passwort(secret_password_lookup_sync(
        schema.get(), nullptr, &roh, "user", benutzer.c_str(), "server", server.c_str(),
        "protocol", protokoll.c_str(), nullptr));
    // A keyring that does not answer is one that is not there; its reason holds no secret but
    // is of no use to the user either, who sees the server's refusal instead.
    const std::unique_ptr<GError, FehlerFrei> fehler(roh);
    return passwort ? std::string(passwort.get()) : std::string();
}

void vergessen(std::string& geheim) {
    explicit_bzero(geheim.data(), geheim.size());
    geheim.clear();
}

}  // namespace abgleich
