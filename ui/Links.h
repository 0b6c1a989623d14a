#pragma once

namespace tarn::ui
{

/** The maker's donation page, opened by the footer's DONATE button and named in the manual.
    A setting: change it here and nowhere else. The reserved example domain stands in until the
    page's address is settled. */
inline constexpr const char* donationUrl = "https://example.com/donate";

} // namespace tarn::ui
