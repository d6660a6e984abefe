/*
 * Answers the people tests' service calls from scripted operations instead of a server. Each
 * override passes its arguments on to its own operation object, where a test sets the answer and
 * reads the calls made. Service calls not overridden here behave as in the base fake.
 */
#pragma once
// The service fake of the people tests: the list fake with the blocked users,
// block, unblock, report, contacts and last activity scripted.
#include "fake_vc_app_api.h"

namespace app::people::test {

using vcapp::test::FakeOperation;

class PeopleFakeApi : public vcapp::test::FakeVcAppApi {
 public:
  // The first template argument is the response and the rest are the call's arguments in order, so
  // reportOp takes the user id, the e-mail and the report.
  FakeOperation<vcapp::GetBlockedUserListResponse> blockedListOp;
  FakeOperation<vcapp::BlockUserResponse, QString> blockOp;
  FakeOperation<vcapp::UnblockUserResponse, QString> unblockOp;
  FakeOperation<vcapp::ReportUserResponse, QString, QString, QString> reportOp;
  FakeOperation<vcapp::GetContactResponse, QString> getContactOp;
  FakeOperation<vcapp::GetLastActivityDateResponse, QString> lastActivityOp;

  QCoro::Task<vcapp::GetBlockedUserListResponse> getBlockedUserList() override {
    return blockedListOp.call("GetBlockedUserList");
  }
  QCoro::Task<vcapp::BlockUserResponse> blockUser(QString userId) override { return blockOp.call("BlockUser", userId); }
  QCoro::Task<vcapp::UnblockUserResponse> unblockUser(QString userId) override {
    return unblockOp.call("UnblockUser", userId);
  }
  QCoro::Task<vcapp::ReportUserResponse> reportUser(QString userId, QString email, QString report) override {
    return reportOp.call("ReportUser", userId, email, report);
  }
  QCoro::Task<vcapp::GetContactResponse> getContact(QString userId) override {
    return getContactOp.call("GetContact", userId);
  }
  QCoro::Task<vcapp::GetLastActivityDateResponse> getLastActivityDate(QString userId) override {
    return lastActivityOp.call("GetLastActivityDate", userId);
  }
};

// Sets only the id and the name; the other fields keep their defaults.
inline vcapp::UserInfo user(const QString& id, const QString& name) {
  vcapp::UserInfo u;
  u.id = id;
  u.name = name;
  return u;
}

}  // namespace app::people::test
