#include "base/url.h"

#include <gtest/gtest.h>

#include "base/percent_encoding.h"

namespace zarn::base {
namespace {

TEST(Url, IsSplitIntoItsPieces) {
  const auto url = splitUrl("HTTPS://ada:secret@Shop.example:8443/a/b%20c?x=1&y=?#top?");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "HTTPS");
  EXPECT_EQ(url->host, "Shop.example");
  EXPECT_EQ(url->path, "/a/b%20c");
  EXPECT_EQ(url->query, "x=1&y=?");
  EXPECT_EQ(url->fragment, "top?");
  EXPECT_EQ(splitUrl("http://[::1]:80")->host, "::1");
  EXPECT_EQ(splitUrl("http://[::1")->host, "::1");
  EXPECT_EQ(splitUrl("https://a@evil.example@shop.example/")->host, "shop.example");
}

TEST(Url, MayLackAllButAScheme) {
  const auto custom = splitUrl("shop:orders/7");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->host, "");
  EXPECT_EQ(custom->path, "orders/7");
  EXPECT_FALSE(custom->query);
  EXPECT_EQ(splitUrl("shop://cart")->host, "cart");
  EXPECT_EQ(splitUrl("x:")->path, "");
  EXPECT_EQ(splitUrl("https://a.example?q")->query, "q");
}

TEST(Url, IsNotEveryText) {
  for (const auto* text : {"", "cart", "/cart", "://x", "1a://x", "https://a b", "https://a/\n",
                           "https://a/\x7f", "a_b://x"}) {
    EXPECT_FALSE(splitUrl(text)) << text;
  }
  EXPECT_FALSE(splitUrl(std::string_view("a://b\0c", 7)));
}

TEST(Url, IsDecodedByteByByte) {
  EXPECT_EQ(percentDecoded("a%40b%2Fc+d%C3%A9"), "a@b/c+d\xc3\xa9");
  EXPECT_EQ(percentDecoded("100%, %4, %zz, %"), "100%, %4, %zz, %");
  EXPECT_EQ(percentDecoded("%ff%41"),
            "\xff"
            "A");
  EXPECT_EQ(percentDecoded("%41"), "A");
}

}  // namespace
}  // namespace zarn::base
