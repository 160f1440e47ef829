#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "gui/SecretStore.h"

class QSettings;

namespace corvanel::gui {

// What the window keeps of the user's input from one start to the next: the
// site and the depth in the platform's settings store, the token in the
// system keychain. Where no keychain answers, the token is simply not kept;
// it is never written to the settings store or any other plain file.
class InputMemory final : public QObject {
  Q_OBJECT

 public:
  struct Input {
    QString site;
    QString token;
    QString depth;
  };

  // `settings` holds the site and depth, `keychain` the token.
  InputMemory(std::unique_ptr<QSettings> settings, std::unique_ptr<SecretStore> keychain);
  ~InputMemory() override;

  // The user's own memory, named `name`: the platform's place for settings of
  // that application and the system keychain's entries of that service.
  static std::unique_ptr<InputMemory> ForUser(const QString& name);

  // The site and depth of the last run started; empty texts when none was.
  // The token comes apart, from RecallToken.
  Input Recall() const;

  // The token of the last run started, later on this thread while `context`
  // lives; nothing when none is kept or no keychain answers.
  void RecallToken(QObject* context, std::function<void(std::optional<QString>)> done);

  // Keeps the input of a run that starts. The settings reach their file at
  // once; the keychain answers later (TokenKept).
  void Remember(const Input& input);

  // Where the site and depth are kept.
  QString SettingsFile() const;

 signals:
  // After each Remember, once the keychain has answered: whether it holds
  // the token now, and when not, why (for a person).
  void TokenKept(bool kept, const QString& why);

 private:
  std::unique_ptr<QSettings> m_settings;
  std::unique_ptr<SecretStore> m_keychain;
};

}  // namespace corvanel::gui
