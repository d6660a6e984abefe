/*
 * Exercises the service registry and then UserIdResolver. The registry is one per process, so its
 * tests empty it before they start and again when they end. The resolver tests take preferences
 * and a hand-moved clock from the fixture and put FakeLookup in place of the server. Its delay
 * passes on that clock, which lets a test hold requests in flight and decide when they finish.
 */
#include "legacy/registry/user_id_resolver.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

struct Service {
  virtual ~Service() = default;
  int value = 0;
};
struct Other {};

TEST(ServiceRegistry, SingletonsLazyFactoriesAndErrors) {
  LegacyServiceLocator::reset();
  EXPECT_FALSE(LegacyServiceLocator::isRegistered<Service>());
  EXPECT_THROW(LegacyServiceLocator::get<Service>(), RegistryError);

  // Counts the factory's runs: 0 after registering, still 1 after several lookups. The 5 written
  // through one lookup and read through the next shows that both reach the same object.
  int made = 0;
  LegacyServiceLocator::registerLazySingleton<Service>([&] {
    ++made;
    return std::make_shared<Service>();
  });
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(LegacyServiceLocator::isRegistered<Service>());
  LegacyServiceLocator::get<Service>().value = 5;
  EXPECT_EQ(LegacyServiceLocator::get<Service>().value, 5);
  EXPECT_EQ(made, 1);
  EXPECT_THROW(LegacyServiceLocator::registerSingleton<Service>(std::make_shared<Service>()), RegistryError);

  int otherMade = 0;
  auto factory = [&] {
    ++otherMade;
    return std::make_shared<Other>();
  };
  // registerIfAbsent returns the registered instance, so equal addresses and a single run show
  // that the second call did not build anything.
  Other& first = LegacyServiceLocator::registerIfAbsent<Other>(factory);
  Other& second = LegacyServiceLocator::registerIfAbsent<Other>(factory);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(otherMade, 1);

  LegacyServiceLocator::reset();
  EXPECT_FALSE(LegacyServiceLocator::isRegistered<Service>());
}

TEST(ServiceRegistry, FactoryThatNeedsItselfIsAnError) {
  LegacyServiceLocator::reset();
  LegacyServiceLocator::registerLazySingleton<Service>([]() -> std::shared_ptr<Service> {
    // This lookup throws before the return is reached, so the expected error comes from the check
    // for cycles and not from the null result.
    LegacyServiceLocator::get<Service>();
    return nullptr;
  });
  EXPECT_THROW(LegacyServiceLocator::get<Service>(), RegistryError);
  LegacyServiceLocator::reset();
}

// Services that note their release, the user holding the one it was made with.
struct Released {
  QStringList names;
};
struct Used {
  explicit Used(Released& log) : log(log) {}
  ~Used() { log.names << QStringLiteral("used"); }
  Released& log;
};
struct User {
  User(Released& log, Used& used) : log(log), used(used) {}
  ~User() { log.names << (used.log.names.contains(QStringLiteral("used")) ? QStringLiteral("user after used") : QStringLiteral("user")); }
  Released& log;
  Used& used;
};

TEST(ServiceRegistry, AServiceIsReleasedBeforeWhatItsFactoryLookedUp) {
  LegacyServiceLocator::reset();
  // The services keep references to this log, so it must outlive them; the reset further down
  // releases them while it is still in scope.
  Released log;
  // Registered first, made last: its factory looks up the one registered after it.
  LegacyServiceLocator::registerLazySingleton<User>(
      [&log] { return std::make_shared<User>(log, LegacyServiceLocator::get<Used>()); });
  LegacyServiceLocator::registerLazySingleton<Used>([&log] { return std::make_shared<Used>(log); });
  // One lookup builds both services, as the factory of User asks the registry for Used while it
  // runs.
  LegacyServiceLocator::get<User>();
  LegacyServiceLocator::reset();
  EXPECT_EQ(log.names, (QStringList{QStringLiteral("user"), QStringLiteral("used")}));
}

class FakeLookup : public UserIdLookup {
 public:
  QCoro::Task<Reply> getUserIdByInternalId(qint64 id) override {
    // Counted before the wait, so a request shows up while it is still in flight.
    ++requests;
    co_await clock->sleep(std::chrono::milliseconds(10));
    if (fail) throw std::runtime_error("offline");
    // An id without an entry gives an empty string with result code 0, which the resolver treats
    // like a blank reply.
    co_return Reply{0, replies.value(id)};
  }
  // Has to be set before the first request, which sleeps on it.
  testing_support::FakeClock* clock = nullptr;
  QHash<qint64, QString> replies;
  int requests = 0;
  bool fail = false;
};

// A QCoro task runs at once up to its first wait. The first call is therefore asleep in the lookup
// when the second one finds it pending for id 7, and only then does the clock move. Awaiting the
// first before starting the second would test the cache, not the sharing.
QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> resolveTwice(UserIdResolver& r,
                                                                                    testing_support::FakeClock& clock) {
  auto a = r.resolve(7);
  auto b = r.resolve(7);
  clock.advance(std::chrono::milliseconds(10));
  co_return std::make_pair(co_await std::move(a), co_await std::move(b));
}

using UserIdResolverTest = FoundationTest;

TEST_F(UserIdResolverTest, ConcurrentResolvesShareOneRequest) {
  auto lookup = std::make_shared<FakeLookup>();
  lookup->clock = clock.get();
  lookup->replies.insert(7, "  pub-7 ");
  lookup->replies.insert(8, "   ");
  UserIdResolver resolver(*prefs, lookup);
  const auto [a, b] = runTask(resolveTwice(resolver, *clock));
  EXPECT_EQ(a, QString("pub-7"));
  EXPECT_EQ(b, QString("pub-7"));
  EXPECT_EQ(lookup->requests, 1);
  EXPECT_EQ(resolver.cachedSync(7), QString("pub-7"));
  EXPECT_EQ(prefs->getString(UserIdResolver::kKey), QString(R"({"7":"pub-7"})"));

  // Blank ids and failures are not cached and are asked again.
  std::function<void()> tick = [this] { clock->advance(std::chrono::milliseconds(10)); };
  // Calling resolve already starts the lookup, so the tick after it ends the 10 ms sleep before
  // the result is collected.
  auto blank = resolver.resolve(8);
  tick();
  EXPECT_EQ(runTask(std::move(blank)), std::nullopt);
  lookup->fail = true;
  auto failed = resolver.resolve(9);
  tick();
  EXPECT_EQ(runTask(std::move(failed)), std::nullopt);
  EXPECT_EQ(resolver.cachedSync(8), std::nullopt);
  // One shared request for id 7, one for the blank 8 and one for the failing 9.
  EXPECT_EQ(lookup->requests, 3);
}

TEST_F(UserIdResolverTest, WarmKeepsOnlyNumericKeysWithValues) {
  // Only 12 is kept, with its value trimmed to x. The key abc is no number, 13 has an empty value
  // and 14 no string; each is skipped without losing the rest.
  runTask(prefs->setString(UserIdResolver::kKey, R"({"12":"  x  ","abc":"y","13":"","14":null})"));
  UserIdResolver resolver(*prefs);
  resolver.warmFromPersistent();
  EXPECT_EQ(resolver.cachedSync(12), QString("x"));
  EXPECT_EQ(resolver.cachedSync(13), std::nullopt);
  EXPECT_EQ(resolver.cachedSync(14), std::nullopt);
}

}  // namespace
