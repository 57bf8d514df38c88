#pragma once

#include <string>

namespace abgleich {

// The password the desktop's keyring (the Secret Service) keeps for this server and user,
// under the attributes `secret-tool store --label=… protocol https server HOST user NAME` gives
// it (the network-password schema). Empty when no session bus is there, no keyring answers or
// it keeps none. Nothing of it is printed or written anywhere.
std::string schluesselbundPasswort(const std::string& protokoll, const std::string& server,
                                   const std::string& benutzer);

// Overwrites the text before it is let go.
void vergessen(std::string& geheim);

}  // namespace abgleich
