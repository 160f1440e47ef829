#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace corvanel::gui {

// Where a secret (the submission token) is kept between starts: the system's
// keychain. Every answer comes later, on the caller's thread, and only while
// `context` lives. A store that cannot be reached answers as one that holds
// nothing and keeps nothing; it never falls back to a plain file.
class SecretStore {
 public:
  // The secret kept under the key, or nothing.
  using ReadDone = std::function<void(std::optional<QString>)>;
  // Whether the secret is kept now; when not, why (for a person).
  using WriteDone = std::function<void(bool kept, const QString& why)>;

  virtual ~SecretStore() = default;

  virtual void Read(const QString& key, QObject* context, ReadDone done) = 0;
  virtual void Write(const QString& key, const QString& secret, QObject* context,
                     WriteDone done) = 0;
};

}  // namespace corvanel::gui
