#include "ui/people/contact_deletion.h"

#include <memory>
#include <vector>

#include "errors/api_error.h"

namespace app::people {

namespace {

struct Batch {
  ContactDeletionServices services;
  QStringList ids;
  qsizetype next = 0;
  int done = 0;
  bool anyDeleted = false;
  QList<std::optional<QString>> errors;  // by the position of the id
};

// One lane: takes the next id until none is left.
QCoro::Task<> lane(std::shared_ptr<Batch> batch) {
  while (batch->next < batch->ids.size()) {
    const qsizetype at = batch->next++;
    std::optional<QString> error;
    try {
      QCoro::Task<vcapp::DeleteContactResponse> call = batch->services.deleteContact(batch->ids.at(at));
      const vcapp::DeleteContactResponse reply = co_await std::move(call);
      if (reply.result != 0) {
        QCoro::Task<QString> lookUp = batch->services.errorTextForCode(int(reply.result));
        const QString text = co_await std::move(lookUp);
        error = text;
      }
    } catch (...) {
      error = getApiErrorMessageFromException(std::current_exception());
    }
    batch->errors[at] = error;
    if (!error) batch->anyDeleted = true;
    ++batch->done;
    if (batch->services.progress) batch->services.progress(batch->done, int(batch->ids.size()));
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> deleteContactsInBatch(ContactDeletionServices services, QStringList userIds) {
  auto batch = std::make_shared<Batch>();
  batch->services = std::move(services);
  batch->ids = std::move(userIds);
  batch->errors.resize(batch->ids.size());
  // A task runs at once up to its first wait: the lanes are in flight side by
  // side, then awaited in turn.
  std::vector<QCoro::Task<>> lanes;
  const qsizetype count = std::min<qsizetype>(kContactDeletesInFlight, batch->ids.size());
  for (qsizetype i = 0; i < count; ++i) lanes.push_back(lane(batch));
  for (QCoro::Task<>& each : lanes) {
    QCoro::Task<> running = std::move(each);
    co_await std::move(running);
  }
  if (batch->anyDeleted && batch->services.reload) {
    QCoro::Task<> reloading = batch->services.reload();
    co_await std::move(reloading);
  }
  std::optional<QString> first;
  for (const std::optional<QString>& error : batch->errors) {
    if (error && !first) first = error;
  }
  co_return first;
}

}  // namespace app::people
