// The account controller over a fake repository and picker: loading, picking and updating.

#include "screens/pos_account_information/Bloc/pos_account_info_bloc.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/loop.h"
#include "screens/Login_screen/Bloc/login_bloc.h"
#include "support/state_recorder.h"

using namespace till;
using till::test::StateRecorder;

namespace {

// Checks how the account controller turns fetches, picks and updates into states, with no real
// storage, server or file dialog behind it. A test queues an event, and runPendingWork() drives
// the controller into this fake repository, which serves a preset user or throws, and notes what
// an update sends. An update then stays pending until the test settles the completer and runs the
// pending work again, after which the recorder holds the resulting state.
class FakeAccountRepo : public PosAccountInfoRepo {
 public:
  std::optional<LoginPageModel> fetchUserData() override {
    if (fetchFails) throw std::runtime_error("The stored user cannot be read");
    return user;
  }
  Task<UpdateAccount> updateManagerData(std::string firstName, std::string, std::string, std::string,
                                        std::string, std::optional<std::string> pictureFile) override {
    sentNames.push_back(firstName);
    sentPictures.push_back(pictureFile);
    // Hands out a task that stays unfinished until the test completes or fails it, so the
    // arguments noted above can be checked whatever the outcome.
    return answer.task();
  }
  std::optional<LoginPageModel> user;
  bool fetchFails = false;
  Completer<UpdateAccount> answer;
  std::vector<std::string> sentNames;
  std::vector<std::optional<std::string>> sentPictures;
};

// Members are destroyed in reverse order, so the recorder goes before the controller it refers to.
struct AccountInfoFixture {
  AccountInfoFixture() {
    auto r = std::make_unique<FakeAccountRepo>();
    // A plain pointer taken before ownership moves into the controller; it is valid only while
    // bloc lives.
    repo = r.get();
    // The picker reads picked through this each time it runs, so a test may set the path after
    // construction, but the fixture must not be copied or moved.
    bloc = std::make_unique<PosAccountInfoBloc>(
        std::move(r), [this]() -> Task<std::optional<std::string>> { co_return picked; });
    recorder = std::make_unique<StateRecorder<PosAccountInfoBloc>>(*bloc);
  }
  PosAccountInfoUpdateEvent update(std::optional<std::string> picture) {
    return PosAccountInfoUpdateEvent{"Ada", "Lovelace", "ada@example.com", "old", "new", std::move(picture)};
  }
  FakeAccountRepo* repo = nullptr;
  std::optional<std::string> picked;
  std::unique_ptr<PosAccountInfoBloc> bloc;
  std::unique_ptr<StateRecorder<PosAccountInfoBloc>> recorder;
};

TEST(PosAccountInfoBloc, FetchGivesTheStoredUserOrAnError) {
  AccountInfoFixture f;
  f.bloc->add(FetchPosAccountInfoEvent{});
  runPendingWork();
  // No user is stored yet, so the fetch must end in an error even though nothing was thrown.
  EXPECT_EQ(f.recorder->kinds(),
            (f.recorder->kindsOf<PosAccountInfoLoadingState, PosAccountInfoErrorState>()));

  f.repo->user = LoginPageModel{};
  f.repo->user->firstName = "Ada";
  f.bloc->add(FetchPosAccountInfoEvent{});
  runPendingWork();
  ASSERT_NE(f.recorder->last<PosAccountInfoUserDataState>(), nullptr);
  EXPECT_EQ(f.recorder->last<PosAccountInfoUserDataState>()->user.firstName, "Ada");

  f.repo->fetchFails = true;
  f.bloc->add(FetchPosAccountInfoEvent{});
  runPendingWork();
  ASSERT_NE(f.recorder->last<PosAccountInfoErrorState>(), nullptr);
  EXPECT_EQ(f.recorder->last<PosAccountInfoErrorState>()->message, "The stored user cannot be read");
}

TEST(PosAccountInfoBloc, OnlyAPicturePickedHereIsUploaded) {
  AccountInfoFixture f;
  // A path that came with the stored record is never read from disk.
  f.bloc->add(f.update("/home/someone/secret.png"));
  runPendingWork();
  f.repo->answer.complete(UpdateAccount{true, std::nullopt, {}});
  runPendingWork();
  // The update itself still goes out; only its picture is dropped, because no pick preceded it.
  ASSERT_EQ(f.repo->sentPictures.size(), 1u);
  EXPECT_EQ(f.repo->sentPictures[0], std::nullopt);
  EXPECT_NE(f.recorder->last<PosAccountInfoUserUpdateState>(), nullptr);

  f.picked = "/tmp/new.png";
  f.bloc->add(PosAccountInfoPickImageEvent{});
  runPendingWork();
  ASSERT_NE(f.recorder->last<PosAccountSelectImage>(), nullptr);
  EXPECT_EQ(f.bloc->pickedPicture(), "/tmp/new.png");
  // The first completer has already given its answer, so a fresh one must be in place before the
  // next update asks for its task.
  f.repo->answer = {};
  f.bloc->add(f.update("/tmp/new.png"));
  runPendingWork();
  f.repo->answer.complete(UpdateAccount{true, std::nullopt, {}});
  runPendingWork();
  EXPECT_EQ(f.repo->sentPictures.back(), "/tmp/new.png");
  // Sent once: the next update goes without it.
  EXPECT_EQ(f.bloc->pickedPicture(), std::nullopt);
}

// A refusal shows its own text or, lacking one, kSomethingWentWrong; a thrown exception shows its
// what() text.
TEST(PosAccountInfoBloc, ARefusedOrFailedUpdateShowsItsText) {
  struct Row {
    const char* what;
    // Takes the completer by reference, so one row type covers both a completed reply and a
    // failure.
    std::function<void(Completer<UpdateAccount>&)> answer;
    std::string message;
  };
  const Row rows[] = {
      {"refused with a text",
       [](auto& c) {
         c.complete(UpdateAccount{false, "Wrong old password", {}});
       },
       "Wrong old password"},
      {"refused without a text",
       [](auto& c) {
         c.complete(UpdateAccount{false, std::nullopt, {}});
       },
       kSomethingWentWrong},
      {"failed", [](auto& c) { c.failWith(std::runtime_error("The picture cannot be read")); },
       "The picture cannot be read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs its own fixture: a completer not yet settled and a recorder without the
    // previous row's error.
    AccountInfoFixture f;
    f.bloc->add(f.update(std::nullopt));
    runPendingWork();
    row.answer(f.repo->answer);
    runPendingWork();
    ASSERT_NE(f.recorder->last<PosAccountInfoErrorState>(), nullptr);
    EXPECT_EQ(f.recorder->last<PosAccountInfoErrorState>()->message, row.message);
  }
}

// picked is left empty, so the picker returns nullopt as a cancelled dialog would; not even a
// loading state may appear.
TEST(PosAccountInfoBloc, ACancelledPickChangesNothing) {
  AccountInfoFixture f;
  f.bloc->add(PosAccountInfoPickImageEvent{});
  runPendingWork();
  EXPECT_TRUE(f.recorder->states.empty());
  EXPECT_EQ(f.bloc->pickedPicture(), std::nullopt);
}

}  // namespace
