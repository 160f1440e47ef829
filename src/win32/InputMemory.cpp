#include "win32/InputMemory.h"

#include "win32/CredentialStore.h"

namespace corvanel::win32 {
namespace {

constexpr wchar_t kSiteValue[] = L"site";
constexpr wchar_t kDepthValue[] = L"depth";

}  // namespace

InputMemory::InputMemory(const std::wstring& name)
    : m_settings(L"Software\\Corvanel\\" + name), m_tokenTarget(name + L"/token") {}

InputMemory::Input InputMemory::Recall() const {
  Input input;
  input.site = m_settings.Read(kSiteValue).value_or(L"");
  input.token = CredentialStore::Read(m_tokenTarget).value_or(L"");
  input.depth = m_settings.Read(kDepthValue).value_or(L"");
  return input;
}

std::optional<std::wstring> InputMemory::Remember(const Input& input) const {
  // The run goes on either way.
  m_settings.Write(kSiteValue, input.site);
  m_settings.Write(kDepthValue, input.depth);
  return CredentialStore::Write(m_tokenTarget, input.token);
}

}  // namespace corvanel::win32
