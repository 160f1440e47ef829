#pragma once

#include <optional>
#include <string>

#include "win32/RegistrySettings.h"

namespace corvanel::win32 {

// What the window keeps of the user's input from one start to the next: the
// site and the depth in the current user's registry key
// HKEY_CURRENT_USER\Software\Corvanel\<name>, the token in the Credential
// Manager under "<name>/token". Where the Credential Manager does not answer,
// the token is simply not kept; it never goes to the registry or a file.
//
// `name` keeps apart whose input it is: "Corvanel" for the program, another
// name for the demo and for tests, so that neither touches the user's own.
class InputMemory {
 public:
  struct Input {
    std::wstring site;
    std::wstring token;
    std::wstring depth;
  };

  explicit InputMemory(const std::wstring& name);

  // The input of the last run started; empty texts for what was never kept.
  Input Recall() const;
  // Keeps the input of a run that starts; when the token could not be kept,
  // why (for a person). A failed write of the site or depth leaves the last
  // ones kept.
  std::optional<std::wstring> Remember(const Input& input) const;

  // The registry key below HKEY_CURRENT_USER that holds the site and depth.
  const std::wstring& SettingsKey() const { return m_settings.Key(); }
  // The Credential Manager's target name that holds the token.
  const std::wstring& TokenTarget() const { return m_tokenTarget; }

 private:
  RegistrySettings m_settings;
  std::wstring m_tokenTarget;
};

}  // namespace corvanel::win32
