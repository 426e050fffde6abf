// The More screen's logout controller over a fake repository.

#include "screens/pos_more_screen/Bloc/pos_more_screen_bloc.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/loop.h"
#include "support/state_recorder.h"

using namespace till;
using till::test::StateRecorder;

namespace {

// The bloc is driven through a repository whose answer the tests hold back: logoutUser() counts
// the call and returns the task of a Completer, so a logout stays pending until a test completes
// or fails it. MoreFixture sends the logout event while it is built, so each test starts with the
// request already out.
class FakeMoreRepo : public PosMoreScreenRepo {
 public:
  Task<std::optional<BaseModel>> logoutUser() override {
    ++calls;
    return answer.task();
  }
  Completer<std::optional<BaseModel>> answer;
  int calls = 0;
};

struct MoreFixture {
  MoreFixture() {
    auto repo = std::make_unique<FakeMoreRepo>();
    // Taken before the move, because the unique_ptr goes to the bloc and is empty afterwards.
    fake = repo.get();
    bloc = std::make_unique<PosMoreScreenBloc>(std::move(repo), [this] { ++localLogouts; });
    // Attached before the event is added, so the loading state is recorded too.
    recorder = std::make_unique<StateRecorder<PosMoreScreenBloc>>(*bloc);
    bloc->add(PosMoreScreenLogoutEvent{});
    runPendingWork();
  }
  FakeMoreRepo* fake = nullptr;
  std::unique_ptr<PosMoreScreenBloc> bloc;
  std::unique_ptr<StateRecorder<PosMoreScreenBloc>> recorder;
  int localLogouts = 0;
};

TEST(PosMoreScreenBloc, AnAnsweredLogoutEndsTheSessionHereAndStartsAfresh) {
  MoreFixture f;
  EXPECT_EQ(f.fake->calls, 1);
  f.fake->answer.complete(BaseModel{});
  runPendingWork();
  EXPECT_EQ(f.localLogouts, 1);
  EXPECT_EQ(
      f.recorder->kinds(),
      (f.recorder->kindsOf<PosMoreScreenLoadingState, PosLogoutSuccessState, PosMoreScreenInitialState>()));
}

TEST(PosMoreScreenBloc, AFailedOrEmptyLogoutKeepsTheSession) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty answer" : "failure");
    MoreFixture f;
    if (empty) {
      f.fake->answer.complete(std::nullopt);
    } else {
      f.fake->answer.failWith(std::runtime_error("Exception: offline"));
    }
    runPendingWork();
    EXPECT_EQ(f.localLogouts, 0);
    ASSERT_NE(f.recorder->last<PosMoreScreenErrorState>(), nullptr);
    // An empty answer ends in the error state as a failure does, but with no message.
    EXPECT_EQ(f.recorder->last<PosMoreScreenErrorState>()->message, empty ? "" : "Exception: offline");
  }
}

}  // namespace
