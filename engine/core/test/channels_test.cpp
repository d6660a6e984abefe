/*
 * Runs method and event channels end to end through an EngineCore, and checks TextureRegistrar on
 * its own. In the channel tests the host side sits on messenger() and the calling side on
 * applicationMessenger(), and both are served by one QueueTaskRunner. Messages move only when a
 * test drains that runner, so a test can look at the state between sending and delivery. Misuse
 * reports are gathered in a vector in place of being printed.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "allocation_limit.h"
#include "engine/engine_core.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

using namespace engine;

namespace {

class ChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reporter is global and captures this fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    SetMisuseReporter([this](const std::string& what) { misuse.push_back(what); });
  }
  void TearDown() override { SetMisuseReporter(nullptr); }

  // Collects the answer to one call.
  struct Answer {
    // Counting answers, and not just noting the last, lets a test tell none, one and two apart.
    int count = 0;
    std::string kind;
    EncodableValue value;
    std::string code;
    std::thread::id thread;
  };
  std::unique_ptr<MethodResult> Collect(Answer& answer) {
    // The callbacks write through a reference, so the Answer must outlive the call that is waiting
    // for it.
    return std::make_unique<MethodResultFunctions>(
        [&answer](const EncodableValue& v) { answer.count++; answer.kind = "success"; answer.value = v; answer.thread = std::this_thread::get_id(); },
        [&answer](const std::string& code, const std::string&, const EncodableValue&) {
          answer.count++; answer.kind = "error"; answer.code = code; answer.thread = std::this_thread::get_id();
        },
        [&answer] { answer.count++; answer.kind = "notImplemented"; answer.thread = std::this_thread::get_id(); });
  }

  // Declared before the engine, which is given a reference to it: members are destroyed in reverse
  // order, so the runner outlasts the engine.
  QueueTaskRunner runner;
  EngineCore engine{runner, nullptr};
  std::vector<std::string> misuse;
};

TEST_F(ChannelsTest, CallIsDeliveredByPostedTaskNotInsideTheSender) {
  MethodChannel host(engine.messenger(), "test/echo");
  bool handled = false;
  host.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    handled = true;
    result->Success(call.arguments);
  });
  MethodChannel app(engine.applicationMessenger(), "test/echo");
  Answer answer;
  app.InvokeMethod("echo", EncodableValue("ping"), Collect(answer));
  EXPECT_FALSE(handled);  // nothing runs inside InvokeMethod
  // One drain covers the call and its answer, because RunPending also runs tasks that are posted
  // while it works.
  runner.RunPending();
  EXPECT_TRUE(handled);
  EXPECT_EQ(answer.kind, "success");
  EXPECT_EQ(answer.value, EncodableValue("ping"));
}

TEST_F(ChannelsTest, UnlistedMethodGetsNotImplemented) {
  MethodChannel host(engine.messenger(), "test/theme");
  host.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == "known") return result->Success();
    // Answering explicitly matters: returning without an answer would reach the caller as an
    // "unanswered" error and count as misuse.
    result->NotImplemented();
  });
  MethodChannel app(engine.applicationMessenger(), "test/theme");
  Answer answer;
  app.InvokeMethod("unknownMethod", EncodableValue(), Collect(answer));
  runner.RunPending();
  EXPECT_EQ(answer.kind, "notImplemented");
}

TEST_F(ChannelsTest, ChannelWithoutHandlerAnswersNotImplemented) {
  // Nobody listens under this name on the host side, yet the caller must get an answer and not
  // wait forever.
  MethodChannel app(engine.applicationMessenger(), "test/nobody");
  Answer answer;
  app.InvokeMethod("anything", EncodableValue(), Collect(answer));
  runner.RunPending();
  EXPECT_EQ(answer.kind, "notImplemented");
}

TEST_F(ChannelsTest, SecondAnswerIsReportedAndDropped) {
  MethodChannel host(engine.messenger(), "test/twice");
  host.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // The first answer claims the result. The two after it fail in Claim and are reported once
    // each, which gives the two misuse entries expected below.
    result->Success(EncodableValue(1));
    result->Error("late", "second answer");
    result->NotImplemented();
  });
  MethodChannel app(engine.applicationMessenger(), "test/twice");
  Answer answer;
  app.InvokeMethod("go", EncodableValue(), Collect(answer));
  runner.RunPending();
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.value, EncodableValue(1));
  EXPECT_EQ(misuse.size(), 2u);
}

TEST_F(ChannelsTest, DroppedResultAnswersUnanswered) {
  MethodChannel host(engine.messenger(), "test/drop");
  // The unnamed parameter is destroyed when the call to the handler ends, and the destructor of
  // the result sends the error.
  host.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  MethodChannel app(engine.applicationMessenger(), "test/drop");
  Answer answer;
  app.InvokeMethod("go", EncodableValue(), Collect(answer));
  runner.RunPending();
  EXPECT_EQ(answer.kind, "error");
  EXPECT_EQ(answer.code, "unanswered");
  // The error sent by the destructor is itself the first answer, so it adds no report of a second
  // one.
  EXPECT_EQ(misuse.size(), 1u);
}

TEST_F(ChannelsTest, ReplyFromWorkerThreadArrivesOnPlatformThread) {
  MethodChannel host(engine.messenger(), "test/worker");
  std::thread worker;
  std::thread::id workerId;
  // The worker answers only once the platform thread stopped draining its
  // queue, so the reply cannot be picked up by that same drain.
  std::promise<void> drained;
  // A shared_future can be copied into the worker's lambda, so the worker holds its own handle on
  // the signal.
  std::shared_future<void> mayAnswer = drained.get_future().share();
  host.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // The result moves into the thread, which makes the worker its sole owner and keeps the call
    // open after the handler has returned.
    worker = std::thread([&workerId, mayAnswer, r = std::move(result)]() mutable {
      mayAnswer.wait();
      workerId = std::this_thread::get_id();
      r->Success(EncodableValue("done"));
    });
  });
  MethodChannel app(engine.applicationMessenger(), "test/worker");
  Answer answer;
  app.InvokeMethod("slow", EncodableValue(), Collect(answer));
  // Delivers the call and starts the worker, which then blocks until drained is set.
  runner.RunPending();
  // This must come before the join, or the worker would wait for the signal and this thread for
  // the worker.
  drained.set_value();
  // After the join the reply has been sent and workerId can be read without a race.
  worker.join();
  EXPECT_EQ(answer.count, 0);  // the reply waits for the platform thread
  // The wait ends as soon as a task is queued; five seconds is only the upper bound for a failing
  // run.
  runner.RunPendingFor(std::chrono::seconds(5));
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.thread, std::this_thread::get_id());
  EXPECT_NE(answer.thread, workerId);
}

TEST_F(ChannelsTest, EventChannelStreamsInOrderAndStopsAfterCancel) {
  EventChannel host(engine.messenger(), "test/events");
  std::unique_ptr<EventSink> sink;
  int cancels = 0;
  // The listen callback accepts the stream by returning null. The sink is moved out so that the
  // test can send events later, outside the callback.
  host.SetStreamHandler({[&](const EncodableValue&, std::unique_ptr<EventSink> s) -> std::unique_ptr<StreamHandlerError> {
                           sink = std::move(s);
                           return nullptr;
                         },
                         [&](const EncodableValue&) -> std::unique_ptr<StreamHandlerError> {
                           cancels++;
                           return nullptr;
                         }});
  EventStreamListener app(engine.applicationMessenger(), "test/events");
  std::vector<EncodableValue> events;
  bool done = false;
  app.Listen(EncodableValue(), [&](const EncodableValue& e) { events.push_back(e); }, nullptr, [&] { done = true; });
  // The listen request is itself a message, so there is no sink until it has been delivered.
  runner.RunPending();
  // A fatal check, because the next lines dereference the sink.
  ASSERT_TRUE(sink);
  sink->Success(EncodableValue(1));
  sink->Success(EncodableValue(2));
  runner.RunPending();
  EXPECT_EQ(events, (std::vector<EncodableValue>{EncodableValue(1), EncodableValue(2)}));
  app.Cancel();
  runner.RunPending();
  EXPECT_EQ(cancels, 1);
  // The test still holds the sink after the cancellation. Sending through it is allowed, but the
  // event must not arrive, so the count stays at two.
  sink->Success(EncodableValue(3));
  runner.RunPending();
  EXPECT_EQ(events.size(), 2u);
  // Cancelling from the listener's side is not the end of the stream and must not be announced as
  // such.
  EXPECT_FALSE(done);
}

// A stream side that keeps the newest sink and counts cancellations.
struct StreamSide {
  // The handlers capture this, so the object must stay where it was built. With a refusal code
  // every listen request is turned down and no sink is kept.
  StreamSide(BinaryMessenger& messenger, const std::string& name, const char* refusal = nullptr)
      : channel(std::make_unique<EventChannel>(messenger, name)) {
    channel->SetStreamHandler(
        {[this, refusal](const EncodableValue&, std::unique_ptr<EventSink> s) -> std::unique_ptr<StreamHandlerError> {
           if (refusal) return std::make_unique<StreamHandlerError>(StreamHandlerError{refusal, "refused"});
           sink = std::move(s);
           return nullptr;
         },
         [this](const EncodableValue&) -> std::unique_ptr<StreamHandlerError> {
           cancels++;
           return nullptr;
         }});
  }
  // Held by pointer so that a test can destroy the channel while keeping its sink.
  std::unique_ptr<EventChannel> channel;
  std::unique_ptr<EventSink> sink;
  int cancels = 0;
};

TEST_F(ChannelsTest, RefusedListenAfterTheListenerIsGoneCallsNothing) {
  StreamSide host(engine.messenger(), "test/refused", "denied");
  // Holds the listener together with the data its error callback writes to, so destroying it makes
  // a late callback touch freed memory.
  struct Owner {
    explicit Owner(BinaryMessenger& m) : listener(m, "test/refused") {}
    EventStreamListener listener;
    std::vector<std::string> errors;
  };
  auto owner = std::make_unique<Owner>(engine.applicationMessenger());
  // Lives outside Owner, so it can still be checked after the owner has been destroyed.
  int errorCalls = 0;
  Owner* raw = owner.get();
  owner->listener.Listen(EncodableValue(), nullptr, [raw, &errorCalls](const std::string& code, const std::string&) {
    errorCalls++;
    raw->errors.push_back(code);
  });
  owner.reset();  // the refusal is still on its way
  runner.RunPending();
  EXPECT_EQ(errorCalls, 0);

  // A listener that is still there hears the refusal.
  EventStreamListener alive(engine.applicationMessenger(), "test/refused");
  std::string code;
  alive.Listen(EncodableValue(), nullptr, [&code](const std::string& c, const std::string&) { code = c; });
  runner.RunPending();
  // Shows that the silence above came from the listener being gone and not from a refusal that is
  // never delivered.
  EXPECT_EQ(code, "denied");
}

TEST_F(ChannelsTest, OnlyTheEndingSubscriptionIsCancelled) {
  StreamSide host(engine.messenger(), "test/shared");
  EventStreamListener idle(engine.applicationMessenger(), "test/shared");
  idle.Cancel();  // nothing running: nothing to cancel
  // Held by pointer so that it can be destroyed below while the second listener goes on.
  auto first = std::make_unique<EventStreamListener>(engine.applicationMessenger(), "test/shared");
  first->Listen(EncodableValue(), [](const EncodableValue&) {});
  runner.RunPending();
  EventStreamListener second(engine.applicationMessenger(), "test/shared");
  std::vector<EncodableValue> events;
  second.Listen(EncodableValue(), [&events](const EncodableValue& e) { events.push_back(e); });
  // The stream side now gets a second listen request, and its handler overwrites host.sink with
  // the newer sink.
  runner.RunPending();
  EXPECT_EQ(host.cancels, 1);  // the second listen replaced the first on the stream side

  first.reset();  // its subscription already ended: the second one's stream goes on
  runner.RunPending();
  EXPECT_EQ(host.cancels, 1);
  ASSERT_TRUE(host.sink);
  // Goes through the sink of the second subscription, so the event shows that this stream survived
  // the end of the first listener.
  host.sink->Success(EncodableValue(7));
  runner.RunPending();
  EXPECT_TRUE(second.listening());
  EXPECT_EQ(events, (std::vector<EncodableValue>{EncodableValue(7)}));

  second.Cancel();
  runner.RunPending();
  // One cancellation came from the replaced subscription, the other from this Cancel; the idle and
  // the destroyed listener added none.
  EXPECT_EQ(host.cancels, 2);
  EXPECT_FALSE(second.listening());
}

TEST_F(ChannelsTest, AReplacedMethodChannelLeavesTheNewerHandler) {
  auto older = std::make_unique<MethodChannel>(engine.messenger(), "test/replaced");
  older->SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success("old"); });
  MethodChannel newer(engine.messenger(), "test/replaced");
  newer.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success("new"); });
  // The older channel removes its handler by name and token. Were the name alone enough, this
  // would take out the newer handler and the call below would find nobody.
  older.reset();
  MethodChannel app(engine.applicationMessenger(), "test/replaced");
  Answer answer;
  app.InvokeMethod("who", EncodableValue(), Collect(answer));
  runner.RunPending();
  EXPECT_EQ(answer.kind, "success");
  EXPECT_EQ(answer.value, EncodableValue("new"));
}

TEST_F(ChannelsTest, SinksGoDeadWithTheirChannelAndEngine) {
  // Uses an engine of its own, which can be destroyed in the middle of the test while the
  // fixture's runner goes on.
  auto core = std::make_unique<EngineCore>(runner, nullptr);
  StreamSide host(core->messenger(), "test/sinks");
  auto listener = std::make_unique<EventStreamListener>(core->applicationMessenger(), "test/sinks");
  std::vector<EncodableValue> events;
  listener->Listen(EncodableValue(), [&events](const EncodableValue& e) { events.push_back(e); });
  runner.RunPending();
  ASSERT_TRUE(host.sink);
  // Destroys the channel but not the sink, as when a producer keeps sending after its channel has
  // closed.
  host.channel.reset();
  host.sink->Success(EncodableValue(1));
  runner.RunPending();
  EXPECT_TRUE(events.empty());

  // The listener was built on a messenger of this engine, so it goes first.
  listener.reset();
  core.reset();
  host.sink->Success(EncodableValue(2));  // a producer that outlived the engine
  host.sink->EndOfStream();
  // Drains anything the dead sink might have posted, so that a stray event would show up in the
  // check below.
  runner.RunPending();
  EXPECT_TRUE(events.empty());
}

// Each message below holds a 1 MiB text that the receiver cannot allocate:
// the channel answers or reports the failure instead of letting it escape.
TEST_F(ChannelsTest, MessagesThatCannotBeAllocatedAreAnsweredNotThrown) {
  // The text has 1048576 bytes, four times the 262144 allowed for one allocation. The total bound
  // of 1 GiB is far out of reach, so it is the single large request that fails.
  const EncodableValue big(std::string(1 << 20, 'x'));
  constexpr size_t kMaxSingle = 256 * 1024;
  constexpr size_t kMaxTotal = size_t(1) << 30;

  // A call to a method channel.
  MethodChannel host(engine.messenger(), "test/big");
  std::unique_ptr<MethodResult> pending;
  // The result is only stored, which shows whether the handler ran and lets the second part answer
  // later.
  host.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) { pending = std::move(result); });
  // Encoded before any limit is set, so the failure falls on the receiving side.
  const auto call = StandardMethodCodec::EncodeMethodCall({"take", big});
  std::vector<uint8_t> answerBytes;
  // Sent through the messenger directly, to look at the raw reply bytes without a MethodResult in
  // between.
  engine.applicationMessenger().Send("test/big", call.data(), call.size(), [&](const uint8_t* data, size_t size) {
    answerBytes.assign(data, data + size);
  });
  {
    // The limit covers just this drain. It ends with the block, so the checks that follow can
    // allocate freely.
    const test::AllocationLimit limit(kMaxSingle, kMaxTotal);
    runner.RunPending();
  }
  // The call failed while being decoded, so the handler was never reached.
  EXPECT_FALSE(pending);
  const auto answer = StandardMethodCodec::DecodeEnvelope(answerBytes.data(), answerBytes.size());
  EXPECT_EQ(answer.errorCode, "bad_call");

  // The reply to a call.
  MethodChannel app(engine.applicationMessenger(), "test/big");
  Answer reply;
  // This call carries no large argument, so it reaches the handler, and pending then holds its
  // result.
  app.InvokeMethod("take", EncodableValue(), Collect(reply));
  runner.RunPending();
  ASSERT_TRUE(pending);
  // The answer is encoded here without a limit and decoded in the limited drain, where
  // InvokeMethod's reply lambda turns the failure into "bad_reply".
  pending->Success(big);
  {
    const test::AllocationLimit limit(kMaxSingle, kMaxTotal);
    runner.RunPending();
  }
  EXPECT_EQ(reply.code, "bad_reply");

  // An event of a stream.
  EventChannel events(engine.messenger(), "test/big_events");
  std::unique_ptr<EventSink> sink;
  events.SetStreamHandler({[&](const EncodableValue&, std::unique_ptr<EventSink> s) -> std::unique_ptr<StreamHandlerError> {
                             sink = std::move(s);
                             return nullptr;
                           },
                           nullptr});
  EventStreamListener listener(engine.applicationMessenger(), "test/big_events");
  std::string eventError;
  // No event callback is given: the failure has to arrive through the error callback.
  listener.Listen(EncodableValue(), nullptr, [&](const std::string& code, const std::string&) { eventError = code; },
                  nullptr);
  runner.RunPending();
  ASSERT_TRUE(sink);
  // As before, sending is unrestricted and only the delivery runs under the limit.
  sink->Success(big);
  {
    const test::AllocationLimit limit(kMaxSingle, kMaxTotal);
    runner.RunPending();
  }
  EXPECT_EQ(eventError, "bad_event");
}

TEST_F(ChannelsTest, RegistrarsAreKeptPerNameAndRequestsRecordedInOrder) {
  auto* a = engine.GetRegistrarForPlugin("SpellwickCApi");
  auto* b = engine.GetRegistrarForPlugin("SharewellCApi");
  EXPECT_NE(a, b);
  // Asking again under a known name gives the same registrar, but the request is still recorded,
  // hence three entries for two registrars.
  EXPECT_EQ(engine.GetRegistrarForPlugin("SpellwickCApi"), a);
  EXPECT_EQ(engine.registrarRequests(),
            (std::vector<std::string>{"SpellwickCApi", "SharewellCApi", "SpellwickCApi"}));
}

TEST_F(ChannelsTest, WindowDelegatesAreOfferedInOrderUntilOneConsumes) {
  auto* registrar = engine.GetRegistrarForPlugin("test");
  std::vector<int> seen;
  registrar->RegisterTopLevelWindowProcDelegate([&](const WindowMessage&) -> std::optional<intptr_t> {
    seen.push_back(1);
    // Declining passes the message on to the next delegate.
    return std::nullopt;
  });
  registrar->RegisterTopLevelWindowProcDelegate([&](const WindowMessage& m) -> std::optional<intptr_t> {
    seen.push_back(2);
    // Returning a value consumes the message, and that value becomes the result of the whole
    // offer.
    if (m.message == kCopyDataMessage) return 1;
    return std::nullopt;
  });
  EXPECT_EQ(engine.HandleTopLevelWindowProc({nullptr, kCopyDataMessage, 0, 0}), std::optional<intptr_t>(1));
  // Both delegates decline this message, so the offer comes back empty. Each has then seen both
  // messages, which gives 1, 2, 1, 2.
  EXPECT_FALSE(engine.HandleTopLevelWindowProc({nullptr, 0x10, 0, 0}).has_value());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(ChannelsTest, NextFrameCallbackRunsOnce) {
  int runs = 0;
  engine.SetNextFrameCallback([&] { runs++; });
  engine.OnFrameRendered();
  // The second frame finds no callback, as the first one used it up.
  engine.OnFrameRendered();
  EXPECT_EQ(runs, 1);
}

TEST(TextureRegistrarTest, FramesAreCopiedUntilUnregistered) {
  TextureRegistrar registrar;
  // Two pixels in one row at four bytes each, so 8 bytes that CopyFrame should return unchanged.
  std::vector<uint8_t> pixels(2 * 1 * 4, 0x7f);
  // No release callback is set, which CopyFrame accepts.
  PixelBuffer frame{pixels.data(), 2, 1};
  PixelBufferTexture texture([&](size_t, size_t) { return &frame; });
  int64_t id = registrar.RegisterTexture(&texture);
  int64_t marked = 0;
  // The listener is set after the texture was registered; it is looked up when a frame is marked.
  registrar.SetFrameListener([&](int64_t t) { marked = t; });
  EXPECT_TRUE(registrar.MarkTextureFrameAvailable(id));
  EXPECT_EQ(marked, id);
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  // The requested size of 0 by 0 is ignored by this producer, and the size reported back is that
  // of the frame.
  ASSERT_TRUE(registrar.CopyFrame(id, 0, 0, out, w, h));
  EXPECT_EQ(out, pixels);
  EXPECT_EQ(w, 2u);
  bool released = false;
  // The callback runs before UnregisterTexture returns, so its effect can be checked at once.
  EXPECT_TRUE(registrar.UnregisterTexture(id, [&] { released = true; }));
  EXPECT_TRUE(released);
  EXPECT_FALSE(registrar.CopyFrame(id, 0, 0, out, w, h));
  EXPECT_FALSE(registrar.MarkTextureFrameAvailable(id));
}

// The producer's release runs once after the copy, also for a frame without
// pixels, so a lock it took in the callback is always given back.
TEST(TextureRegistrarTest, TheReleaseRunsAfterTheCopy) {
  struct Producer {
    // Must be declared before frame, whose initializer takes the address of these pixels.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4, 9);
    PixelBuffer frame{pixels.data(), 1, 1};
    int releases = 0;
    bool heldDuringCopy = false;
  } producer;
  producer.frame.release_context = &producer;
  // The lambda captures nothing and finds its producer through the context pointer that CopyFrame
  // passes back.
  producer.frame.release_callback = [](void* context) { static_cast<Producer*>(context)->releases++; };
  TextureRegistrar registrar;
  PixelBufferTexture texture([&](size_t, size_t) {
    // Evaluated when the frame is asked for: true means that no release has run before the frame
    // was handed out.
    producer.heldDuringCopy = producer.releases == 0;
    return &producer.frame;
  });
  const int64_t id = registrar.RegisterTexture(&texture);
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  ASSERT_TRUE(registrar.CopyFrame(id, 0, 0, out, w, h));
  EXPECT_TRUE(producer.heldDuringCopy);
  EXPECT_EQ(producer.releases, 1);
  EXPECT_EQ(out, producer.pixels);
  // With a width of 0 there is nothing to copy, so CopyFrame returns false, yet it still releases
  // the frame and the count goes from 1 to 2.
  producer.frame.width = 0;
  EXPECT_FALSE(registrar.CopyFrame(id, 0, 0, out, w, h));
  EXPECT_EQ(producer.releases, 2);
}

}  // namespace
