// Test helper: rewrites the message cache file in a loop, alternating two
// message lists, until it is killed. Prints "ready" once the first file is
// complete.

#include <cstdio>

#include "app_core_kit/atomic_file_writer.h"
#include "data/app_repository/app_repository.h"

using namespace app;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  QByteArray lists[2];
  for (int variant = 0; variant < 2; ++variant) {
    QList<ChatMessage> messages;
    for (int i = 0; i < 30000; ++i) {
      ChatMessageFields f;
      f.id = QStringLiteral("%1-%2").arg(variant).arg(i);
      f.chatId = QStringLiteral("c%1").arg(i % 50);
      f.text = QStringLiteral("message text number %1 of the kill test").arg(i);
      f.sentAt = DateTime::local(1'700'000'000'000'000 + i * 1'000'000LL);
      f.updatedAt = f.sentAt;
      messages.append(ChatMessage(f));
    }
    lists[variant] = AppRepository::encodeMessages(MessageCache::fromFlat(messages));
  }
  AtomicFileWriter::writeNow(path, lists[0]);
  std::printf("ready\n");
  std::fflush(stdout);
  for (int n = 1;; ++n) AtomicFileWriter::writeNow(path, lists[n % 2]);
}
