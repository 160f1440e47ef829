#include "app/RunContract.h"

#include <utility>

namespace corvanel::app {

FixedRunInput::FixedRunInput(text::Text site, text::Text token, text::Text depth)
    : m_site(std::move(site)), m_token(std::move(token)), m_depth(std::move(depth)) {}

}  // namespace corvanel::app
