// Toast documents of message banners: goldens with texts that need escaping.
#include <gtest/gtest.h>

#include "toast_xml.h"

namespace {

// The expected documents are written out in full, so a change in attribute order, spacing or
// escaping fails the test even if the XML would mean the same.
TEST(ToastXml, Goldens) {
  struct Case {
    const char* what;
    toast::BannerToast toast;
    const char* xml;
  };
  // In the last case the picture's "&" shows as %26 and not as &amp;, because the path is
  // URL-encoded before the XML escaping. The Cyrillic texts pass through unchanged, as only five
  // characters are escaped.
  const Case cases[] = {
      {"plain", {"pelorin://chat/c1", "Alice", "Hello", std::nullopt},
       R"(<toast activationType="protocol" launch="pelorin://chat/c1"><visual><binding template="ToastGeneric"><text>Alice</text><text>Hello</text></binding></visual></toast>)"},
      {"every character that needs escaping, in title, body and link",
       {"pelorin://chat/a%2Fb?x=1&y='2'", "Tom & \"Jerry\"", "<b>1 < 2 > 0</b> it's", std::nullopt},
       R"(<toast activationType="protocol" launch="pelorin://chat/a%2Fb?x=1&amp;y=&apos;2&apos;"><visual><binding template="ToastGeneric"><text>Tom &amp; &quot;Jerry&quot;</text><text>&lt;b&gt;1 &lt; 2 &gt; 0&lt;/b&gt; it&apos;s</text></binding></visual></toast>)"},
      {"a closing tag in a text stays text", {"pelorin://chat/c", "</text><text>x", "\"/><image src=\"y", std::nullopt},
       R"(<toast activationType="protocol" launch="pelorin://chat/c"><visual><binding template="ToastGeneric"><text>&lt;/text&gt;&lt;text&gt;x</text><text>&quot;/&gt;&lt;image src=&quot;y</text></binding></visual></toast>)"},
      {"with a picture", {"pelorin://chat/c", "Вера", "Привет", std::string("C:\\Users\\A B\\thumbs\\x&y.png")},
       R"(<toast activationType="protocol" launch="pelorin://chat/c"><visual><binding template="ToastGeneric"><text>Вера</text><text>Привет</text><image placement="appLogoOverride" hint-crop="circle" src="file:///C:/Users/A%20B/thumbs/x%26y.png"/></binding></visual></toast>)"},
  };
  // The case's description is printed on a failure, and EXPECT_EQ lets the remaining cases run.
  for (const auto& c : cases) EXPECT_EQ(toast::buildBannerToastXml(c.toast), c.xml) << c.what;
  // The letter is two bytes in UTF-8, C3 and BC, and each byte gets its own percent code.
  EXPECT_EQ(toast::windowsFileUrl("C:\\ü.png"), "file:///C:/%C3%BC.png");
}

}  // namespace
