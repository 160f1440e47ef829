#pragma once

#include <QString>

#include "gui/SecretStore.h"

namespace corvanel::gui {

// The platform's keychain through QtKeychain: the secret service over D-Bus
// (GNOME Keyring, KWallet) here, the Credential Manager and the Keychain on
// the other desktops. Secrets are entries of `service`. Where no keychain
// answers, reads find nothing and writes keep nothing: the library's
// unencrypted fallback stays off.
class SystemKeychain final : public SecretStore {
 public:
  explicit SystemKeychain(QString service);

  void Read(const QString& key, QObject* context, ReadDone done) override;
  void Write(const QString& key, const QString& secret, QObject* context, WriteDone done) override;

 private:
  QString m_service;
};

}  // namespace corvanel::gui
