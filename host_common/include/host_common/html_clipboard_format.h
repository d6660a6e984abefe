#pragma once
// The fragment of the Windows "HTML Format" clipboard payload: a header of
// "Name:value" lines, then the HTML. Another program's byte offsets
// ("StartFragment:", "EndFragment:") are used only when they are numbers with
// 0 <= start <= end <= the payload's length; else the fragment comments inside
// the HTML mark it; without those there is none (the caller pastes plain text).
// The result always lies inside the payload.

#include <optional>
#include <string_view>

namespace host {

std::optional<std::string_view> HtmlFormatFragment(std::string_view payload);

}  // namespace host
