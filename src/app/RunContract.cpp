#include "app/RunContract.h"

#include <utility>

namespace corvanel::app {

FixedRunInput::FixedRunInput(text::Text site, text::Text token, text::Text depth)
    : m_site(std::move(site)), m_token(std::move(token)), m_depth(std::move(depth)) {}

void MirroredRunInput::Set(Box box, text::Text value) {
  const std::lock_guard lock(m_mutex);
  m_values[static_cast<std::size_t>(box)] = std::move(value);
}

text::Text MirroredRunInput::Get(Box box) const {
  const std::lock_guard lock(m_mutex);
  return m_values[static_cast<std::size_t>(box)];
}

}  // namespace corvanel::app
