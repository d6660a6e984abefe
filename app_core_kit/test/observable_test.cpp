// Observable: listeners run in the order they came, only on a change, and a
// listener taken off while a change is being told is not called after that
// (the owner of a listener removed from inside another's call may be gone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core_kit/observable.h"

namespace app {
namespace {

TEST(Observable, TellsItsListenersInOrderAndOnlyOnAChange) {
  Observable<int> value(1);
  std::vector<std::string> heard;
  value.listen([&](const int& v) { heard.push_back("a" + std::to_string(v)); });
  value.listen([&](const int& v) { heard.push_back("b" + std::to_string(v)); });
  value.set(1);
  value.set(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"a2", "b2"}));
}

TEST(Observable, AListenerTakenOffDuringAChangeIsNotCalledAfterIt) {
  Observable<int> value(0);
  std::vector<std::string> heard;
  int laterId = 0;
  value.listen([&](const int&) {
    heard.push_back("first");
    value.unlisten(laterId);  // (its owner may be destroyed next)
  });
  laterId = value.listen([&](const int&) { heard.push_back("called after removal"); });
  value.set(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
  EXPECT_EQ(value.listenerCount(), 1);
}

TEST(Observable, AListenerMayTakeItselfOffOrAddOneWhileCalled) {
  Observable<int> value(0);
  std::vector<std::string> heard;
  int selfId = 0;
  selfId = value.listen([&, tag = std::string("once")](const int&) {
    value.unlisten(selfId);
    heard.push_back(tag);  // its own captures stay alive for the rest of the call
    value.listen([&](const int& v) { heard.push_back("added" + std::to_string(v)); });
  });
  value.set(1);
  value.set(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"once", "added2"}));
}

}  // namespace
}  // namespace app
