#include "gui/InputMemory.h"

#include <QSettings>
#include <utility>

#include "gui/SystemKeychain.h"

namespace corvanel::gui {
namespace {

constexpr char kSiteKey[] = "lastRun/site";
constexpr char kDepthKey[] = "lastRun/depth";
// The keychain entry that holds the token.
constexpr char kTokenEntry[] = "token";

}  // namespace

InputMemory::InputMemory(std::unique_ptr<QSettings> settings, std::unique_ptr<SecretStore> keychain)
    : m_settings(std::move(settings)), m_keychain(std::move(keychain)) {}

InputMemory::~InputMemory() = default;

std::unique_ptr<InputMemory> InputMemory::ForUser(const QString& name) {
  return std::make_unique<InputMemory>(
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name),
      std::make_unique<SystemKeychain>(name));
}

InputMemory::Input InputMemory::Recall() const {
  Input input;
  input.site = m_settings->value(kSiteKey).toString();
  input.depth = m_settings->value(kDepthKey).toString();
  return input;
}

void InputMemory::RecallToken(QObject* context, std::function<void(std::optional<QString>)> done) {
  m_keychain->Read(kTokenEntry, context, std::move(done));
}

void InputMemory::Remember(const Input& input) {
  m_settings->setValue(kSiteKey, input.site);
  m_settings->setValue(kDepthKey, input.depth);
  m_settings->sync();
  m_keychain->Write(kTokenEntry, input.token, this,
                    [this](bool kept, const QString& why) { emit TokenKept(kept, why); });
}

QString InputMemory::SettingsFile() const { return m_settings->fileName(); }

}  // namespace corvanel::gui
