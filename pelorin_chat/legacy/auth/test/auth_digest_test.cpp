// Known answers of the auth hashes and the request signature, computed with
// md5sum and sha1sum; and the sign-in bodies as the server must receive them.
#include <gtest/gtest.h>

#include "auth/auth_digest.h"
#include "auth/sign_in_api.h"
#include "test_support.h"

namespace app {
namespace {

const QString kSession = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kSecret = QStringLiteral("D0D0D0D0-0000-4000-8000-0000000000FF");

TEST(AuthDigest, knownAnswers) {
  EXPECT_EQ(calculateMD5Hash("abc:def:ghi"), "564babfdecf0e750abdf3803816b6bdb");
  // authId, shared secret, session id; lower-cased before hashing.
  EXPECT_EQ(calculateAuthHashForSharedSecret("fx-alice", kSession, "alice-shared-secret"),
            "e5645c0512f19ea964a8a63f2d475827");
  EXPECT_EQ(calculateAuthHashForSharedSecret("FX-Alice", kSession.toUpper(), "ALICE-shared-secret"),
            "e5645c0512f19ea964a8a63f2d475827");
  // token, SSO secret, session id.
  EXPECT_EQ(calculateAuthHashForToken(kSecret, kSession, "tok-1"), "94e1f79bc5236f327d2837fd0a5bbf94");
  EXPECT_EQ(calculateAuthHashForToken(kSecret.toLower(), kSession, "TOK-1"), "94e1f79bc5236f327d2837fd0a5bbf94");
  // Parts in order, the secret last in braces, upper-case hex.
  EXPECT_EQ(ssoAppSign({"S-1", "c0de"}, kSecret), "6F4DB3BAACBEACB84567688DF748E7BDD5B0A907");
  EXPECT_NE(ssoAppSign({"c0de", "S-1"}, kSecret), ssoAppSign({"S-1", "c0de"}, kSecret));
}

TEST(SignInBodies, newSessionWithOptionsGolden) {
  NewSessionWithOptionsInput input;
  input.appId = "D0D0D0D0-0000-4000-8000-000000000001";
  input.appVer = 10002094;
  input.deviceId = "dev<1>&";
  const QString body = newSessionWithOptionsBody(input).text();
  const QString golden = QString::fromUtf8(
      "<request>\n"
      "<AppId>D0D0D0D0-0000-4000-8000-000000000001</AppId>\n"
      "<AppVer>10002094</AppVer>\n"
      "<DeviceId>dev&lt;1&gt;&amp;</DeviceId>\n"
      "<\xD0\xA1ountryCode></\xD0\xA1ountryCode>\n"
      "<MobileNumber></MobileNumber>\n"
      "<Width>800</Width>\n"
      "<Height>300</Height>\n"
      "<BgColor>0</BgColor>\n"
      "</request>\n");
  EXPECT_EQ(body, golden);
  // U+0421, not the Latin C.
  EXPECT_TRUE(body.contains(QChar(0x0421)));
  EXPECT_FALSE(body.contains("<CountryCode>"));
  EXPECT_FALSE(newSessionWithOptionsBody(input).isSessionBound());
}

XmlElement reply(const char* xml) { return parseXmlDocument(QByteArray(xml)); }

TEST(SignInReplies, providerListRules) {
  struct Case {
    const char* name;
    const char* xml;
    QStringList keys;
    bool localAuth;
  };
  const Case cases[] = {
      {"empty signIn falls back to signUp",
       "<R><GetAppSsoProviderListWithMetaResult>0</GetAppSsoProviderListWithMetaResult><signUp>"
       "<SsoProvider><Id>1</Id><Uid>web</Uid><Weight>1</Weight></SsoProvider></signUp><signIn/></R>",
       {"web"}, false},
      {"higher weight first; absent Uid gives Id",
       "<R><GetAppSsoProviderListWithMetaResult>0</GetAppSsoProviderListWithMetaResult><signIn>"
       "<SsoProvider><Id>7</Id><Weight>5</Weight></SsoProvider>"
       "<SsoProvider><Id>8</Id><Uid></Uid><Weight>10</Weight></SsoProvider></signIn></R>",
       {"", "7"}, false},
      {"face with use-local-auth TRUE",
       "<R><GetAppSsoProviderListWithMetaResult>0</GetAppSsoProviderListWithMetaResult><signIn>"
       "<SsoProvider><Id>3</Id><Uid>face</Uid><Weight>1</Weight><Meta><NameAndValue><Name>use-local-auth</Name>"
       "<Value>TRUE</Value><Tag>0</Tag></NameAndValue></Meta></SsoProvider></signIn></R>",
       {"face"}, true},
  };
  for (const Case& c : cases) {
    const SsoProviderList list = ssoProviderListOf(GetAppSsoProviderListWithMetaResponse::fromXml(reply(c.xml)));
    QStringList keys;
    for (const SsoProvider& p : list.providers) keys << p.key();
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(list.localAuth, c.localAuth) << c.name;
  }
}

TEST(SignInReplies, qrTaskAndValidation) {
  QrLoginTask task;
  task.sessionId = "S";
  task.requestId = 42;
  EXPECT_EQ(task.pushEndpointId(), "sso-qr-S-42");
  EXPECT_FALSE((QrLoginValidation{0, QString(), std::nullopt}.ok()));
  EXPECT_FALSE((QrLoginValidation{260, QString("u"), std::nullopt}.ok()));
  EXPECT_TRUE((QrLoginValidation{0, QString("u"), std::nullopt}.ok()));
}

TEST(SignInReplies, requiredIntegersFail) {
  // NewSessionWithOptionsOutput needs its Tag.
  EXPECT_ANY_THROW(NewSessionWithOptionsResponse::fromXml(
      reply("<R><NewSessionWithOptionsResult>0</NewSessionWithOptionsResult><response><SessionId>s</SessionId>"
            "</response></R>")));
  const auto ok = NewSessionWithOptionsResponse::fromXml(
      reply("<R><NewSessionWithOptionsResult>0</NewSessionWithOptionsResult><response><SessionId>s</SessionId>"
            "<Image>aGk=</Image><Tag>0</Tag></response></R>"));
  ASSERT_TRUE(ok.response && ok.response->sessionId);
  EXPECT_EQ(*ok.response->sessionId, "s");
}

}  // namespace
}  // namespace app
